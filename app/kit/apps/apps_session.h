#pragma once
// The application uninstaller's working state: the installed applications
// with their leftovers (`apps`), the applications picked for removal and,
// per application, the leftovers chosen to go with it, and the removal
// itself: one `uninstall` per picked application, strictly one after the
// other in the app's write queue, one outcome each, one history record per
// run.
//
// Main thread only; every operation returns at once. A change of a value
// signals once (`phaseChanged` for the phase, `changed` for the rest).
//
// Only the inventory can be stopped (`cancel()`). Progress of an inventory
// that has ended never changes `status` again, and events that carry nothing
// to show (no detail, no total, nothing done) leave it as it is.
//
// A running application is offered to close only where the app closer's
// request would reach it: an inventory that names running applications
// asks the closer once, off the main thread, before its report is shown,
// so the report and what may be closed arrive together.
#include <QHash>
#include <QSet>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "kit/apps/app_processes.h"
#include "kit/core/disk_phases.h"
#include "kit/core/engine_client.h"
#include "kit/core/module_models.h"
#include "kit/core/module_session.h"

namespace sorvel::kit {

class Feedback;
class ModelContextProvider;
class RunningRecord;
class WriteQueue;

class AppsSession : public ModuleSession {
  Q_OBJECT

 public:
  static inline const QString historyId = QStringLiteral("apps");

  // What happened to one picked application: its report, or none when the
  // engine call failed.
  struct Outcome {
    AppInfo app;
    std::optional<UninstallReport> report;
    // Without a report (its engine failed): the bytes its engine told it had
    // moved to the Trash before it failed.
    std::uint64_t movedBytes = 0;
    const QString& id() const { return app.id; }
    // What it moved to the Trash, as the run's history record counts it.
    std::uint64_t freedBytes() const { return report ? report->freedBytes : movedBytes; }
    bool operator==(const Outcome&) const = default;
  };

  AppsSession(EngineClient engine, WriteQueue& writes, const Feedback& feedback, QObject* parent = nullptr);
  // `processes`: where an application's processes are looked for (this
  // user's, in /proc, by default).
  AppsSession(EngineClient engine, WriteQueue& writes, const Feedback& feedback, AppProcesses::Options processes,
              QObject* parent = nullptr);
  ~AppsSession() override;

  const EngineClient& engine() const { return engine_; }
  const AppsPhase& phase() const { return phase_; }
  const std::optional<AppsReport>& report() const { return report_; }
  const QString& status() const { return status_; }
  // The last run's outcomes, in the order the applications were run.
  const std::vector<Outcome>& outcomes() const { return outcomes_; }
  // The application shown in the detail pane.
  const std::optional<QString>& focusedId() const { return focusedId_; }
  // Ids of the applications picked for removal.
  const QSet<QString>& selected() const { return selected_; }
  // Per application id, the paths of the leftovers chosen to go with it.
  const QHash<QString, QSet<QString>>& leftovers() const { return leftovers_; }
  const QString& query() const { return query_; }
  // Ids of the report's running applications that a request to quit would
  // not reach (no window of theirs to ask, none of their processes is this
  // user's), as the closer told after the inventory.
  const QSet<QString>& unreachable() const { return unreachable_; }

  // The applications the list shows, in report order: all for an empty
  // query, else those whose name holds the query as typed, compared by
  // Unicode case folding (accents count).
  std::vector<AppInfo> visibleApps() const;
  // The application found by id among all of the report's.
  const AppInfo* app(const QString& id) const;
  // The application's own bytes plus those of its chosen leftovers.
  std::uint64_t bytesOf(const AppInfo& app) const;
  // `bytesOf` summed over the picked applications of the report.
  std::uint64_t selectedBytes() const;
  // Whether a tick may pick the application: removable, neither running
  // nor a system application.
  static bool pickable(const AppInfo& app);
  // Whether the detail pane offers to close the application ("Cerrar"): it
  // runs, and the closer's request reaches it or the closer cannot tell.
  bool closable(const AppInfo& app) const;

