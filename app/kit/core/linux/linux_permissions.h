#pragma once
// What the permission centre needs, answered by a Linux desktop:
//   full disk access   the home Trash ($XDG_DATA_HOME/Trash) does not exist
//                      yet, or one entry of it can be read
//   notifications      a notification server owns
//                      "org.freedesktop.Notifications" on the session bus,
//                      or the bus starts one on demand: authorized; else
//                      (no bus, no such server, no answer) unavailable.
//                      Asked without blocking, with a time limit; asking to
//                      post needs no grant here
//   bundle identifier  the desktop-file id "sorvel"
//   open at login      "$XDG_CONFIG_HOME/autostart/sorvel.desktop": on
//                      unless absent, "Hidden=true" or
//                      "X-GNOME-Autostart-enabled=false"; switched on by
//                      writing that file whole (atomically), off by removing it
//   accessibility      trusted on an X11 session, not elsewhere; no prompt
//   links              the running desktop's own settings page for the
//                      link's matter, where its settings program offers one
//                      (DesktopSettings); none for full disk access or
//                      accessibility, which no desktop setting grants
//   relaunch           a detached start of this executable, then quit
#include <QDBusConnection>
#include <QString>

#include "kit/core/permission_center.h"

namespace sorvel::kit {

class LinuxPermissions : public PermissionPlatform {
 public:
  static inline const QString desktopId = QStringLiteral("sorvel");
  static inline const QString notificationService = QStringLiteral("org.freedesktop.Notifications");

  // Asks `bus` (the session bus unless given) about notifications, waiting
  // at most `timeoutMs` for its answer.
  explicit LinuxPermissions(QDBusConnection bus = QDBusConnection::sessionBus(), int timeoutMs = 2000);

  bool hasFullDiskAccess() override;
  bool loginItemEnabled() override;
  std::optional<QString> setLoginItem(bool on) override;
  bool accessibilityTrusted() override;
  void promptAccessibility() override {}
  std::optional<QString> bundleIdentifier() override { return desktopId; }
  void notificationStatus(std::function<void(NotificationStatus)> answer) override;
  void requestNotifications(std::function<void()> answered) override;
  bool opensUrl(const QString& url) override;
  void openUrl(const QString& url) override;
  void openNewInstance(std::function<void()> answered) override;
  void quit() override;

  // "$XDG_CONFIG_HOME/autostart/sorvel.desktop".
  static QString autostartPath();
  // Whether an autostart entry with these contents starts the application.
  static bool autostartEnabled(const QByteArray& desktopEntry);
  // The autostart entry that starts `program`.
  static QByteArray autostartEntry(const QString& program);
  // `program` as the value of an "Exec" key: quoted and escaped as desktop
  // entries require, so that any path runs as one argument.
  static QString execValue(const QString& program);
  // The session is an X11 one (read from the environment).
  static bool isX11Session();

 private:
  QDBusConnection bus_;
  int timeoutMs_;
};

}  // namespace sorvel::kit
