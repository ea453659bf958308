#pragma once
// The session of the speed module as the app model creates and owns it: its
// phase and the state the page and the action orb read and reset. It starts
// idle and starts no work at creation.
#include <QHash>
#include <QSet>
#include <QString>
#include <optional>
#include <vector>

#include "kit/core/feedback.h"
#include "kit/core/login_item_removals.h"
#include "kit/core/module_session.h"
#include "kit/core/write_queue.h"
#include "kit/speed/maintenance.h"

namespace sorvel::kit {

enum class MaintenancePhaseKind { failed, idle, probing, ready, running, done };
using MaintenancePhase = SessionPhase<MaintenancePhaseKind>;

class MaintenanceSession : public ModuleSession {
  Q_OBJECT

 public:
  // A job started from the tools page.
  enum class ToolState { running, done, failed };
  // How long an analysis shows its busy state at least.
  static constexpr int minimumAnalysisMs = 1400;

  MaintenanceSession(EngineClient engine, WriteQueue& writes, const Feedback& feedback, QObject* parent = nullptr);

  const EngineClient& engine() const { return engine_; }
  const MaintenancePhase& phase() const { return phase_; }
  const std::optional<MaintenanceProbe>& probe() const { return probe_; }
  const QSet<MaintenanceTask>& selected() const { return selected_; }
  // The jobs of the last finished run, in run order, and those that succeeded.
  const std::vector<MaintenanceTask>& ran() const { return ran_; }
  const QSet<MaintenanceTask>& succeeded() const { return succeeded_; }
  // Why each job of the last run that did not succeed failed.
  const QHash<MaintenanceTask, QString>& failures() const { return failures_; }
  const std::optional<QString>& notice() const { return notice_; }
  const QHash<MaintenanceTask, ToolState>& toolStates() const { return toolStates_; }
  // Why each job of the tools page that failed there failed, the last time.
  const QHash<MaintenanceTask, QString>& toolFailures() const { return toolFailures_; }
  // The jobs whose program this machine lacks, as last checked (see
  // checkPrograms), with the program.
  const QHash<MaintenanceTask, QString>& missing() const { return missing_; }
  const std::vector<StartupItem>& startup() const { return startup_; }
  const QSet<QString>& removingStartup() const { return startupRemovals_.removing(); }
  const std::optional<QString>& startupNotice() const { return startupRemovals_.notice(); }

  void setPhase(MaintenancePhase p) { writePhase(phase_, std::move(p)); }
  void setSelected(QSet<MaintenanceTask> v) { write(selected_, std::move(v)); }
  void setNotice(std::optional<QString> v) { write(notice_, std::move(v)); }

  // Measures the machine and lists the login items, side by side and for
  // at least 1.4 s; ends ready with the jobs to tick. Ignored while probing
  // or running. A login item removed meanwhile stays out of the new list.
  void analyze();
  // Ticks or unticks a job; a job the probe found unavailable stays as it is.
  void toggle(MaintenanceTask task);
  // Runs the ticked jobs in catalogue order; ends done (with the completion
  // sound), or ready with a notice when the administrator dialog was
  // dismissed. Ignored with nothing ticked, and while probing or running.
  void runSelected();
  // Back to idle after a run; ignored while probing or running.
  void reset();
  // Runs one job for the tools page; ignored while that job runs there.
  void runTool(MaintenanceTask task);
  // Looks again for the jobs' programs on PATH (the tools page does as it
  // is shown; an analysis does too). Not in a snapshot run, whose pages
  // must not depend on the machine.
  void checkPrograms();
  // Moves a removable login item to the Trash through the engine, in the
  // app's write queue; ignored while its removal runs. The word on a
  // removed item names it by its owner application, else its name
  // (login_item_removals.h).
  void removeStartup(const StartupItem& item);
  // Fills the session for a page snapshot.
  void show(MaintenancePhase phase, std::optional<MaintenanceProbe> probe, QSet<MaintenanceTask> succeeded);

  // The login items in the order the page lists them: removable ones first,
  // then by name, compared code point by code point in composed form (so
  // "B" before "a"); items equal on both keep the engine's order.
  static std::vector<StartupItem> startupRows(std::vector<StartupItem> items);

 private:
  EngineClient engine_;
  WriteQueue* writes_;
  const Feedback* feedback_;
  MaintenancePhase phase_;
  std::optional<MaintenanceProbe> probe_;
  QSet<MaintenanceTask> selected_;
  std::vector<MaintenanceTask> ran_;
  QSet<MaintenanceTask> succeeded_;
  QHash<MaintenanceTask, QString> failures_;
  std::optional<QString> notice_;
  QHash<MaintenanceTask, ToolState> toolStates_;
  QHash<MaintenanceTask, QString> toolFailures_;
  QHash<MaintenanceTask, QString> missing_;
  std::vector<StartupItem> startup_;
  LoginItemRemovals startupRemovals_;
  QSet<QString> removedSinceAnalysis_;  // login items removed while an analysis runs
};

}  // namespace sorvel::kit