  void setPhase(AppsPhase p) { writePhase(phase_, std::move(p)); }
  void setReport(std::optional<AppsReport> v) { write(report_, std::move(v)); }
  void setStatus(QString v) { write(status_, std::move(v)); }
  void setOutcomes(std::vector<Outcome> v) { write(outcomes_, std::move(v)); }
  void setFocusedId(std::optional<QString> v) { write(focusedId_, std::move(v)); }
  void setSelected(QSet<QString> v) { write(selected_, std::move(v)); }
  void setLeftovers(QHash<QString, QSet<QString>> v) { write(leftovers_, std::move(v)); }
  void setQuery(QString v) { write(query_, std::move(v)); }
  void setUnreachable(QSet<QString> v) { write(unreachable_, std::move(v)); }

  // Measures the applications; ignored while scanning or removing. The old
  // report, picks and focus stay until the new report arrives, which picks
  // nothing, chooses the certain leftovers of every application and
  // focuses the first pickable application (else the first); when it names
  // running applications, once the closer has told which it reaches.
  void scan();
  // Picks or unpicks a pickable application; others are left alone.
  void toggle(const AppInfo& app);
  // Chooses or drops one of an application's leftovers (any application).
  void toggleLeftover(const Leftover& leftover, const AppInfo& app);
  // Uninstalls the picked applications of the report in report order, each
  // with its chosen leftovers sorted by their UTF-8 bytes, and records the
  // run once, also when it removed nothing. From its first removal on, the
  // record holds what the engine told of (an application counts once its
  // own path has gone) and, for each application done, its report; once
  // the run has ended, each application's report, else, where its engine
  // failed, what that engine told of before it failed (its outcome still
  // has no report). Ignored with nothing picked or while scanning or
  // removing.
  void uninstallSelected(ModelContextProvider& history);
  // Back to idle without report or outcomes; ignored while scanning or
  // removing. Picks, chosen leftovers, focus, query and status stay.
  void reset();
  // The preview preset: the sample report, Spotify and Zoom picked and
  // Spotify focused, every running application one to close; for `done`
  // one removed outcome per picked application.
  void show(AppsPhase phase);

  // The status line of one inventory progress event; none when the event
  // tells nothing (no detail, no total, nothing done).
  static std::optional<QString> progressText(const EngineEvent::Progress& progress);
  // The certain leftovers of every application of a report, by its id.
  static QHash<QString, QSet<QString>> certainLeftovers(const AppsReport& report);

 private:
  // Shows an inventory's report with the running applications the closer
  // does not reach.
  void showReport(const AppsReport& report, QSet<QString> unreachable);
  // What the running uninstall has removed, as its record holds it.
  struct Removed {
    std::uint64_t freed = 0;
    std::int64_t removed = 0;  // applications that left
  };

  void uninstallNext(std::vector<AppInfo> queue);
  // Brings the running record up to date once something was removed.
  void tellRecord();
  void finishRun();

  EngineClient engine_;
  WriteQueue* writes_;
  const Feedback* feedback_;

  AppsPhase phase_;
  std::optional<AppsReport> report_;
  QString status_;
  std::vector<Outcome> outcomes_;
  std::optional<QString> focusedId_;
  QSet<QString> selected_;
  QHash<QString, QSet<QString>> leftovers_;
  QString query_;
  QSet<QString> unreachable_;

  AppProcesses::Options processes_;
  std::uint64_t scans_ = 0;
  std::uint64_t scan_ = 0;  // the running inventory, 0 when none

  std::unique_ptr<RunningRecord> record_;  // the running uninstall's
  Removed done_;     // by the applications done: their reports, else what they told of
  Removed current_;  // what the application being uninstalled told of so far
};

// What the done page says of one uninstalled application.
struct UninstallWords {
  QString text;
  bool removed = false;  // told in the good colour and counted as removed
  bool operator==(const UninstallWords&) const = default;
};

// The words of an application's outcome. A report "removed" whose failures
// name the application itself (its path or id: the application stayed)
// reads "No se pudo desinstalar", not removed; the leftovers that stayed
// are the other failures.
UninstallWords uninstallWords(const AppInfo& app, const std::optional<UninstallReport>& report);

}  // namespace sorvel::kit
