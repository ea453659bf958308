// The desktop's own settings pages, found from XDG_CURRENT_DESKTOP, a stand-in
// settings program first on PATH and the panels' desktop entries in a
// throwaway data folder; and the permission platform's links through them.
#include "kit/core/linux/desktop_settings.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "fake_engine.h"
#include "kit/core/linux/linux_permissions.h"
#include "kit/core/permission_center.h"
#include "kit/protection/protection.h"
#include "stub_tools.h"
#include "test_env.h"

namespace sorvel::kit {
namespace {

using testing::EnvVar;
using testing::StubTools;

// The links the application sends a user to, as the kit writes them.
QString privacyLink(const char* service) { return PermissionGrant{QString::fromLatin1(service), {}}.settingsURL(); }

class DesktopSettingsTest : public ::testing::Test {
 protected:
  DesktopSettingsTest()
      : dataHome("XDG_DATA_HOME", data.filePath(QStringLiteral("home")).toUtf8()),
        dataDirs("XDG_DATA_DIRS", data.filePath(QStringLiteral("system")).toUtf8()) {}

  // Installs the desktop entry `name` of a settings panel.
  void panel(const QString& name) {
    const QString folder = data.filePath(QStringLiteral("system/applications"));
    QDir().mkpath(folder);
    QFile entry(folder + QLatin1Char('/') + name);
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Panel\nExec=gnome-control-center x\n");
  }
  void controlCenter() {
    stubs.tool(QStringLiteral("gnome-control-center"),
               "printf '%s\\n' \"$@\" >> '" + data.filePath(QStringLiteral("opened")).toUtf8() + "'");
  }

  QTemporaryDir data;
  EnvVar dataHome;
  EnvVar dataDirs;
  StubTools stubs;  // PATH is its folder alone
};

TEST_F(DesktopSettingsTest, APageOnlyWhereTheDesktopsProgramOffersIt) {
  const QString camera = privacyLink("kTCCServiceCamera");
  const QString microphone = privacyLink("kTCCServiceMicrophone");
  const QString program = stubs.folder() + QStringLiteral("/gnome-control-center");
  struct Case {
    const char* name;
    QByteArray desktop;  // null: unset
    bool installed;      // the settings program is on PATH
    QString link;
    std::optional<DesktopSettings::Page> page;
  };
  const Case cases[] = {
      {"GNOME's camera panel", "GNOME", true, camera, DesktopSettings::Page{program, {QStringLiteral("camera")}}},
      {"a list of desktops", "ubuntu:GNOME", true, camera, DesktopSettings::Page{program, {QStringLiteral("camera")}}},
      {"Unity", "Unity", true, camera, DesktopSettings::Page{program, {QStringLiteral("camera")}}},
      {"a panel this version does not install", "GNOME", true, microphone, std::nullopt},
      {"another desktop", "KDE", true, camera, std::nullopt},
      {"no desktop named", {}, true, camera, std::nullopt},
      {"a desktop named in other letters", "gnome", true, camera, std::nullopt},
      {"the program missing", "GNOME", false, camera, std::nullopt},
      // Matters no desktop setting changes.
      {"full disk access", "GNOME", true, PermissionCenter::fullDiskAccessLink, std::nullopt},
      {"accessibility", "GNOME", true, PermissionCenter::accessibilityLink, std::nullopt},
      {"the firewall", "GNOME", true, *SecurityCheck::parseFirewall({}).settingsURL, std::nullopt},
      {"screen capture", "GNOME", true, privacyLink("kTCCServiceScreenCapture"), std::nullopt},
  };
  panel(QStringLiteral("gnome-camera-panel.desktop"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EnvVar desktop("XDG_CURRENT_DESKTOP", c.desktop);
    if (c.installed)
      controlCenter();
    else
      QFile::remove(program);
    EXPECT_EQ(DesktopSettings::pageFor(c.link), c.page);
    EXPECT_EQ(LinuxPermissions(QDBusConnection(QStringLiteral("sorvel-no-bus"))).opensUrl(c.link), c.page.has_value());
  }
}

TEST_F(DesktopSettingsTest, OpeningStartsTheProgramWithItsPanelAndNothingElse) {
  EnvVar desktop("XDG_CURRENT_DESKTOP", "GNOME");
  controlCenter();
  panel(QStringLiteral("gnome-microphone-panel.desktop"));
  LinuxPermissions platform(QDBusConnection(QStringLiteral("sorvel-no-bus")));
  // A link without a page starts nothing.
  platform.openUrl(privacyLink("kTCCServiceCamera"));
  platform.openUrl(PermissionCenter::fullDiskAccessLink);
  platform.openUrl(privacyLink("kTCCServiceMicrophone"));
  const QString opened = data.filePath(QStringLiteral("opened"));
  ASSERT_TRUE(testing::waitUntil([&] { return QFile(opened).size() > 0; }, 10000));
  QFile f(opened);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("microphone\n"));  // one argument, as given
}

}  // namespace
}  // namespace sorvel::kit
