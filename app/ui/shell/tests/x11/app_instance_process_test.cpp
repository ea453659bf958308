// One Sorvel per user data, as a user meets it: the application run as
// processes on the test program's X server, with a desktop of their own
// (test_env.h: home, settings, data, runtime folder) and a system tray the
// test stands in for, so that closing the main window leaves the
// application running, as the tray keeps it. The desktop tells copies apart
// on a session bus of the test's own, or without one by a lock in the
// runtime folder: each case runs both ways.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <vector>

#include "private_bus.h"
#include "test_env.h"
#include "ui/tests/x11/x_display.h"

namespace sorvel::shell {
namespace {

enum class Means { bus, lock };

class AppInstanceProcess : public ::testing::TestWithParam<Means> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(x.ok());
    if (GetParam() == Means::bus && !bus.ok()) GTEST_SKIP() << "no dbus-daemon";
    kit::testing::makeOwnDesktop(dir.path());
    for (const char* config : {"config", "config-other"}) writeSettings(dir.filePath(QString::fromLatin1(config)));
    x.standInForTray();
  }

  void TearDown() override {
    for (const auto& app : apps) {
      if (app->state() == QProcess::NotRunning) continue;
      app->terminate();
      if (!app->waitForFinished(10000)) {
        app->kill();
        app->waitForFinished();
      }
    }
  }

  static void writeSettings(const QString& config) {
    QDir().mkpath(config + QStringLiteral("/Sorvel"));
    QFile file(config + QStringLiteral("/Sorvel/settings.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"onboarding.done\": true}");
  }

  QString store(const char* name = "s.store") const { return dir.filePath(QString::fromLatin1(name)); }

  // Starts the application on this desktop with the store `store`, as the
  // desktop starts it with `startupId` (empty: none) and the settings of
  // `config`.
  QProcess& start(const QString& store, const QByteArray& startupId = {}, const char* config = "config") {
    QProcessEnvironment env = kit::testing::ownDesktopEnvironment(dir.path(), store, QStringLiteral(SORVEL_ENGINE_PATH));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), qEnvironmentVariable("DISPLAY"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QString::fromLatin1(config)));
    if (GetParam() == Means::bus) env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    if (!startupId.isEmpty()) env.insert(QStringLiteral("DESKTOP_STARTUP_ID"), QString::fromLatin1(startupId));
    apps.push_back(std::make_unique<QProcess>());
    QProcess& app = *apps.back();
    app.setProcessEnvironment(env);
    app.setStandardOutputFile(QProcess::nullDevice());
    app.start(QStringLiteral(SORVEL_APP_PATH), {});
    EXPECT_TRUE(app.waitForStarted());
    return app;
  }

  std::vector<xcb_window_t> shown(const QProcess& app) const {
    return x.shownWindowsOf(static_cast<std::uint32_t>(app.processId()));
  }
  // The one window `app` shows once it shows one; 0 when it ended first.
  xcb_window_t mainWindowOf(const QProcess& app) {
    EXPECT_TRUE(x.until([&] { return !shown(app).empty() || app.state() == QProcess::NotRunning; }, 120000));
    const std::vector<xcb_window_t> windows = shown(app);
    EXPECT_EQ(windows.size(), 1u);
    return windows.empty() ? 0 : windows.front();
  }
  // Waits for `app` to end; its status, -1 when it did not end normally.
  int endOf(QProcess& app) {
    const bool ended = x.until([&] { return app.state() == QProcess::NotRunning; }, 60000);
    EXPECT_TRUE(ended) << "it runs on";
    if (!ended || app.exitStatus() != QProcess::NormalExit) return -1;
    return app.exitCode();
  }
  std::size_t stackedAt(xcb_window_t window) const {
    const std::vector<xcb_window_t> order = x.stacking();
    return static_cast<std::size_t>(std::find(order.begin(), order.end(), window) - order.begin());
  }
  // The processes whose windows were mapped since the `from`th change the
  // server told; 0 for a window that named none.
  std::vector<std::uint32_t> mappedSince(std::size_t from) const {
    std::vector<std::uint32_t> out;
    for (std::size_t i = from; i < x.changes().size(); ++i)
      if (x.changes()[i].kind == testing::XDisplay::Change::mapped) out.push_back(x.changes()[i].pid.value_or(0));
    return out;
  }

  QTemporaryDir dir{QStringLiteral("/tmp/sorvel-instance-check-XXXXXX")};
  kit::testing::PrivateBus bus;
  testing::XDisplay x;
  std::vector<std::unique_ptr<QProcess>> apps;
};

