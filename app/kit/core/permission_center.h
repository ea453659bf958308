#pragma once
// The four things only the user can grant, and the one place that knows
// their state: full disk access, notifications, opening at login and
// accessibility trust. `PermissionCenter` holds the state and the logic;
// what it needs of the system sits behind `PermissionPlatform`, with the
// desktop's implementation in `LinuxPermissions` and fakes in tests.
//
// Main thread only. Answers the platform gives later (notification status,
// a notification request, a relaunch) may arrive on any thread: the centre
// moves them to the main thread and drops them once it is gone.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace sorvel::kit {

// The system's answer about posting notifications; `unavailable`: no
// notification service answers on this desktop, so nothing can be allowed
// or refused (never on macOS).
enum class NotificationStatus {
  notDetermined = 0,
  denied = 1,
  authorized = 2,
  provisional = 3,
  ephemeral = 4,
  unavailable = 5
};

// The onboarding cards; `firstRun` is the first-run sequence, which never
// shows `accessibility` (that card is only shown alone).
enum class OnboardingStep { welcome, diskAccess, notifications, menuBar, accessibility };

namespace onboarding {
inline constexpr std::array<OnboardingStep, 5> allCases = {OnboardingStep::welcome, OnboardingStep::diskAccess,
                                                           OnboardingStep::notifications, OnboardingStep::menuBar,
                                                           OnboardingStep::accessibility};
inline constexpr std::array<OnboardingStep, 4> firstRun = {OnboardingStep::welcome, OnboardingStep::diskAccess,
                                                           OnboardingStep::notifications, OnboardingStep::menuBar};
QString rawValue(OnboardingStep step);
// Exactly one of the five raw values; none for anything else.
std::optional<OnboardingStep> fromRawValue(const QString& raw);
}  // namespace onboarding

// What the centre needs of the system. Each operation names the question;
// the macOS facility that answers it is given for reference:
//   hasFullDiskAccess   the Trash folder can be listed
//   loginItemEnabled    SMAppService.mainAppService status is enabled
//   setLoginItem        register / unregister that service
//   accessibilityTrusted / promptAccessibility   AXIsProcessTrusted(WithOptions)
//   notificationStatus / requestNotifications    UNUserNotificationCenter
//   bundleIdentifier    the main bundle's identifier
//   opensUrl, openUrl, openNewInstance, quit     the workspace and the application
class PermissionPlatform {
 public:
  virtual ~PermissionPlatform() = default;

  virtual bool hasFullDiskAccess() = 0;
  virtual bool loginItemEnabled() = 0;
  // Registers (on) or unregisters the login item: none on success, else the
  // system's description of the failure.
  virtual std::optional<QString> setLoginItem(bool on) = 0;
  virtual bool accessibilityTrusted() = 0;
  virtual void promptAccessibility() = 0;
  virtual std::optional<QString> bundleIdentifier() = 0;
  // Calls `answer` once, later, possibly on another thread.
  virtual void notificationStatus(std::function<void(NotificationStatus)> answer) = 0;
  // Asks to post alerts, sounds and badges; calls `answered` once, later,
  // whatever the answer, possibly on another thread.
  virtual void requestNotifications(std::function<void()> answered) = 0;
  // Whether `url` (a System Settings link) leads to a page here. A button
  // that would open it is shown only then.
  virtual bool opensUrl(const QString& url) = 0;
  // Opens `url`; nothing when it leads nowhere.
  virtual void openUrl(const QString& url) = 0;
  // Starts a new instance of the application; calls `answered` once,
  // whatever the outcome, possibly on another thread.
  virtual void openNewInstance(std::function<void()> answered) = 0;
  virtual void quit() = 0;
};

class PermissionCenter : public QObject {
  Q_OBJECT

 public:
  static inline const QString accessibilityLink =
      QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility");
  static inline const QString fullDiskAccessLink =
      QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles");
  static inline const QString loginRefusedPrefix = QStringLiteral("macOS no lo permitió: ");

  // Reads full disk access, the login item and accessibility at once;
  // notifications stay not determined until the first `refresh`.
  explicit PermissionCenter(std::shared_ptr<PermissionPlatform> platform, QObject* parent = nullptr);

  bool fullDiskAccess() const { return fullDiskAccess_; }
  NotificationStatus notifications() const { return notifications_; }
  bool openAtLogin() const { return openAtLogin_; }
  bool accessibility() const { return accessibility_; }
  // Notifications count as granted when authorized or provisional.
  bool notificationsGranted() const {
    return notifications_ == NotificationStatus::authorized || notifications_ == NotificationStatus::provisional;
  }
  bool isWatching() const { return timer_ != nullptr; }

  // Re-reads the four states; the notification status arrives later (and
  // only when the application has a bundle identifier).
  void refresh();
  // Refreshes now and then every second until stopWatching; one timer at most.
  void startWatching();
  void stopWatching();
  void requestNotifications();
  // Registers or unregisters the login item, then refreshes. None on
  // success, else "macOS no lo permitió: " and the system's text.
  std::optional<QString> setOpenAtLogin(bool on);
  void requestAccessibility();
  // Whether requestAccessibility leads anywhere: the accessibility settings
  // open here. Its button is shown only then.
  bool asksAccessibility() const { return platform_->opensUrl(accessibilityLink); }
  // The system's full-disk-access settings, and whether they open here (the
  // button that opens them is shown only then).
  bool opensFullDiskAccess() const { return platform_->opensUrl(fullDiskAccessLink); }
  void openFullDiskAccess() { platform_->openUrl(fullDiskAccessLink); }
  // Starts a new instance, then quits this one (also when the start failed).
  void relaunch();

  PermissionPlatform& platform() const { return *platform_; }

 signals:
  void fullDiskAccessChanged();
  void notificationsChanged();
  void openAtLoginChanged();
  void accessibilityChanged();

 private:
  void setFullDiskAccess(bool v);
  void setNotifications(NotificationStatus v);
  void setOpenAtLoginState(bool v);
  void setAccessibility(bool v);
  // Runs `work` on this object's thread later, unless the centre is gone.
  void later(std::function<void(PermissionCenter&)> work);

  std::shared_ptr<PermissionPlatform> platform_;
  bool fullDiskAccess_ = false;
  NotificationStatus notifications_ = NotificationStatus::notDetermined;
  bool openAtLogin_ = false;
  bool accessibility_ = false;
  QTimer* timer_ = nullptr;
};

// Full disk access as the cleanup screens test it (they open its settings
// through the centre).
namespace Permissions {
// The Trash can be listed: the home Trash ("$XDG_DATA_HOME/Trash") does not
// exist yet, or one entry of it can be read. No side effects.
bool hasFullDiskAccess();
}  // namespace Permissions

}  // namespace sorvel::kit
