#pragma once
// The application's central state: it owns the history store, the write
// queue, one session per module (created idle, in a fixed order, each with
// its own copy of the engine client), the game watcher and the permission
// centre; it holds the module shown and the direction the page moved, the
// two confirmation flags, the onboarding card and the settings tab; and it
// carries the few operations that cross modules. It writes the history
// records of every destructive session but the cleanup session, which
// writes its own.
//
// Main thread only; every operation but the quit's returns at once. Nothing
// here starts an engine process at creation.
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "kit/automation/app_workspace.h"
#include "kit/core/engine_client.h"
#include "kit/core/history.h"
#include "kit/core/module.h"
#include "kit/core/permission_center.h"
#include "kit/core/stage.h"
#include "kit/core/system_tray.h"
#include "kit/protection/protection_session.h"
#include "kit/shell/app_sessions.h"

namespace sorvel::kit {

class Feedback;
class Settings;

// The tabs of the settings window, stored by raw value.
enum class SettingsTab { general, permissions };

namespace settings_tab {
inline constexpr std::array<SettingsTab, 2> allCases = {SettingsTab::general, SettingsTab::permissions};
QString rawValue(SettingsTab tab);
std::optional<SettingsTab> fromRawValue(const QString& raw);  // exact raw values only
QString title(SettingsTab tab);                               // "General", "Permisos"
QString icon(SettingsTab tab);                                // the symbol name
}  // namespace settings_tab

// What the app model takes from the application and the machine; tests
// give their own.
struct AppServices {
  Settings* settings = nullptr;                  // default: Settings::shared()
  const Feedback* feedback = nullptr;            // default: Feedback::shared()
  std::shared_ptr<PermissionPlatform> platform;  // default: LinuxPermissions
  // Game mode's desktop (default: LinuxAppWorkspace over this user's
  // processes and the standard applications folders) and notifications
  // (default: DesktopNotifier on the session bus).
  std::shared_ptr<AppWorkspace> desktop;
  std::shared_ptr<Notifier> notifier;
};

class AppModel : public QObject, public ModelContextProvider {
  Q_OBJECT

 public:
  AppModel(std::unique_ptr<HistoryStore> container, EngineClient engine, AppServices services = {},
           QObject* parent = nullptr);
  ~AppModel() override;

  HistoryStore& container() const { return *container_; }
  WriteQueue& writes() const { return *writes_; }
  CleanupSession& session() const { return *session_; }
  PermissionCenter& permissions() const { return *permissions_; }
  MaintenanceSession& maintenance() const { return *maintenance_; }
  SpaceMapSession& spaceMap() const { return *spaceMap_; }
  ClutterSession& clutter() const { return *clutter_; }
  AppsSession& apps() const { return *apps_; }
  ProtectionSession& protection() const { return *protection_; }
  CloudSession& cloud() const { return *cloud_; }
  AutomationSession& automation() const { return *automation_; }
  GameWatcher& gameWatcher() const { return *gameWatcher_; }
  Settings& settings() const { return *settings_; }
  const Feedback& feedback() const { return *feedback_; }
  // The desktop has a tray for the menu-bar widget now: the answer of the
  // tray the shell gives (setSystemTray); always, until it gives one.
  bool trayAvailable() const { return !tray_ || tray_->available(); }
  void setSystemTray(std::shared_ptr<const SystemTray> tray) { tray_ = std::move(tray); }

  Module module() const { return module_; }
  // Also sets the step direction: -1 when `m` comes before the module shown,
  // +1 otherwise (the same module again counts as forwards).
  void setModule(Module m);
  StepDirection& stepDirection() { return stepDirection_; }

  bool confirmingClean() const { return confirmingClean_; }
  void setConfirmingClean(bool v);
  bool confirmUninstall() const { return confirmUninstall_; }
  void setConfirmUninstall(bool v);

  std::optional<OnboardingStep> onboarding() const { return onboarding_; }
  void setOnboarding(std::optional<OnboardingStep> step);
  bool onboardingIsSingle() const { return onboardingIsSingle_; }
  void setOnboardingIsSingle(bool v);