TEST_P(AppInstanceProcess, ALaterStartBringsTheRunningCopysWindowForwardAndEnds) {
  QProcess& first = start(store());
  const xcb_window_t main = mainWindowOf(first);
  ASSERT_TRUE(main);
  ASSERT_TRUE(x.until([&] { return x.dockRequests().size() == 1; })) << "its icon never asked the tray";

  // Behind another window: a later start raises it.
  // (A window that has just shown may still be raising itself.)
  const xcb_window_t cover = x.cover(x.geometry(main));
  ASSERT_TRUE(x.until([&] {
    x.raise(cover);
    return stackedAt(cover) > stackedAt(main);
  }));
  const std::size_t before = x.changes().size();
  QProcess& second = start(store());
  EXPECT_EQ(endOf(second), 0);
  EXPECT_TRUE(x.until([&] { return stackedAt(main) == x.stacking().size() - 1; })) << "not raised";

  // Minimised: a later start brings it back.
  x.iconify(main);
  ASSERT_TRUE(x.until([&] { return shown(first).empty(); }));
  EXPECT_EQ(endOf(start(store())), 0);
  EXPECT_TRUE(x.until([&] { return shown(first).size() == 1; })) << "left minimised";

  // Closed to the tray: a later start shows it again, with its launch's id.
  x.askToClose(main);
  ASSERT_TRUE(x.until([&] { return shown(first).empty(); }));
  ASSERT_EQ(first.state(), QProcess::Running);
  QProcess& third = start(store(), "menu-Sorvel-42_TIME4242");
  EXPECT_EQ(endOf(third), 0);
  EXPECT_TRUE(x.until([&] { return shown(first).size() == 1; })) << "not shown again";
  if (shown(first).size() == 1) {
    EXPECT_EQ(x.text(shown(first).front(), "_NET_STARTUP_ID"), "menu-Sorvel-42_TIME4242");
  }

  // The later starts made no window and no tray icon of their own.
  for (const std::uint32_t pid : mappedSince(before)) EXPECT_EQ(pid, static_cast<std::uint32_t>(first.processId()));
  EXPECT_EQ(x.dockRequests().size(), 1u);
  EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_P(AppInstanceProcess, OfTwoStartsAtOnceOneRunsAndACrashLeavesTheDataFree) {
  QProcess& one = start(store());
  QProcess& other = start(store());
  ASSERT_TRUE(x.until([&] { return one.state() == QProcess::NotRunning || other.state() == QProcess::NotRunning; },
                      60000));
  QProcess& ended = one.state() == QProcess::NotRunning ? one : other;
  QProcess& running = &ended == &one ? other : one;
  EXPECT_EQ(endOf(ended), 0);
  EXPECT_TRUE(mainWindowOf(running));
  EXPECT_EQ(running.state(), QProcess::Running);
  ASSERT_TRUE(x.until([&] { return x.dockRequests().size() == 1; }));

  // The copy that ran crashes: what it held holds nothing, and the next
  // start runs.
  ::kill(static_cast<pid_t>(running.processId()), SIGKILL);
  ASSERT_TRUE(running.waitForFinished());
  QProcess& next = start(store());
  EXPECT_TRUE(mainWindowOf(next));
  EXPECT_EQ(next.state(), QProcess::Running);
}

TEST_P(AppInstanceProcess, CopiesOnOtherDataRunSideBySide) {
  QProcess& first = start(store());
  QProcess& otherStore = start(store("other.store"));
  QProcess& otherSettings = start(store(), {}, "config-other");
  for (QProcess* app : {&first, &otherStore, &otherSettings}) {
    EXPECT_TRUE(mainWindowOf(*app));
    EXPECT_EQ(app->state(), QProcess::Running);
  }
  EXPECT_TRUE(x.until([&] { return x.dockRequests().size() == 3; }));
}

INSTANTIATE_TEST_SUITE_P(Means, AppInstanceProcess, ::testing::Values(Means::bus, Means::lock),
                         [](const auto& info) { return info.param == Means::bus ? "OnTheBus" : "ByTheLock"; });

}  // namespace
}  // namespace sorvel::shell
