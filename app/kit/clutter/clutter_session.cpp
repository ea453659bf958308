/*
 * Drives the clutter module's scan and its move to the Trash through the engine and the write
 * queue, publishing every result through setters that signal once per change. A scan starts two
 * engine requests at once, tags their callbacks with a fresh id kept in `scan_`, parks each report
 * in a pending field and publishes both only when the second arrives. `endScan` zeroes that id, so
 * any later callback of either request returns early. A move runs as a write-queue job, tallies
 * the engine's events into `moved_` and a history record, and finishes or discards that record
 * when the job ends.
 */
#include "kit/clutter/clutter_session.h"

#include <QHash>

#include "kit/core/feedback.h"
#include "kit/core/history.h"
#include "kit/core/path_order.h"
#include "kit/core/wall_clock.h"
#include "kit/core/write_queue.h"
#include "kit/samples/samples.h"

namespace sorvel::kit {

ClutterSession::ClutterSession(EngineClient engine, WriteQueue& writes, const Feedback& feedback, QObject* parent)
    : ModuleSession(parent), engine_(std::move(engine)), writes_(&writes), feedback_(&feedback) {}

ClutterSession::~ClutterSession() = default;

// ---- Reading ------------------------------------------------------------------

std::vector<LargeFile> ClutterSession::visibleLarge() const {
  std::vector<LargeFile> out;
  if (!large_) return out;
  // `oldSeconds` is 31536000, so the cutoff is now minus 365 days; the test below is strict, so a
  // file last used exactly at the cutoff counts as recent and is hidden when `onlyOld_` is on.
  const QDateTime cutoff = WallClock::now().addSecs(-oldSeconds);
  for (const LargeFile& file : large_->files) {
    if (kindFilter_ && *kindFilter_ != file.kind) continue;
    if (onlyOld_) {
      const auto used = file.lastUsed();
      // A file with no last-used date fails this test too, so the one-year switch hides it.
      if (!used || !(*used < cutoff)) continue;
    }
    out.push_back(file);
  }
  return out;
}

std::uint64_t ClutterSession::selectedBytes() const {
  // Keyed by path, so a file ticked in both reports counts once, with the large report's size
  // taken first. For example, a 200 MB large file that is also a copy adds 200 MB, not 400 MB.
  QHash<QString, std::uint64_t> bytes;
  if (large_) {
    for (const LargeFile& file : large_->files)
      if (selection_.contains(file.path)) bytes.insert(file.path, file.bytes);
  }
  if (duplicates_) {
    for (const DupGroup& group : duplicates_->groups)
      for (const DupFile& file : group.files)
        if (selection_.contains(file.path) && !bytes.contains(file.path)) bytes.insert(file.path, group.bytes);
  }
  std::uint64_t sum = 0;
  for (const std::uint64_t b : std::as_const(bytes)) sum += b;
  return sum;
}

QString ClutterSession::progressText(const EngineEvent::Progress& progress) {
  if (progress.detail == QStringLiteral("walk"))
    return QStringLiteral("Revisando %1 archivos").arg(progress.done);
  // Without a total, the done count stands in for it: 40 done and no total reads "Comparando 40 de
  // 40 posibles copias".
  return QStringLiteral("Comparando %1 de %2 posibles copias").arg(progress.done).arg(progress.total.value_or(progress.done));
}

// ---- Scanning -------------------------------------------------------------------

void ClutterSession::scan() {
  if (phase_.is(ClutterPhaseKind::scanning) || phase_.is(ClutterPhaseKind::trashing)) return;
  setPhase(ClutterPhaseKind::scanning);
  setStatus(QStringLiteral("Buscando archivos grandes y copias…"));
  setSelection({});
  setResult(std::nullopt);

  // `scans_` only grows, so every scan gets a new nonzero id (the first is 1). Each callback
  // compares its captured id with `scan_`, which is 0 after `endScan`, so callbacks of a replaced
  // or ended scan do nothing.
  const std::uint64_t id = ++scans_;
  scan_ = id;
  pendingLarge_.reset();
  pendingDuplicates_.reset();
  const auto large = engine_.largeFiles(largeMinMb, 0);
  const auto copies = engine_.duplicates(duplicatesMinKb);
  // Holds both request handles, so a stop can cancel both requests together.
  cancelTask_ = [large, copies]() {
    large.cancel();
    copies.cancel();
  };
  // Only the copies' search reports progress to the status line; the large-files request shows
  // none.
  copies.onEvent(this, [this, id](const EngineEvent& event) {
    if (id != scan_) return;  // a late event of an ended scan
    if (const auto* p = std::get_if<EngineEvent::Progress>(&event.value)) setStatus(progressText(*p));
  });

  // The first request to end without its report ends the scan: a real
  // failure fails it at once and stops the other request; a stop returns
  // to idle. Whatever the other request says afterwards is not read.
  auto failed = [this, id, large, copies](const EngineError& error) {
    if (id != scan_) return;
    endScan();
    large.cancel();
    copies.cancel();
    setPhase(error.isCancelled() ? ClutterPhase(ClutterPhaseKind::idle) : ClutterPhase::failed(error.description()));
  };
  // Runs after either report arrives and goes on only once both pending fields are filled,
  // whichever request finished first.
  auto completeIfBoth = [this]() {
    if (!pendingLarge_ || !pendingDuplicates_) return;
    LargeFilesReport found = std::move(*pendingLarge_);
    DuplicatesReport copies = std::move(*pendingDuplicates_);
    endScan();
    // Every copy not marked keep starts ticked; large files start unticked.
    QSet<QString> redundant;
    for (const DupGroup& group : copies.groups)
      for (const DupFile& file : group.files)
        if (!file.keep) redundant.insert(file.path);
    // Opens on the copies tab only when there are copy groups and no large files; otherwise it
    // opens on the large list.
    const bool onlyCopies = !copies.groups.empty() && found.files.empty();
    setLarge(std::move(found));
    setDuplicates(std::move(copies));
    setSelection(std::move(redundant));
    setTab(onlyCopies ? ClutterTab::duplicates : ClutterTab::large);
    setPhase(ClutterPhaseKind::ready);
    feedback_->success();
  };
  large.onFinished(this, [this, id, failed, completeIfBoth](const EngineResult<LargeFilesReport>& result) {
    if (id != scan_) return;
    // `failed` calls `endScan` before cancelling, so if the other request finishes after its
    // cancel, its callback sees a stale id and is ignored.
    if (!result.ok()) return failed(*result.error);
    pendingLarge_ = *result.value;
    completeIfBoth();
  });
  copies.onFinished(this, [this, id, failed, completeIfBoth](const EngineResult<DuplicatesReport>& result) {
    if (id != scan_) return;
    if (!result.ok()) return failed(*result.error);
    pendingDuplicates_ = *result.value;
    completeIfBoth();
  });
}

void ClutterSession::endScan() {
  scan_ = 0;
  cancelTask_ = nullptr;
  pendingLarge_.reset();
  pendingDuplicates_.reset();
}

void ClutterSession::toggle(const QString& path) {
  QSet<QString> selection = selection_;
  // `remove` reports whether the path was present, so an unticked path is inserted and a ticked
  // one is dropped.
  if (!selection.remove(path)) selection.insert(path);
  setSelection(std::move(selection));
}

// ---- Moving to the Trash ------------------------------------------------------------

void ClutterSession::trashSelected(ModelContextProvider& history) {
  // Sorted before the guard; with no ticks the call returns and the phase stays as it is.
  const QStringList paths = sortedByUtf8(selection_);
  if (paths.isEmpty() || phase_.is(ClutterPhaseKind::scanning) || phase_.is(ClutterPhaseKind::trashing)) return;
  setPhase(ClutterPhaseKind::trashing);
  setStatus(QStringLiteral("Moviendo a la Papelera…"));

  // The queued job captures a copy of the client, not `this`.
  const EngineClient engine = engine_;
  const auto call = writes_->enqueue<TrashReport>([engine, paths]() { return engine.trashFiles(paths); });
  // The tally and the record are reset before any event of this move can arrive.
  moved_ = {};
  record_ = history.begin({historyId});
  call.onEvent(this, [this](const EngineEvent& event) {
    // The record is updated only when `add` counts the event, with the running totals so far.
    if (moved_.add(event)) record_->update(moved_.bytes, moved_.items);
  });
  call.onFinished(this, [this](const EngineResult<TrashReport>& result) {
    // Taken out of `record_`, so the member is empty on both the failure path and the success
    // path.
    const std::unique_ptr<RunningRecord> record = std::move(record_);
    if (!result.ok()) {
      // A failure that still carries a report uses its counts; otherwise the tally of events
      // stands in.
      const std::uint64_t freed = result.value ? result.value->freedBytes : moved_.bytes;
      const std::int64_t removed = result.value ? static_cast<std::int64_t>(result.value->removed.size()) : moved_.items;
      // The record is kept only if something was removed; the selection is left untouched for a
      // retry.
      if (removed > 0) {
        record->finish(freed, removed);
      } else {
        record->discard();
      }
      setPhase(ClutterPhase::failed(result.error->description()));
      return;
    }
    const TrashReport& report = *result.value;
    setResult(report);
    record->finish(report.freedBytes, static_cast<std::int64_t>(report.removed.size()));
    setPhase(ClutterPhaseKind::done);
    feedback_->cleanFinished();
  });
}

void ClutterSession::reset() {
  if (phase_.is(ClutterPhaseKind::scanning) || phase_.is(ClutterPhaseKind::trashing)) return;
  setPhase(ClutterPhaseKind::idle);
  setLarge(std::nullopt);
  setDuplicates(std::nullopt);
  setSelection({});
}

// ---- Previews -------------------------------------------------------------------------

TrashReport ClutterSession::sampleTrash(std::uint64_t freed, int removed) {
  TrashReport report;
  // Paths run from "/tmp/0" to "/tmp/<removed-1>"; a `removed` of zero or less gives none.
  for (int i = 0; i < removed; ++i) report.removed.push_back(QStringLiteral("/tmp/%1").arg(i));
  report.freedBytes = freed;
  return report;
}

void ClutterSession::show(ClutterPhase phase, ClutterTab tab) {
  LargeFilesReport found = SampleModules::largeFiles();
  DuplicatesReport copies = SampleModules::duplicates();
  QSet<QString> selection;
  for (const DupGroup& group : copies.groups)
    for (const DupFile& file : group.files)
      if (!file.keep) selection.insert(file.path);
  // The third large file is ticked only when the sample has at least three.
  if (found.files.size() >= 3) selection.insert(found.files[2].path);
  setLarge(std::move(found));
  setDuplicates(std::move(copies));
  setSelection(std::move(selection));
  setTab(tab);
  // The result is set before the phase, so a listener woken by `phaseChanged` for done already
  // finds it.
  if (phase.is(ClutterPhaseKind::done)) setResult(sampleTrash(7596000000, 5));
  setPhase(std::move(phase));
}

}  // namespace sorvel::kit

#include "moc_clutter_session.cpp"
