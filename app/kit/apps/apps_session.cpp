/*
 * Drives the uninstall module: an engine inventory of applications, a worker-thread check of which
 * running applications the closer can reach, the user's choice of applications and leftover paths,
 * and uninstalls run one after another through the write queue while a history record follows
 * their progress. A scan id guards every inventory callback, so late replies from a stopped or
 * replaced inventory are ignored. Scanning and removing exclude each other: scan,
 * uninstallSelected and reset all return early while either is under way. done_ sums the finished
 * applications and current_ the one in progress; tellRecord reports their sum.
 */
#include "kit/apps/apps_session.h"

#include <unicode/unistr.h>

#include "kit/core/app_closer.h"
#include "kit/core/feedback.h"
#include "kit/core/history.h"
#include "kit/core/path_order.h"
#include "kit/core/worker_task.h"
#include "kit/core/write_queue.h"
#include "kit/samples/samples.h"

namespace sorvel::kit {

namespace {

icu::UnicodeString folded(const QString& text) {
  // The QString's UTF-16 units are wrapped as they are; case folding then makes the match
  // case-insensitive beyond ASCII, so "ÉXITO" and "éxito" compare equal.
  icu::UnicodeString u(reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()));
  u.foldCase();
  return u;
}

// The application's own path or id among a report's failures: the
// application itself stayed.
bool appStayed(const AppInfo& app, const UninstallReport& report) {
  // A failure naming the app's own path or id means the application itself was not removed,
  // whatever status the report gives.
  for (const CleanFailure& failure : report.failures)
    if (failure.path == app.path || failure.path == app.id) return true;
  return false;
}

}  // namespace

AppsSession::AppsSession(EngineClient engine, WriteQueue& writes, const Feedback& feedback, QObject* parent)
    : AppsSession(std::move(engine), writes, feedback, AppProcesses::Options{}, parent) {}

AppsSession::AppsSession(EngineClient engine, WriteQueue& writes, const Feedback& feedback,
                         AppProcesses::Options processes, QObject* parent)
    : ModuleSession(parent),
      engine_(std::move(engine)),
      writes_(&writes),
      feedback_(&feedback),
      processes_(std::move(processes)) {}

AppsSession::~AppsSession() = default;

// ---- Reading ------------------------------------------------------------------

std::vector<AppInfo> AppsSession::visibleApps() const {
  std::vector<AppInfo> out;
  if (!report_) return out;
  // An empty query returns every app; otherwise the query is folded once and searched as a
  // substring of each folded name, keeping report order.
  if (query_.isEmpty()) return report_->apps;
  const icu::UnicodeString query = folded(query_);
  for (const AppInfo& app : report_->apps)
    if (folded(app.name).indexOf(query) >= 0) out.push_back(app);
  return out;
}

const AppInfo* AppsSession::app(const QString& id) const {
  if (!report_) return nullptr;
  // The pointer points into report_ and is valid only until the report is replaced or cleared.
  for (const AppInfo& app : report_->apps)
    if (app.id == id) return &app;
  return nullptr;
}

std::uint64_t AppsSession::bytesOf(const AppInfo& app) const {
  std::uint64_t sum = app.bytes;
  // Only leftover paths still checked for this app add to its size; an app with no entry in
  // leftovers_ counts its own bytes alone.
  const auto chosen = leftovers_.constFind(app.id);
  if (chosen == leftovers_.constEnd()) return sum;
  for (const Leftover& leftover : app.leftovers)
    if (chosen->contains(leftover.path)) sum += leftover.bytes;
  return sum;
}

std::uint64_t AppsSession::selectedBytes() const {
  std::uint64_t sum = 0;
  if (!report_) return sum;
  for (const AppInfo& app : report_->apps)
    if (selected_.contains(app.id)) sum += bytesOf(app);
  return sum;
}

// toggle relies on this test, so running, system or non-removable apps can never enter the
// selection.
bool AppsSession::pickable(const AppInfo& app) { return app.removable && !app.isRunning && !app.isSystem; }