  SettingsTab settingsTab() const { return settingsTab_; }
  // Stored under "settings.tab" at every call, unless a test store is in use.
  void setSettingsTab(SettingsTab tab);

  // The clean of the cleanup session's selection: only with results and
  // selected bytes; asks for confirmation first when confirmBeforeCleaning.
  void requestClean();
  // The action orb of the tune-up and cleanup modules.
  void primaryAction();
  // "confirmClean" when it is a boolean; true otherwise.
  static bool confirmBeforeCleaning(const Settings& settings);

  // The cards of the first-run flow on this desktop: the menu-bar card only
  // where a tray can show the widget it offers.
  std::vector<OnboardingStep> onboardingFlow() const;
  // Shows the first-run onboarding unless "onboarding.done" is true.
  void startOnboardingIfNeeded();
  // Shows one card alone.
  void showPermission(OnboardingStep step);
  // The card's continue action: the next card of the flow; after its last
  // card (or the menu-bar card), or after a card shown alone, none.
  void advanceOnboarding(bool single);
  // The menu command that walks the permission cards again, from disk access.
  void restartPermissionFlow();

  // Focuses the first visible rule of `category` and shows the cleanup module.
  void review(RuleCategory category);

  // Writes one history record; a failed save stays pending for the next.
  void record(std::uint64_t freedBytes, std::int64_t removed, const QStringList& ids) override;
  // The record of a job that removes items one at a time, kept in the
  // history store as the job goes.
  std::unique_ptr<RunningRecord> begin(QStringList ids) override;

  // How long the quit waits at most for a job that cannot stop half-way:
  // the engine stops each outside program it runs after two minutes, so a
  // job still running after this waits on something that will not come.
  static constexpr int runOnBoundMs = 150000;

  // The application quitting, once its event loop has returned, with the
  // quit under way (a kit::Quitting lives: no engine starts). The jobs that
  // change the machine end as their kind allows: one that removes items
  // one at a time (a clean, a move to the Trash, a cloud eviction) is
  // stopped as its cancel stops it, a cloud eviction after the file it is
  // at; one that cannot stop half-way (an uninstall, a tweak run, a
  // lightening) runs on to its end. The event loop runs meanwhile,
  // so each session hears its job's end and records what it did as it
  // would have; then the history is saved. Waits `stopBoundMs` at most
  // while only jobs asked to stop run (counted anew once a job that ran on
  // has ended, for what its end sets off), and while one runs on, up to
  // `runOnBoundMs` from this call. False when a job still ran then: it is
  // stopped as a cancel stops it when the process ends, and its record
  // holds what it told it removed by the save here (a tweak run or a
  // lightening, which tell nothing until their end, go unrecorded).
  bool finishJobsForQuit(int stopBoundMs, int runOnBoundMs = AppModel::runOnBoundMs);

 signals:
  void moduleChanged();
  void confirmingCleanChanged();
  void confirmUninstallChanged();
  void onboardingChanged();
  void onboardingIsSingleChanged();
  void settingsTabChanged();

 private:
  Settings* settings_;
  const Feedback* feedback_;
  std::shared_ptr<const SystemTray> tray_;

  Module module_ = Module::tuneup;
  StepDirection stepDirection_;
  bool confirmingClean_ = false;
  bool confirmUninstall_ = false;
  std::optional<OnboardingStep> onboarding_;
  bool onboardingIsSingle_ = false;
  SettingsTab settingsTab_ = SettingsTab::general;

  std::unique_ptr<HistoryStore> container_;
  WriteQueue* writes_ = nullptr;
  PermissionCenter* permissions_ = nullptr;
  CleanupSession* session_ = nullptr;
  MaintenanceSession* maintenance_ = nullptr;
  SpaceMapSession* spaceMap_ = nullptr;
  ClutterSession* clutter_ = nullptr;
  AppsSession* apps_ = nullptr;
  ProtectionSession* protection_ = nullptr;
  CloudSession* cloud_ = nullptr;
  AutomationSession* automation_ = nullptr;
  GameWatcher* gameWatcher_ = nullptr;
};

}  // namespace sorvel::kit
