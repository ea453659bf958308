/*
 * Runs the cloud page's scan and freeing on a worker thread and brings their outcomes back to the
 * main-thread state. Each scan gets a run number and a stop flag; progress texts are queued to the
 * main thread, and only the live run's are shown. The end handler installs the report and a
 * date-based selection. A freeing run first opens a history record, then evicts on the worker.
 * Progress crosses threads through a shared `FreedSoFar`, so at most one update hop is queued at a
 * time, and the end handler finishes the record and stores the result. The worker never touches
 * session members directly: it works on copies, shared flags and a `QPointer` guard.
 */
#include "kit/cloud/cloud_session.h"

#include <QCoreApplication>
#include <QPointer>
#include <mutex>
#include <utility>

#include "kit/cloud/linux/linux_cloud_fs.h"
#include "kit/core/byte_format.h"
#include "kit/core/feedback.h"
#include "kit/core/relative_date.h"
#include "kit/core/wall_clock.h"
#include "kit/core/worker_task.h"
#include "kit/samples/samples.h"

namespace sorvel::kit {

// A null `fs` falls back to `LinuxCloudFs`; `feedback` is kept as a pointer, so it must outlive
// the session.
CloudSession::CloudSession(QString homeFolder, const Feedback& feedback, std::shared_ptr<CloudFs> fs, QObject* parent)
    : ModuleSession(parent),
      homeFolder_(std::move(homeFolder)),
      feedback_(&feedback),
      fs_(fs ? std::move(fs) : std::make_shared<LinuxCloudFs>()) {}

CloudSession::~CloudSession() {
  // The worker owns its own reference to this flag, so setting it here stays valid after the
  // session is gone; a freeing run is not stopped here.
  if (stop_) stop_->store(true);
}

std::vector<CloudFile> CloudSession::visibleFiles() const {
  std::vector<CloudFile> files;
  if (!report_) return files;
  for (const CloudFile& file : report_->files) {
    // With no provider chosen, every file passes.
    if (!provider_ || file.providerID == *provider_) files.push_back(file);
  }
  return files;
}

std::uint64_t CloudSession::selectedBytes() const {
  std::uint64_t total = 0;
  if (!report_) return total;
  // Walks the report, not the selection, so a selected path missing from the report adds nothing.
  for (const CloudFile& file : report_->files) {
    if (selection_.contains(file.path)) total += file.bytes;
  }
  return total;
}

QString CloudSession::providerName(const QString& root) const {
  if (!report_) return {};
  for (const CloudSummary& summary : report_->summaries) {
    if (summary.provider.root == root) return summary.provider.name;
  }
  return {};
}

QString CloudSession::fileMeta(const CloudFile& file) const {
  QString meta = providerName(file.providerID);
  if (file.modified) meta += QStringLiteral(" · modificado ") + RelativeDate::string(*file.modified, WallClock::now());
  return meta;
}

void CloudSession::scan() {
  // A second scan can't start while one runs or a freeing run is busy.
  if (busy()) return;
  writePhase(phase_, CloudPhase(CloudPhaseKind::scanning));
  write(status_, QStringLiteral("Buscando tus nubes…"));
  write(selection_, QSet<QString>{});
  // The report itself isn't cleared; it stays on display until `scanEnded` replaces it.
  write(result_, std::nullopt);
  write(provider_, std::nullopt);

  // `runs_` starts at 0 and is pre-incremented, so the first run is 1 and 0 can mean "no live
  // run".
  const std::uint64_t run = ++runs_;
  liveRun_ = run;
  // A fresh flag per scan, so stopping an old scan can't stop this one.
  auto stop = std::make_shared<std::atomic_bool>(false);
  stop_ = stop;
  cancelTask_ = [stop] { stop->store(true); };

  // The worker reaches the session only through this guard, read on the main thread.
  const QPointer<CloudSession> self(this);
  runOnWorkerThen(
      this,
      [fs = fs_, home = homeFolder_, stop, self, run] {
        // Discovery also touches the file system, so it runs on the worker too.
        const std::vector<CloudProvider> providers = CloudProvider::all(home, *fs);
        return CloudScanner::scan(
            *fs, providers, minListedBytes, [&stop] { return stop->load(); },
            [self, run](std::int64_t filesSeen, const QString& provider) {
              const QString text =
                  provider + QStringLiteral(": ") + ByteFormat::count(filesSeen) + QStringLiteral(" archivos revisados");
              // Queued to the application object, so the lambda runs on the main thread, where
              // `self` can be checked.
              QMetaObject::invokeMethod(
                  QCoreApplication::instance(),
                  [self, run, text] {
                    if (self) self->scanProgress(run, text);
                  },
                  Qt::QueuedConnection);
            });
      },
      [this, run, stop](CloudReport report) { scanEnded(run, stop->load(), std::move(report)); });
}

void CloudSession::scanProgress(std::uint64_t run, const QString& text) {
  // Drops a count from an older run, or one that arrives after the phase has left scanning.
  if (run != liveRun_ || !phase_.is(CloudPhaseKind::scanning)) return;
  write(status_, text);
}

void CloudSession::scanEnded(std::uint64_t run, bool cancelled, CloudReport report) {
  // Only the matching run clears `liveRun_`; a stale end leaves the newer run live.
  if (run == liveRun_) liveRun_ = 0;
  // If the phase was changed meanwhile, as `show` does, the arriving report is thrown away.
  if (!phase_.is(CloudPhaseKind::scanning)) return;
  if (cancelled) {
    // On cancel the earlier report stays and the new, partial one is dropped.
    writePhase(phase_, CloudPhase(CloudPhaseKind::idle));
    return;
  }
  // Computed before `report` is moved into `report_`.
  QSet<QString> selection = preselection(report);
  write(report_, std::optional<CloudReport>(std::move(report)));
  write(selection_, std::move(selection));
  writePhase(phase_, CloudPhase(CloudPhaseKind::ready));
  feedback_->success();
}

QSet<QString> CloudSession::preselection(const CloudReport& report) const {
  // The cutoff is 180 × 86400 = 15552000 seconds before now.
  const QDateTime cutoff = WallClock::now().addSecs(-preselectAgeSeconds);
  QSet<QString> selection;
  for (const CloudFile& file : report.files) {
    // Strictly older than the cutoff; a file without a modification date is never preselected.
    if (file.modified && *file.modified < cutoff) selection.insert(file.path);
  }
  return selection;
}

void CloudSession::toggle(const QString& path) {
  QSet<QString> selection = selection_;
  // `remove` returns false when the path was absent, which is the case to insert.
  if (!selection.remove(path)) selection.insert(path);
  write(selection_, std::move(selection));
}

// What a freeing run has freed so far, on its way from the worker to the
// main thread: the worker sets the latest figures and sends them on unless
// a hop is on its way already, which then takes them.
struct CloudSession::FreedSoFar {
  // Guards all three figures; the worker writes them and the main thread reads them.
  std::mutex mutex;
  std::uint64_t bytes = 0;
  std::int64_t files = 0;
  // True while a hop to `tellFreed` is queued and hasn't read the figures yet.
  bool sent = false;
};

void CloudSession::freeSelected(ModelContextProvider& recorder) {
  std::vector<CloudFile> taken;
  if (report_) {
    for (const CloudFile& file : report_->files) {
      // Taken in report order, so largest first; selected paths missing from the report are
      // skipped.
      if (selection_.contains(file.path)) taken.push_back(file);
    }
  }
  // Checked after collecting, so an empty selection returns without changing the phase.
  if (taken.empty() || busy()) return;

  writePhase(phase_, CloudPhase(CloudPhaseKind::freeing));
  write(status_, taken.size() == 1 ? QStringLiteral("Liberando 1 copia local…")
                                   : QStringLiteral("Liberando %1 copias locales…").arg(taken.size()));
  // The record opens before the worker starts, so `tellFreed` and the end handler always find one.
  record_ = recorder.begin(historyIDs());
  // A fresh flag per run; a stop asked before this point is dropped.
  stopFreeing_ = std::make_shared<std::atomic_bool>(false);
  const auto freed = std::make_shared<FreedSoFar>();
  freeing_ = freed;
  // The worker reaches the session only through this guard, read on the main thread.
  const QPointer<CloudSession> self(this);
  runOnWorkerThen(
      this,
      [fs = fs_, taken = std::move(taken), stop = stopFreeing_, freed, self] {
        return CloudScanner::evict(
            *fs, taken, [&stop] { return stop->load(); },
            [&freed, &self](std::uint64_t bytes, std::int64_t files) {
              {
                const std::lock_guard lock(freed->mutex);
                freed->bytes = bytes;
                freed->files = files;
                // If a hop is already queued, only the figures are updated; that hop reads the
                // latest. Three quick frees before the main thread runs give one hop reading 3
                // files.
                if (std::exchange(freed->sent, true)) return;
              }
              QMetaObject::invokeMethod(
                  QCoreApplication::instance(),
                  [self, freed] {
                    if (self) self->tellFreed(freed);
                  },
                  Qt::QueuedConnection);
            });
      },
      [this](CloudEvictResult result) {
        // Cleared first so any hop still queued sees a mismatch in `tellFreed` and does nothing.
        freeing_.reset();
        const std::unique_ptr<RunningRecord> record = std::move(record_);
        // Finished even when nothing was freed, so each run leaves one record.
        record->finish(result.freedBytes, static_cast<std::int64_t>(result.freed.size()));
        write(result_, std::optional<CloudEvictResult>(std::move(result)));
        write(selection_, QSet<QString>{});
        writePhase(phase_, CloudPhase(CloudPhaseKind::done));
        feedback_->cleanFinished();
      });
}

void CloudSession::tellFreed(const std::shared_ptr<FreedSoFar>& freed) {
  if (freed != freeing_) return;  // its run has ended and recorded its result
  std::uint64_t bytes = 0;
  std::int64_t files = 0;
  {
    const std::lock_guard lock(freed->mutex);
    bytes = freed->bytes;
    files = freed->files;
    // Cleared under the lock so the next freed file queues a new hop.
    freed->sent = false;
  }
  record_->update(bytes, files);
}

// Sets only the current run's flag; `evict` checks it before its next file.
void CloudSession::stopFreeing() { stopFreeing_->store(true); }

void CloudSession::reset() {
  if (busy()) return;
  // Selection, provider filter and status are left as they are.
  writePhase(phase_, CloudPhase(CloudPhaseKind::idle));
  write(report_, std::nullopt);
  write(result_, std::nullopt);
}

void CloudSession::show(CloudPhase phase, bool empty) {
  // Sample data, not a scan; nothing touches the file system.
  const CloudReport report = empty ? CloudReport{} : SampleCloud::report();
  QSet<QString> selection = preselection(report);
  write(report_, std::optional<CloudReport>(report));
  write(selection_, selection);
  if (phase.is(CloudPhaseKind::done)) {
    CloudEvictResult result;
    result.freedBytes = 12870000000;
    // The freed list follows the set's iteration order, not report order.
    for (const QString& path : selection) result.freed.push_back(path);
    write(result_, std::optional<CloudEvictResult>(std::move(result)));
  }
  // The phase is written last, after the report, selection and result it shows.
  writePhase(phase_, std::move(phase));
}

}  // namespace sorvel::kit

#include "moc_cloud_session.cpp"