// A running app the closer could not reach at scan time is not offered for closing.
bool AppsSession::closable(const AppInfo& app) const { return app.isRunning && !unreachable_.contains(app.id); }

std::optional<QString> AppsSession::progressText(const EngineEvent::Progress& progress) {
  // A detail names what is being measured; otherwise counts are shown, an unknown total standing
  // in as done, e.g. done 4 with no total gives "Midiendo 4 de 4". No total and nothing done gives
  // no text, so the status is left as it was.
  if (progress.detail) return QStringLiteral("Midiendo ") + *progress.detail;
  if (!progress.total && progress.done == 0) return std::nullopt;
  return QStringLiteral("Midiendo %1 de %2").arg(progress.done).arg(progress.total.value_or(progress.done));
}

QHash<QString, QSet<QString>> AppsSession::certainLeftovers(const AppsReport& report) {
  QHash<QString, QSet<QString>> chosen;
  for (const AppInfo& app : report.apps) {
    // Every app gets an entry, possibly empty; only leftovers marked certain start checked.
    QSet<QString>& paths = chosen[app.id];
    for (const Leftover& leftover : app.leftovers)
      if (leftover.isCertain()) paths.insert(leftover.path);
  }
  return chosen;
}

// ---- Inventory ------------------------------------------------------------------

void AppsSession::scan() {
  if (phase_.is(AppsPhaseKind::scanning) || phase_.is(AppsPhaseKind::removing)) return;
  setPhase(AppsPhaseKind::scanning);
  setStatus(QStringLiteral("Buscando aplicaciones…"));

  // Each inventory gets a fresh id and scan_ holds the live one, 0 meaning none; every callback
  // compares against it.
  const std::uint64_t id = ++scans_;
  scan_ = id;
  const auto call = engine_.apps();
  // Stopping during the engine step cancels the engine call itself.
  cancelTask_ = [call]() { call.cancel(); };
  call.onEvent(this, [this, id](const EngineEvent& event) {
    if (id != scan_) return;  // a late event of an ended inventory
    if (const auto* p = std::get_if<EngineEvent::Progress>(&event.value))
      if (auto text = progressText(*p)) setStatus(std::move(*text));
  });
  call.onFinished(this, [this, id](const EngineResult<AppsReport>& result) {
    if (id != scan_) return;
    scan_ = 0;
    cancelTask_ = nullptr;
    // A cancellation returns quietly to idle; any other error shows the failed phase with its
    // description.
    if (!result.ok()) {
      setPhase(result.error->isCancelled() ? AppsPhase(AppsPhaseKind::idle)
                                           : AppsPhase::failed(result.error->description()));
      return;
    }
    std::vector<AppInfo> running;
    for (const AppInfo& app : result.value->apps)
      if (app.isRunning) running.push_back(app);
    // Without running apps there is nothing to check with the closer, so the report shows at once
    // with nothing unreachable.
    if (running.empty()) return showReport(*result.value, {});
    // One look at what the closer reaches, off the main thread; the scan
    // can still be stopped meanwhile.
    scan_ = id;
    // The worker step cannot be cancelled; stopping clears scan_ so its result is dropped, and
    // returns the phase to idle.
    cancelTask_ = [this, id]() {
      if (id != scan_) return;
      scan_ = 0;
      setPhase(AppsPhaseKind::idle);
    };
    AppCloser* closer = &AppCloser::shared();
    runOnWorkerThen(
        this,
        [closer, running, processes = processes_]() {
          // Runs off the main thread on copies of the running apps and options, yielding one flag
          // per running app telling whether the closer reaches it.
          return closer->reachesAny(AppProcesses::toQuitEach(running, *closer, processes));
        },
        [this, id, running, report = *result.value](const std::vector<bool>& reached) {
          if (id != scan_) return;  // stopped, or another inventory began
          scan_ = 0;
          cancelTask_ = nullptr;
          QSet<QString> unreachable;
          for (std::size_t i = 0; i < running.size(); ++i)
            if (i >= reached.size() || !reached[i]) unreachable.insert(running[i].id);
          showReport(report, std::move(unreachable));
        });
  });
}

