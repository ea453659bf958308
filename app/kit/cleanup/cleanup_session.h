#pragma once
// The working state behind the two modules that clean (tune-up and
// cleanup): the engine's scan, the report and the user's selection over it,
// the clean of the selected rules, the progress of both, one history record
// per clean, and the latest system information and health score.
//
// Lives on the main thread; every operation returns at once and the engine
// work goes on in the session's current call, whose progress events and end
// come back to the main thread. Only the current call's events count: a
// late event of a call that was cancelled or replaced changes nothing. The
// clean waits its turn in the app's write queue; scans and health requests
// do not.
//
// A rule held back by a running application offers to close it only where
// the app closer's request would reach it: a scan whose report names
// running applications asks the closer once, off the main thread, before
// its report is shown, so the report and what may be closed arrive
// together.
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "kit/cleanup/cleanup_selection.h"
#include "kit/core/engine_client.h"
#include "kit/core/engine_models.h"
#include "kit/core/stage.h"

namespace sorvel::kit {

class Feedback;
class HistoryStore;
class RunningRecord;
class WriteQueue;

struct CleanupPhase {
  enum class Kind { failed, idle, scanning, results, cleaning, done };
  Kind kind = Kind::idle;
  QString failure;  // the failure's description, for `failed`

  static CleanupPhase failed(QString why) { return {Kind::failed, std::move(why)}; }
  static CleanupPhase idle() { return {Kind::idle, {}}; }
  static CleanupPhase scanning() { return {Kind::scanning, {}}; }
  static CleanupPhase results() { return {Kind::results, {}}; }
  static CleanupPhase cleaning() { return {Kind::cleaning, {}}; }
  static CleanupPhase done() { return {Kind::done, {}}; }

  bool is(Kind k) const { return kind == k; }
  bool isBusy() const { return kind == Kind::scanning || kind == Kind::cleaning; }
  bool operator==(const CleanupPhase&) const = default;
};

class CleanupSession : public QObject {
  Q_OBJECT

 public:
  // Rules listed per rule in a scan report.
  static constexpr std::int64_t maxItemsPerRule = 200;

  CleanupSession(EngineClient engine, WriteQueue& writes, const Feedback& feedback, QObject* parent = nullptr);
  ~CleanupSession() override;

  const CleanupPhase& phase() const { return phase_; }
  const std::optional<ScanReport>& report() const { return report_; }
  const CleanupSelection& selection() const { return selection_; }
  const std::optional<QString>& focusedRuleID() const { return focusedRuleID_; }
  double progress() const { return progress_; }
  const QString& status() const { return status_; }
  const std::optional<CleanReport>& cleanReport() const { return cleanReport_; }
  std::uint64_t foundBytes() const { return foundBytes_; }
  const std::optional<SystemInfo>& system() const { return system_; }
  const std::optional<Health>& health() const { return health_; }
  const EngineClient& engine() const { return engine_; }
  // The running applications named by the report's rules that a request to
  // quit would not reach (no window of theirs to ask, none of this user's
  // processes has their name), as the closer told after the scan.
  const QSet<QString>& unreachableApps() const { return unreachableApps_; }

  // The selection's bytes over the report; 0 without a report.
  std::uint64_t selectedBytes() const;
  // The report's rule named by focusedRuleID, or none.
  const RuleReport* focusedRule() const;
  // Whether the rule's details offer to close the first application that
  // holds it back ("Cerrar <app>"): one does, and the closer's request
  // reaches it or the closer cannot tell. Its notice shows either way.
  bool offersClose(const RuleReport& rule) const;

  // Every observable value can be set from outside (result screens, the
  // snapshot run, the app model's reset); setting an equal value signals
  // nothing.
  void setPhase(CleanupPhase phase);
  void setReport(std::optional<ScanReport> report);
  void setSelection(CleanupSelection selection);
  void setFocusedRuleID(std::optional<QString> id);
  void setProgress(double progress);
  void setStatus(QString status);
  void setCleanReport(std::optional<CleanReport> report);
  void setFoundBytes(std::uint64_t bytes);
  void setSystem(std::optional<SystemInfo> system);
  void setHealth(std::optional<Health> health);
  void setUnreachableApps(QSet<QString> apps);

  // Starts a scan, unless a scan or a clean runs. The rule titles are asked
  // for first, once per run of the application.
  void scan();
  // Starts a clean of the selection, unless there is no report, a scan or a
  // clean runs, or no rule is selected. With `history`, the clean keeps one
  // record there: from its first removal on, of what it has told it
  // removed, and once it has ended, of its report; one that removed nothing
  // leaves none unless it succeeded.
  void clean(HistoryStore* history);
  // Asks the engine for the system information and health, with the scan's
  // total as junk when a report is there. The newest request wins: an older
  // answer that arrives after it is dropped. A failure changes nothing.
  void refreshHealth();
  // Cancels the running scan or clean, if any. The call then ends in `idle`.
  void cancel();

 signals:
  void phaseChanged();
  void reportChanged();
  void selectionChanged();
  void focusedRuleIDChanged();
  void progressChanged();
  void statusChanged();
  void cleanReportChanged();
  void foundBytesChanged();
  void systemChanged();
  void healthChanged();
  void unreachableAppsChanged();

 private:
  void runScan(std::uint64_t call);
  // Shows a scan's report with the running applications the closer does
  // not reach.
  void showReport(const ScanReport& report, QSet<QString> unreachable);
  void handle(const EngineEvent& event);
  void finishClean(const EngineResult<CleanReport>& result);
  // A new current call; events and ends of earlier ones are then stale.
  std::uint64_t beginCall(std::function<void()> cancel);

  EngineClient engine_;
  WriteQueue* writes_;
  const Feedback* feedback_;

  CleanupPhase phase_;
  std::optional<ScanReport> report_;
  CleanupSelection selection_;
  std::optional<QString> focusedRuleID_;
  double progress_ = 0;
  QString status_;
  std::optional<CleanReport> cleanReport_;
  std::uint64_t foundBytes_ = 0;
  std::optional<SystemInfo> system_;
  std::optional<Health> health_;
  QSet<QString> unreachableApps_;

  std::uint64_t call_ = 0;            // the current scan or clean call
  std::function<void()> cancelCall_;  // cancels it
  QHash<QString, QString> titles_;
  std::uint64_t cleanTarget_ = 0;
  RemovalTally cleaned_;  // what the running clean told it removed
  std::unique_ptr<RunningRecord> record_;  // the running clean's, when it has a history
  std::uint64_t healthAsked_ = 0;
  std::uint64_t healthShown_ = 0;
};

// How a cleanup phase shows on its module page.
StagePhase stagePhase(const CleanupPhase& phase);

}  // namespace sorvel::kit
