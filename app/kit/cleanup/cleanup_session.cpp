/*
 * Drives scans and cleans through the engine client and publishes each outcome as an observable
 * value with its own change signal. Each scan or clean gets a number from beginCall, and its
 * callbacks compare it with call_, so anything from an older call is dropped. cancelCall_ holds
 * how to stop the current call. A scan fetches rule titles once, runs the engine scan, and shows
 * the report with its default selection. When the report names running apps, it first asks the app
 * closer on a worker thread which ones it can reach. A clean goes through the write queue, and its
 * removal events drive progress and the history record. finishClean then settles phase, report and
 * record.
 */
#include "kit/cleanup/cleanup_session.h"

#include <algorithm>

#include "kit/core/app_closer.h"
#include "kit/core/feedback.h"
#include "kit/core/history.h"
#include "kit/core/worker_task.h"
#include "kit/core/write_queue.h"

namespace sorvel::kit {

namespace {

// The status shown from the start of a scan or clean until its first progress event.
const QString preparing = QStringLiteral("Preparando…");

template <class T>
bool assign(T& field, T value) {
  // Returns whether the field changed, so each setter emits only on a real change, as judged by
  // the type's ==.
  if (field == value) return false;
  field = std::move(value);
  return true;
}

QString lastComponent(const QString& path) {
  QString trimmed = path;
  while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/'))) trimmed.chop(1);
  const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
  // Example: "/a/b/" gives "b", "name" (no slash) gives "name", and "/" or "///" give "/".
  return slash < 0 || trimmed.size() == 1 ? trimmed : trimmed.mid(slash + 1);
}

}  // namespace

StagePhase stagePhase(const CleanupPhase& phase) {
  switch (phase.kind) {
    case CleanupPhase::Kind::failed: return StagePhase::failed;
    case CleanupPhase::Kind::idle: return StagePhase::idle;
    case CleanupPhase::Kind::scanning:
    // Scanning and cleaning show alike as busy.
    case CleanupPhase::Kind::cleaning: return StagePhase::busy;
    case CleanupPhase::Kind::results: return StagePhase::results;
    case CleanupPhase::Kind::done: return StagePhase::done;
  }
  // Reached only for a kind value outside the enumerators.
  return StagePhase::idle;
}

CleanupSession::CleanupSession(EngineClient engine, WriteQueue& writes, const Feedback& feedback, QObject* parent)
    : QObject(parent), engine_(std::move(engine)), writes_(&writes), feedback_(&feedback) {}

CleanupSession::~CleanupSession() = default;

// ---- Observable values ------------------------------------------------------

void CleanupSession::setPhase(CleanupPhase phase) {
  if (assign(phase_, std::move(phase))) emit phaseChanged();
}
void CleanupSession::setReport(std::optional<ScanReport> report) {
  if (assign(report_, std::move(report))) emit reportChanged();
}
void CleanupSession::setSelection(CleanupSelection selection) {
  if (assign(selection_, std::move(selection))) emit selectionChanged();
}
void CleanupSession::setFocusedRuleID(std::optional<QString> id) {
  if (assign(focusedRuleID_, std::move(id))) emit focusedRuleIDChanged();
}
void CleanupSession::setProgress(double progress) {
  if (assign(progress_, progress)) emit progressChanged();
}
void CleanupSession::setStatus(QString status) {
  if (assign(status_, std::move(status))) emit statusChanged();
}
void CleanupSession::setCleanReport(std::optional<CleanReport> report) {
  if (assign(cleanReport_, std::move(report))) emit cleanReportChanged();
}
void CleanupSession::setFoundBytes(std::uint64_t bytes) {
  if (assign(foundBytes_, bytes)) emit foundBytesChanged();
}
void CleanupSession::setSystem(std::optional<SystemInfo> system) {
  if (assign(system_, std::move(system))) emit systemChanged();
}
void CleanupSession::setHealth(std::optional<Health> health) {
  if (assign(health_, std::move(health))) emit healthChanged();
}
void CleanupSession::setUnreachableApps(QSet<QString> apps) {
  if (assign(unreachableApps_, std::move(apps))) emit unreachableAppsChanged();
}

std::uint64_t CleanupSession::selectedBytes() const { return report_ ? selection_.bytes(*report_) : 0; }

const RuleReport* CleanupSession::focusedRule() const {
  if (!report_ || !focusedRuleID_) return nullptr;
  return report_->rule(*focusedRuleID_);
}

bool CleanupSession::offersClose(const RuleReport& rule) const {
  return !rule.runningApps.empty() && !unreachableApps_.contains(rule.runningApps.front());
}

std::uint64_t CleanupSession::beginCall(std::function<void()> cancel) {
  cancelCall_ = std::move(cancel);
  // The increment makes every earlier id stale before the new one is handed out.
  return ++call_;
}

void CleanupSession::cancel() {
  if (cancelCall_) cancelCall_();
}

// ---- Scan ---------------------------------------------------------------------

void CleanupSession::scan() {
  // A second scan, or a scan during a clean, is ignored rather than queued.
  if (phase_.isBusy()) return;
  setPhase(CleanupPhase::scanning());
  setProgress(0);
  setFoundBytes(0);
  setStatus(preparing);
  setCleanReport(std::nullopt);

  // With titles already cached the rules request is skipped. No cancel is given because runScan
  // installs its own at once.
  if (!titles_.isEmpty()) {
    runScan(beginCall(nullptr));
    return;
  }
  const auto call = engine_.rules();
  const std::uint64_t id = beginCall([call]() { call.cancel(); });
  call.onFinished(this, [this, id](const EngineResult<std::vector<RuleInfo>>& result) {
    // Stale: this call was cancelled or replaced while the titles were fetched.
    if (id != call_) return;
    if (!result.ok()) {
      // A cancellation returns to idle; any other error shows as failed with its description.
      setPhase(result.error->isCancelled() ? CleanupPhase::idle() : CleanupPhase::failed(result.error->description()));
      return;
    }
    for (const RuleInfo& rule : *result.value) {
      // The first title seen for an id is kept; titles last for the session's lifetime.
      if (!titles_.contains(rule.id)) titles_.insert(rule.id, rule.title.text());
    }
    // The scan continues under the same id, so one cancel covers both steps.
    runScan(id);
  });
}

void CleanupSession::runScan(std::uint64_t id) {
  const auto call = engine_.scan(maxItemsPerRule);
  // Replaces the cancel target without a new id, so the title step's id stays current.
  cancelCall_ = [call]() { call.cancel(); };
  call.onEvent(this, [this, id](const EngineEvent& event) {
    if (id == call_) handle(event);
  });
  call.onFinished(this, [this, id](const EngineResult<ScanReport>& result) {
    if (id != call_) return;
    if (!result.ok()) {
      setPhase(result.error->isCancelled() ? CleanupPhase::idle() : CleanupPhase::failed(result.error->description()));
      return;
    }
    // The application each held-back rule would offer to close.
    std::vector<QString> named;
    // Collects each rule's first running app once, in report order. These are the apps the details
    // would offer to close.
    for (const RuleReport& rule : result.value->rules) {
      if (rule.runningApps.empty()) continue;
      if (std::find(named.begin(), named.end(), rule.runningApps.front()) == named.end())
        named.push_back(rule.runningApps.front());
    }
    // No running apps: the report shows at once, with nothing unreachable.
    if (named.empty()) return showReport(*result.value, {});
    // One look at what the closer reaches, off the main thread; the scan
    // can still be cancelled meanwhile.
    cancelCall_ = [this, id]() {
      if (id != call_) return;
      ++call_;
      setPhase(CleanupPhase::idle());
    };
    AppCloser* closer = &AppCloser::shared();
    runOnWorkerThen(
        this,
        [closer, named]() { return closer->reachesAny(closer->findEach(named)); },
        [this, id, named, report = *result.value](const std::vector<bool>& reached) {
          if (id != call_) return;  // cancelled, or another call began
          QSet<QString> unreachable;
          for (std::size_t i = 0; i < named.size(); ++i)
            if (i >= reached.size() || !reached[i]) unreachable.insert(named[i]);
          showReport(report, std::move(unreachable));
        });
  });
}

void CleanupSession::showReport(const ScanReport& report, QSet<QString> unreachable) {
  // Before the report, so that details made for it know what they may close.
  setUnreachableApps(std::move(unreachable));
  setReport(report);
  // The selection is rebuilt from the new report's defaults; an earlier selection is not carried
  // over.
  setSelection(CleanupSelection(report));
  const auto visible = report.visibleRules();
  // Focus goes to the first visible rule, or to none when no rule is visible.
  setFocusedRuleID(visible.empty() ? std::nullopt : std::optional<QString>(visible.front().ruleId));
  setProgress(1);
  setPhase(CleanupPhase::results());
  feedback_->success();
  // Asked after the report is set, so the new scan's total is sent as junk.
  refreshHealth();
}

// ---- Progress -----------------------------------------------------------------

void CleanupSession::handle(const EngineEvent& event) {
  const auto fraction = [](std::int64_t done, std::int64_t total) {
    // A total below 1 gives 0, avoiding a division by zero.
    return total < 1 ? 0.0 : static_cast<double>(done) / static_cast<double>(total);
  };
  if (const auto* e = std::get_if<EngineEvent::RuleStarted>(&event.value)) {
    setStatus(titles_.value(e->ruleId, e->ruleId));
    // max keeps progress from moving back. Example: rule 3 of 10 starting gives 0.3.
    setProgress(std::max(progress_, fraction(e->index, e->total)));
  } else if (const auto* e = std::get_if<EngineEvent::RuleFinished>(&event.value)) {
    setFoundBytes(foundBytes_ + e->bytes);
    // Counts the finished rule: rule 3 of 10 finishing gives 0.4.
    setProgress(std::max(progress_, fraction(e->index + 1, e->total)));
  } else if (const auto* e = std::get_if<EngineEvent::ItemRemoved>(&event.value)) {
    cleaned_.add(event);
    // The history record is updated on every removal, so an interrupted clean still leaves what it
    // had removed.
    if (record_) record_->update(cleaned_.bytes, cleaned_.items);
    setStatus(lastComponent(e->path));
    if (cleanTarget_ > 0) {
      // Example: 150 of 300 target bytes gives 0.5. min caps it at 1 when the engine removes more
      // than was selected. A target of 0 leaves progress unchanged.
      setProgress(std::min(1.0, static_cast<double>(cleaned_.bytes) / static_cast<double>(cleanTarget_)));
    }
  }
}

// ---- Clean --------------------------------------------------------------------

void CleanupSession::clean(HistoryStore* history) {
  if (!report_ || phase_.isBusy()) return;
  const QStringList ids = selection_.ruleIds(*report_);
  if (ids.isEmpty()) return;
  const QStringList excluded = selection_.excludedPaths(*report_);

  setPhase(CleanupPhase::cleaning());
  setProgress(0);
  setStatus(preparing);
  // Fixed at the start from the selection, for handle to measure removals against.
  cleanTarget_ = selectedBytes();
  cleaned_ = {};
  // Without a history store no record is kept, and handle and finishClean skip it.
  record_ = history ? history->begin(ids) : nullptr;

  const EngineClient engine = engine_;
  // The queued job captures its own copies of the client, ids and exclusions, not the session.
  const auto call =
      writes_->enqueue<CleanReport>([engine, ids, excluded]() { return engine.clean(ids, excluded, false); });
  const std::uint64_t id = beginCall([call]() { call.cancel(); });
  call.onEvent(this, [this, id](const EngineEvent& event) {
    if (id == call_) handle(event);
  });
  call.onFinished(this, [this, id](const EngineResult<CleanReport>& result) {
    if (id != call_) return;
    finishClean(result);
  });
}

void CleanupSession::finishClean(const EngineResult<CleanReport>& result) {
  // What was removed: the engine's report when it was read (also beside a
  // failure), else the removals the engine announced.
  const std::uint64_t freed = result.value ? result.value->freedBytes : cleaned_.bytes;
  const std::int64_t removed = result.value ? result.value->removed : cleaned_.items;
  // Moved out first, so record_ is empty whichever branch follows.
  const std::unique_ptr<RunningRecord> record = std::move(record_);
  const auto end = [&](bool keep) {
    if (!record) return;
    if (keep) {
      record->finish(freed, removed);  // a failed save stays pending for the next one
    } else {
      record->discard();
    }
  };

  if (result.ok()) {
    setCleanReport(result.value);
    // A successful clean drops the scan report; the clean report takes its place.
    setReport(std::nullopt);
    setProgress(1);
    setPhase(CleanupPhase::done());
    end(true);
    feedback_->cleanFinished();
    refreshHealth();
    return;
  }
  // A cancellation also drops the report and returns to idle. A failure keeps the report and
  // selection.
  if (result.error->isCancelled()) {
    setReport(std::nullopt);
    setPhase(CleanupPhase::idle());
  } else {
    setPhase(CleanupPhase::failed(result.error->description()));
  }
  // Example: a clean cancelled after three removals keeps a record of them; one that removed
  // nothing discards its record.
  end(freed > 0 || removed > 0);
}

// ---- Health -------------------------------------------------------------------

void CleanupSession::refreshHealth() {
  std::optional<std::uint64_t> junk;
  // Junk is only sent with a report; without one the engine is asked with no figure.
  if (report_) junk = report_->totalBytes;
  const std::uint64_t asked = ++healthAsked_;
  engine_.system(junk).onFinished(this, [this, asked](const EngineResult<std::pair<SystemInfo, Health>>& result) {
    // Example: if request 2 answers before request 1, request 1's later answer is dropped. A
    // failed answer leaves the shown values as they were.
    if (!result.ok() || asked < healthShown_) return;
    healthShown_ = asked;
    setSystem(result.value->first);
    setHealth(result.value->second);
  });
}

}  // namespace sorvel::kit

#include "moc_cleanup_session.cpp"