void AppsSession::showReport(const AppsReport& report, QSet<QString> unreachable) {
  // Focus goes to the first selectable app, else the first app, else nowhere for an empty report.
  std::optional<QString> focus;
  for (const AppInfo& app : report.apps) {
    if (pickable(app)) {
      focus = app.id;
      break;
    }
  }
  if (!focus && !report.apps.empty()) focus = report.apps.front().id;
  // Before the report, so that a pane made for it knows what it may close.
  setUnreachable(std::move(unreachable));
  setReport(report);
  setLeftovers(certainLeftovers(report));
  // Each new report starts with nothing selected.
  setSelected({});
  setFocusedId(focus);
  setPhase(AppsPhaseKind::ready);
  feedback_->success();
}

void AppsSession::toggle(const AppInfo& app) {
  if (!pickable(app)) return;
  QSet<QString> selected = selected_;
  // remove returns false when the id was absent, so one call both adds and removes.
  if (!selected.remove(app.id)) selected.insert(app.id);
  setSelected(std::move(selected));
}

void AppsSession::toggleLeftover(const Leftover& leftover, const AppInfo& app) {
  // Leftovers can be toggled for any app, selectable or not; the map is edited as a copy and set
  // whole.
  QHash<QString, QSet<QString>> chosen = leftovers_;
  QSet<QString>& paths = chosen[app.id];
  if (!paths.remove(leftover.path)) paths.insert(leftover.path);
  setLeftovers(std::move(chosen));
}

// ---- Uninstalling -------------------------------------------------------------------

void AppsSession::uninstallSelected(ModelContextProvider& history) {
  std::vector<AppInfo> picked;
  if (report_) {
    for (const AppInfo& app : report_->apps)
      if (selected_.contains(app.id)) picked.push_back(app);
  }
  // Returns with nothing selected or while a scan or removal is under way.
  if (picked.empty() || phase_.is(AppsPhaseKind::scanning) || phase_.is(AppsPhaseKind::removing)) return;
  setPhase(AppsPhaseKind::removing);
  setOutcomes({});
  // The history record opens before the first uninstall and is updated as bytes leave.
  record_ = history.begin({historyId});
  done_ = {};
  current_ = {};
  std::reverse(picked.begin(), picked.end());  // taken from the back
  uninstallNext(std::move(picked));
}

void AppsSession::uninstallNext(std::vector<AppInfo> queue) {
  // An emptied queue ends the run.
  if (queue.empty()) return finishRun();
  AppInfo app = std::move(queue.back());
  queue.pop_back();
  setStatus(QStringLiteral("Desinstalando ") + app.name + QStringLiteral("…"));
  // The checked leftover paths are passed in UTF-8 path order.
  const QStringList leftovers = sortedByUtf8(leftovers_.value(app.id));
  const EngineClient engine = engine_;
  const QString id = app.id;
  const auto call =
      writes_->enqueue<UninstallReport>([engine, id, leftovers]() { return engine.uninstall(id, leftovers); });
  call.onEvent(this, [this, path = app.path](const EngineEvent& event) {
    const auto* removed = std::get_if<EngineEvent::ItemRemoved>(&event.value);
    if (removed == nullptr) return;
    current_.freed += removed->bytes;
    // The app counts as removed once the engine reports its own path gone.
    if (removed->path == path) current_.removed = 1;
    tellRecord();
  });
  call.onFinished(this, [this, app, queue = std::move(queue)](const EngineResult<UninstallReport>& result) {
    Removed ended = current_;
    // When a report arrives it replaces the streamed counts: its freedBytes, and removed by
    // whether uninstallWords says the app left.
    if (result.value) ended = {result.value->freedBytes, uninstallWords(app, result.value).removed ? 1 : 0};
    std::vector<Outcome> outcomes = outcomes_;
    // A report read before a failure still tells what was moved.
    outcomes.push_back({app, result.value, result.value ? 0 : ended.freed});
    setOutcomes(std::move(outcomes));
    done_.freed += ended.freed;
    done_.removed += ended.removed;
    current_ = {};
    tellRecord();
    // The next app is queued only from this callback, so uninstalls never overlap.
    uninstallNext(queue);
  });
}

