#include "kit/shell/app_model.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTimer>
#include <algorithm>

#include "kit/automation/linux/desktop_notifier.h"
#include "kit/automation/linux/linux_app_workspace.h"
#include "kit/core/feedback.h"
#include "kit/core/linux/linux_permissions.h"
#include "kit/core/run_switches.h"
#include "kit/core/settings.h"
#include "kit/protection/protection_session.h"

namespace sorvel::kit {

namespace settings_tab {

QString rawValue(SettingsTab tab) {
  return tab == SettingsTab::permissions ? QStringLiteral("permissions") : QStringLiteral("general");
}

std::optional<SettingsTab> fromRawValue(const QString& raw) {
  for (SettingsTab tab : allCases) {
    if (rawValue(tab) == raw) return tab;
  }
  return std::nullopt;
}

QString title(SettingsTab tab) {
  return tab == SettingsTab::permissions ? QStringLiteral("Permisos") : QStringLiteral("General");
}

QString icon(SettingsTab tab) {
  return tab == SettingsTab::permissions ? QStringLiteral("lock.shield") : QStringLiteral("gearshape");
}

}  // namespace settings_tab

AppModel::AppModel(std::unique_ptr<HistoryStore> container, EngineClient engine, AppServices services, QObject* parent)
    : QObject(parent),
      settings_(services.settings != nullptr ? services.settings : &Settings::shared()),
      feedback_(services.feedback != nullptr ? services.feedback : &Feedback::shared()) {
  // In this order: the permission centre, the settings tab, the container,
  // then the sessions (cleanup, maintenance, space map, clutter, apps,
  // protection, cloud, automation) and last the game watcher.
  std::shared_ptr<PermissionPlatform> platform =
      services.platform ? services.platform : std::make_shared<LinuxPermissions>();
  permissions_ = new PermissionCenter(std::move(platform), this);
  settingsTab_ = settings_->text(SettingsKey::settingsTab) == QStringLiteral("permissions") ? SettingsTab::permissions
                                                                                            : SettingsTab::general;
  container_ = std::move(container);
  writes_ = new WriteQueue(this);
  session_ = new CleanupSession(engine, *writes_, *feedback_, this);
  maintenance_ = new MaintenanceSession(engine, *writes_, *feedback_, this);
  spaceMap_ = new SpaceMapSession(engine, *writes_, *feedback_, this);
  clutter_ = new ClutterSession(engine, *writes_, *feedback_, this);
  apps_ = new AppsSession(engine, *writes_, *feedback_, this);
  protection_ = new ProtectionSession(engine, *writes_, *feedback_, nullptr, this);
  // The account's own home, whatever the engine's test home.
  cloud_ = new CloudSession(QDir::homePath(), *feedback_, {}, this);
  automation_ = new AutomationSession(engine, *writes_, *feedback_, this);
  // A test store keeps the user's settings as they are; a self-test or
  // snapshot run leaves the machine to its user; a test home makes the
  // engine's games up.
  const GameWatcher::Run run{!Store::isOverridden(), !RunSwitches::silent(), Store::testHome().has_value()};
  gameWatcher_ = new GameWatcher(
      engine, *writes_, *settings_,
      services.desktop ? services.desktop : std::make_shared<LinuxAppWorkspace>(LinuxAppWorkspace::Options{}),
      services.notifier ? services.notifier : std::make_shared<DesktopNotifier>(), run, this);
}

AppModel::~AppModel() = default;

void AppModel::setModule(Module m) {
  stepDirection_.value = modules::position(m) < modules::position(module_) ? -1.0 : 1.0;
  if (module_ == m) return;
  module_ = m;
  emit moduleChanged();
}

void AppModel::setConfirmingClean(bool v) {
  if (assignChanged(confirmingClean_, v)) emit confirmingCleanChanged();
}

void AppModel::setConfirmUninstall(bool v) {
  if (assignChanged(confirmUninstall_, v)) emit confirmUninstallChanged();
}

void AppModel::setOnboarding(std::optional<OnboardingStep> step) {
  if (assignChanged(onboarding_, step)) emit onboardingChanged();
}

void AppModel::setOnboardingIsSingle(bool v) {
  if (assignChanged(onboardingIsSingle_, v)) emit onboardingIsSingleChanged();
}

void AppModel::setSettingsTab(SettingsTab tab) {
  if (!Store::isOverridden()) settings_->set(SettingsKey::settingsTab, settings_tab::rawValue(tab));
  if (assignChanged(settingsTab_, tab)) emit settingsTabChanged();
}

bool AppModel::confirmBeforeCleaning(const Settings& settings) { return settings.confirmClean(); }

void AppModel::requestClean() {
  if (!session_->phase().is(CleanupPhase::Kind::results) || session_->selectedBytes() == 0) return;
  if (confirmBeforeCleaning(*settings_)) {
    setConfirmingClean(true);
    return;
  }
  session_->clean(container_.get());
}

void AppModel::primaryAction() {
  switch (session_->phase().kind) {
    case CleanupPhase::Kind::idle:
    case CleanupPhase::Kind::failed: session_->scan(); break;
    case CleanupPhase::Kind::scanning:
    case CleanupPhase::Kind::cleaning: session_->cancel(); break;
    case CleanupPhase::Kind::results: requestClean(); break;
    case CleanupPhase::Kind::done:
      session_->setPhase(CleanupPhase::idle());
      session_->setCleanReport(std::nullopt);
      session_->setProgress(0);
      break;
  }
}

void AppModel::startOnboardingIfNeeded() {
  if (settings_->onboardingDone()) return;
  setOnboardingIsSingle(false);
  setOnboarding(OnboardingStep::welcome);
}

void AppModel::showPermission(OnboardingStep step) {
  setOnboardingIsSingle(true);
  setOnboarding(step);
}

void AppModel::restartPermissionFlow() {
  setOnboardingIsSingle(false);
  setOnboarding(OnboardingStep::diskAccess);
}

std::vector<OnboardingStep> AppModel::onboardingFlow() const {
  std::vector<OnboardingStep> flow(onboarding::firstRun.begin(), onboarding::firstRun.end());
  if (!trayAvailable()) std::erase(flow, OnboardingStep::menuBar);
  return flow;
}

void AppModel::advanceOnboarding(bool single) {
  if (!onboarding_) return;
  const std::vector<OnboardingStep> order = onboardingFlow();
  const auto at = std::find(order.begin(), order.end(), *onboarding_);
  const bool last = *onboarding_ == OnboardingStep::menuBar || (at != order.end() && at + 1 == order.end());
  if (single || last) {
    setOnboarding(std::nullopt);
    // A card shown alone never marks the first run as done.
    if (!single && !Store::isOverridden()) settings_->set(SettingsKey::onboardingDone, true);
    return;
  }
  if (at == order.end()) return;  // accessibility stays
  setOnboarding(*(at + 1));
}

void AppModel::review(RuleCategory category) {
  std::optional<QString> focus;
  if (const auto& report = session_->report()) {
    for (const RuleReport& rule : report->visibleRules()) {
      if (rule.category == category) {
        focus = rule.ruleId;
        break;
      }
    }
  }
  session_->setFocusedRuleID(focus);
  setModule(Module::cleanup);
}

void AppModel::record(std::uint64_t freedBytes, std::int64_t removed, const QStringList& ids) {
  container_->insert(CleanupRecord::make(freedBytes, removed, ids));
  container_->save();  // a failure keeps the record pending for the next save
}

std::unique_ptr<RunningRecord> AppModel::begin(QStringList ids) { return container_->begin(std::move(ids)); }

bool AppModel::finishJobsForQuit(int stopBoundMs, int runOnBoundMs) {
  cloud_->stopFreeing();
  QDeadlineTimer stopBy(stopBoundMs);
  const QDeadlineTimer runOnBy(runOnBoundMs);
  const auto unheard = [this] {
    return EngineRequest::unheard() > 0 || cloud_->phase().is(CloudPhaseKind::freeing);
  };
  // The application's event loop has returned, and a quit asked meanwhile
  // would end any other at once: the events are handled here, the clock
  // looked at every 20 ms at least.
  QTimer look;
  look.start(20);
  while (unheard()) {
    if (EngineRequest::runningOn() > 0) {
      if (runOnBy.hasExpired()) break;
      // What its end sets off (the next job refused, the record) gets the
      // whole bound after it.
      stopBy.setRemainingTime(stopBoundMs);
    } else if (stopBy.hasExpired()) {
      break;
    }
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  container_->save();  // a record a failed save kept gets its last try
  return !unheard();
}

}  // namespace sorvel::kit

#include "moc_app_model.cpp"
