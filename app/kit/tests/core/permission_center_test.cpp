/*
 * Tests the permission center over a fake platform, then the Linux platform layer. The center
 * reads disk access and the login item when built, but asks the notification status only on
 * refresh. That answer arrives through the event loop, and only changed values are signalled.
 * Watching keeps a single timer, and actions go through the platform and then refresh. The Linux
 * tests cover disk access judged by the trash folder, the autostart entry file, Exec quoting, X11
 * detection, and how a notification server on a private D-Bus sets the status.
 */
#include "kit/core/permission_center.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include "fake_engine.h"
#include "fake_permissions.h"
#include "kit/core/linux/linux_permissions.h"
#include "private_bus.h"
#include "test_env.h"

namespace sorvel::kit {
namespace {

using testing::EnvVar;
using testing::FakePermissions;
using testing::waitUntil;

using testing::spin;

// Each step's raw value round-trips. Case changes, empty text and a leading space don't parse.
TEST(OnboardingStep, ExactRawValuesOnly) {
  for (OnboardingStep step : onboarding::allCases)
    EXPECT_EQ(onboarding::fromRawValue(onboarding::rawValue(step)), step);
  EXPECT_EQ(onboarding::rawValue(OnboardingStep::diskAccess), QStringLiteral("diskAccess"));
  for (const char* text : {"DiskAccess", "diskaccess", "", " welcome"}) {
    EXPECT_FALSE(onboarding::fromRawValue(QString::fromLatin1(text)).has_value()) << text;
  }
}

TEST(PermissionCenter, ReadsAtOnceAndLearnsNotificationsOnRefresh) {
  auto platform = std::make_shared<FakePermissions>();
  // The fake's fields set what the platform reports to the center.
  platform->fullDiskAccess = true;
  platform->loginItem = true;
  PermissionCenter center(platform);
  EXPECT_TRUE(center.fullDiskAccess());
  EXPECT_TRUE(center.openAtLogin());
  EXPECT_FALSE(center.accessibility());
  EXPECT_EQ(center.notifications(), NotificationStatus::notDetermined);
  // Building the center read disk access and the login item but did not ask the notification
  // status.
  EXPECT_EQ(platform->statusAsked, 0);

  QSignalSpy disk(&center, &PermissionCenter::fullDiskAccessChanged);
  QSignalSpy notifications(&center, &PermissionCenter::notificationsChanged);
  center.refresh();
  EXPECT_EQ(center.notifications(), NotificationStatus::notDetermined);  // the answer arrives later
  // spin runs the event loop so that the queued answer lands.
  spin(20);
  EXPECT_EQ(center.notifications(), NotificationStatus::authorized);
  EXPECT_TRUE(center.notificationsGranted());
  EXPECT_EQ(disk.count(), 0);  // unchanged values signal nothing
  center.refresh();
  spin(20);
  // Two refreshes give one signal, because the second answer matched the first.
  EXPECT_EQ(notifications.count(), 1);

  platform->bundle.reset();  // outside a bundle the status is never asked
  platform->status = NotificationStatus::denied;
  platform->fullDiskAccess = false;
  center.refresh();
  spin(20);
  // The status stays authorized even though the fake now says denied, because it is not asked.
  // Disk access, read again on this refresh, does change and signals once.
  EXPECT_EQ(center.notifications(), NotificationStatus::authorized);
  EXPECT_FALSE(center.fullDiskAccess());
  EXPECT_EQ(disk.count(), 1);
}

TEST(PermissionCenter, WatchingKeepsOneTimer) {
  auto platform = std::make_shared<FakePermissions>();
  PermissionCenter center(platform);
  center.stopWatching();  // none runs: nothing
  center.startWatching();
  center.startWatching();
  // Two starts still leave a single timer child.
  EXPECT_EQ(center.findChildren<QTimer*>().size(), 1);
  EXPECT_TRUE(center.isWatching());
  const int before = platform->refreshes;
  EXPECT_TRUE(waitUntil([&] { return platform->refreshes > before; }, 5000));  // a tick a second
  center.stopWatching();
  EXPECT_FALSE(center.isWatching());
  // Stopping removes the timer rather than just pausing it.
  EXPECT_TRUE(center.findChildren<QTimer*>().isEmpty());
}

TEST(PermissionCenter, ActionsAskThePlatformAndRefresh) {
  auto platform = std::make_shared<FakePermissions>();
  PermissionCenter center(platform);

  EXPECT_EQ(center.setOpenAtLogin(true), std::nullopt);
  EXPECT_TRUE(center.openAtLogin());
  EXPECT_EQ(center.setOpenAtLogin(true), std::nullopt);  // already on: still asked
  platform->loginFailure = QStringLiteral("read-only");
  // A platform failure comes back as text after a fixed prefix, and the login state keeps its old
  // value.
  EXPECT_EQ(center.setOpenAtLogin(false), QStringLiteral("macOS no lo permitió: read-only"));
  EXPECT_TRUE(center.openAtLogin());
  // Every call reached the platform, including the redundant second register.
  EXPECT_EQ(platform->calls, (QStringList{"register", "register", "unregister"}));

  platform->calls.clear();
  platform->trusted = true;
  center.requestAccessibility();
  // The prompt comes first, then the settings link is opened.
  EXPECT_EQ(platform->calls, (QStringList{"prompt", "open " + PermissionCenter::accessibilityLink}));
  EXPECT_FALSE(center.accessibility());  // no refresh here

  platform->calls.clear();
  const int before = platform->refreshes;
  center.requestNotifications();
  spin(20);
  // Requesting notifications leads to one refresh once the event loop runs, and that refresh is
  // when the now-trusted accessibility shows up.
  EXPECT_EQ(platform->refreshes, before + 1);
  EXPECT_TRUE(center.accessibility());

  platform->calls.clear();
  center.relaunch();
  EXPECT_EQ(platform->calls, QStringList{"newInstance"});
  spin(20);
  // The new instance starts at once, while the quit waits for the event loop, so it comes after
  // the launch.
  EXPECT_EQ(platform->calls, (QStringList{"newInstance", "quit"}));
}

// ---- The Linux layer ----------------------------------------------------------

class LinuxPermissionsTest : public ::testing::Test {
 protected:
  // Points the XDG data and config homes into this test's temporary folder, where the trash and
  // autostart paths then land. dir is declared first, so it exists before data and config take
  // paths from it.
  LinuxPermissionsTest()
      : data("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8()),
        config("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8()) {}
  QString trash() const { return dir.filePath(QStringLiteral("data/Trash")); }

  QTemporaryDir dir;
  EnvVar data;
  EnvVar config;
};

TEST_F(LinuxPermissionsTest, FullDiskAccessIsAListableOrMissingTrash) {
  // A trash that doesn't exist yet counts as access.
  EXPECT_TRUE(Permissions::hasFullDiskAccess());  // not there yet
  QDir().mkpath(trash() + QStringLiteral("/files"));
  EXPECT_TRUE(Permissions::hasFullDiskAccess());
  QDir(trash()).removeRecursively();
  // A plain file where the folder should be fails.
  testing::writeFile(trash(), "a file in its place");
  EXPECT_FALSE(Permissions::hasFullDiskAccess());
  QFile::remove(trash());
  QFile::link(dir.filePath(QStringLiteral("nowhere")), trash());
  EXPECT_FALSE(Permissions::hasFullDiskAccess());  // a link to nowhere
  QFile::remove(trash());
  if (::geteuid() != 0) {  // root lists anything
    QDir().mkpath(trash());
    // A folder with no permissions can't be listed, so access is false.
    QFile::setPermissions(trash(), QFileDevice::Permissions());
    EXPECT_FALSE(Permissions::hasFullDiskAccess());
    // Owner rights come back so the temporary folder can be removed.
    QFile::setPermissions(trash(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
}

TEST_F(LinuxPermissionsTest, AutostartEntryDecidesOpenAtLogin) {
  // Only keys in the [Desktop Entry] group count, and spaces around '=' are allowed. Either
  // Hidden=true or X-GNOME-Autostart-enabled=false turns the entry off.
  const std::pair<QByteArray, bool> entries[] = {
      {"[Desktop Entry]\nExec=sorvel\n", true},
      {"[Desktop Entry]\nHidden=true\n", false},
      {"[Desktop Entry]\nHidden = true\n", false},
      {"[Desktop Entry]\nHidden=false\nX-GNOME-Autostart-enabled=true\n", true},
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false},
      {"[Desktop Action x]\nHidden=true\n[Desktop Entry]\nExec=sorvel\n", true},  // another group
      {"# Hidden=true\n[Desktop Entry]\n", true},
  };
  for (const auto& [entry, enabled] : entries) {
    EXPECT_EQ(LinuxPermissions::autostartEnabled(entry), enabled) << entry.toStdString();
  }

  // A connection name that was never opened, so no bus is used.
  LinuxPermissions linux(QDBusConnection(QStringLiteral("none")));
  // The entry's path is XDG_CONFIG_HOME/autostart/sorvel.desktop, here inside the temporary
  // folder.
  EXPECT_EQ(LinuxPermissions::autostartPath(), dir.filePath(QStringLiteral("config/autostart/sorvel.desktop")));
  EXPECT_FALSE(linux.loginItemEnabled());
  EXPECT_EQ(linux.setLoginItem(true), std::nullopt);
  EXPECT_TRUE(linux.loginItemEnabled());
  const QByteArray written = testing::readFile(LinuxPermissions::autostartPath());
  EXPECT_TRUE(written.startsWith("[Desktop Entry]\n"));
  // The Exec line carries this test program's own path, in execValue's quoting.
  EXPECT_TRUE(written.contains(
      "\nExec=" + LinuxPermissions::execValue(QCoreApplication::applicationFilePath()).toUtf8() + "\n"));
  EXPECT_EQ(linux.setLoginItem(false), std::nullopt);
  // Turning it off removes the file rather than writing Hidden=true.
  EXPECT_FALSE(QFile::exists(LinuxPermissions::autostartPath()));
  EXPECT_EQ(linux.setLoginItem(false), std::nullopt);  // already off

  QDir(dir.filePath(QStringLiteral("config/autostart"))).removeRecursively();
  // A file in place of the autostart folder makes writing the entry fail.
  testing::writeFile(dir.filePath(QStringLiteral("config/autostart")), "a file in place of the folder");
  PermissionCenter center(std::make_shared<LinuxPermissions>(QDBusConnection(QStringLiteral("none"))));
  const std::optional<QString> failure = center.setOpenAtLogin(true);
  ASSERT_TRUE(failure.has_value());
  // The center passes the failure on behind its refusal prefix and keeps open-at-login off.
  EXPECT_TRUE(failure->startsWith(PermissionCenter::loginRefusedPrefix)) << failure->toStdString();
  EXPECT_FALSE(center.openAtLogin());
}

TEST(LinuxPermissions, ExecValuesRunTheProgramAsOneArgument) {
  // Each value is put in double quotes. A quote, dollar or backquote gets a backslash before it,
  // and a backslash is doubled; then every backslash is doubled again, and % becomes %%. So a lone
  // backslash ends up as four.
  const std::pair<const char*, const char*> cases[] = {
      {"/usr/bin/sorvel", R"("/usr/bin/sorvel")"},
      {"/opt/my apps/Sorvel", R"("/opt/my apps/Sorvel")"},
      {"/a\"b", R"("/a\\"b")"},
      {"/a$b`c", R"("/a\\$b\\`c")"},
      {"/a\\b", R"("/a\\\\b")"},
      {"/100%/s", R"("/100%%/s")"},
  };
  for (const auto& [program, value] : cases) {
    EXPECT_EQ(LinuxPermissions::execValue(QString::fromUtf8(program)), QString::fromUtf8(value)) << program;
  }
}

TEST(LinuxPermissions, AccessibilityIsTrustedOnX11Only) {
  struct Case {
    QByteArray session, display, wayland;
    bool x11;
  };
  // X11 when the session type says x11, or when no type is given but DISPLAY is set. A Wayland
  // session that also has DISPLAY is not X11, and neither is tty or nothing set.
  const Case cases[] = {
      {"x11", {}, {}, true}, {{}, ":0", {}, true},   {"wayland", ":0", "wayland-0", false},
      {{}, {}, {}, false},   {"tty", {}, {}, false},
  };
  for (const Case& c : cases) {
    EnvVar session("XDG_SESSION_TYPE", c.session);
    EnvVar display("DISPLAY", c.display);
    EnvVar wayland("WAYLAND_DISPLAY", c.wayland);
    EXPECT_EQ(LinuxPermissions::isX11Session(), c.x11) << c.session.toStdString() << " " << c.display.toStdString();
  }
}

// Without a server, nothing can be allowed or refused: no notification
// service is there, which is no refusal of the user's.
TEST(LinuxPermissions, NotificationsAreAuthorizedWhileAServerOwnsTheNameOrCanBeStarted) {
  std::optional<NotificationStatus> status;
  // Clears the last answer, asks, and waits up to five seconds for the callback. It returns
  // whether the answer came.
  const auto ask = [&](LinuxPermissions& linux) {
    status.reset();
    linux.notificationStatus([&](NotificationStatus s) { status = s; });
    return waitUntil([&] { return status.has_value(); }, 5000);
  };
  {
    // This bus can start only an unrelated service, so nothing provides notifications yet.
    testing::PrivateBus bus(QStringList{QStringLiteral("org.example.Other")});
    ASSERT_TRUE(bus.ok()) << "dbus-daemon did not start";
    QDBusConnection asker = bus.connect(QStringLiteral("test-bus"));
    ASSERT_TRUE(asker.isConnected());
    LinuxPermissions linux(asker);
    ASSERT_TRUE(ask(linux));
    // No owner and nothing the bus can start gives unavailable, not denied.
    EXPECT_EQ(status, NotificationStatus::unavailable);

    QDBusConnection owner = bus.connect(QStringLiteral("test-owner"));
    // While a second connection owns the name, the status is authorized. Releasing the name turns
    // it back to unavailable.
    ASSERT_TRUE(owner.registerService(LinuxPermissions::notificationService));
    ASSERT_TRUE(ask(linux));
    EXPECT_EQ(status, NotificationStatus::authorized);

    owner.unregisterService(LinuxPermissions::notificationService);
    ASSERT_TRUE(ask(linux));
    EXPECT_EQ(status, NotificationStatus::unavailable);
  }
  {
    // A server the bus starts at the first notice counts as there.
    testing::PrivateBus bus(QStringList{LinuxPermissions::notificationService});
    ASSERT_TRUE(bus.ok()) << "dbus-daemon did not start";
    LinuxPermissions linux(bus.connect(QStringLiteral("test-bus")));
    ASSERT_TRUE(ask(linux));
    EXPECT_EQ(status, NotificationStatus::authorized);
  }
  // Even with no connected bus, the answer comes only through the event loop.
  LinuxPermissions noBus(QDBusConnection(QStringLiteral("none")));
  status.reset();
  noBus.notificationStatus([&](NotificationStatus s) { status = s; });
  EXPECT_FALSE(status.has_value());  // answered later, never inside the call
  ASSERT_TRUE(waitUntil([&] { return status.has_value(); }));
  EXPECT_EQ(status, NotificationStatus::unavailable);
}

}  // namespace
}  // namespace sorvel::kit