void AppsSession::tellRecord() {
  const std::uint64_t freed = done_.freed + current_.freed;
  const std::int64_t removed = done_.removed + current_.removed;
  // Nothing is written to the record until something has been freed or removed.
  if (freed > 0 || removed > 0) record_->update(freed, removed);
}

void AppsSession::finishRun() {
  // Each application as it ended: by its report, else by what its engine
  // told of before it failed. Those paths are in the Trash all the same, and
  // the running record already held them: counted by the reports alone, the
  // finished record would say less than what left the disk.
  const std::unique_ptr<RunningRecord> record = std::move(record_);
  // record_ is moved out first, so a finished run leaves no open record behind.
  record->finish(done_.freed, done_.removed);
  setSelected({});
  setPhase(AppsPhaseKind::done);
  feedback_->cleanFinished();
}

void AppsSession::reset() {
  // A reset is refused while a scan or removal is under way.
  if (phase_.is(AppsPhaseKind::scanning) || phase_.is(AppsPhaseKind::removing)) return;
  setPhase(AppsPhaseKind::idle);
  setReport(std::nullopt);
  setOutcomes({});
}

// ---- Previews -------------------------------------------------------------------------

void AppsSession::show(AppsPhase phase) {
  // Fills the session from sample data for previews; no engine call is made.
  AppsReport report = SampleModules::apps();
  const QString spotify = QStringLiteral("/Applications/Spotify.app");
  const QSet<QString> picked{spotify, QStringLiteral("/Applications/Zoom.app")};
  setUnreachable({});
  setLeftovers(certainLeftovers(report));
  setSelected(picked);
  setFocusedId(spotify);
  // Only the done preview fills outcomes, with each picked app fully removed, freeing its bytes
  // plus its leftovers.
  if (phase.is(AppsPhaseKind::done)) {
    std::vector<Outcome> outcomes;
    for (const AppInfo& app : report.apps) {
      if (!picked.contains(app.id)) continue;
      UninstallReport removed;
      removed.status = QStringLiteral("removed");
      removed.freedBytes = app.bytes + app.leftoversBytes;
      outcomes.push_back({app, removed});
    }
    setOutcomes(std::move(outcomes));
  }
  setReport(std::move(report));
  setPhase(std::move(phase));
}

// ---- Words ------------------------------------------------------------------------------

UninstallWords uninstallWords(const AppInfo& app, const std::optional<UninstallReport>& report) {
  const QString cannot = QStringLiteral("No se pudo desinstalar");
  // No report at all means the uninstall failed.
  if (!report) return {cannot, false};
  if (report->status == QLatin1String("removed")) {
    // A "removed" status with the app's own path among the failures still counts as not
    // uninstalled.
    if (appStayed(app, *report)) return {cannot, false};
    if (report->failures.empty()) return {QStringLiteral("Desinstalada"), true};
    // Other failures mean the app left but some leftovers stayed, e.g. 2 failures give
    // "Desinstalada, 2 restos quedaron".
    return {QStringLiteral("Desinstalada, %1 restos quedaron").arg(report->failures.size()), true};
  }
  if (report->status == QLatin1String("refused")) {
    if (report->reason == QStringLiteral("running")) return {QStringLiteral("Estaba abierta"), false};
    if (report->reason == QStringLiteral("system_app")) return {QStringLiteral("Viene con macOS"), false};
    return {QStringLiteral("No permitido"), false};
  }
  // Any status other than removed or refused falls through to this text.
  return {QStringLiteral("Usa su desinstalador"), false};
}

}  // namespace sorvel::kit

#include "moc_apps_session.cpp"
