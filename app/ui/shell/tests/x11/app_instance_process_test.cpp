// One Sorvel per history store, as a user meets it: the application run as
// processes on the test program's X server, with a desktop of their own
// (test_env.h: home, settings, data, runtime folder), a session bus of the
// test's own and a system tray the test stands in for, so that closing the
// main window leaves the application running, as the tray keeps it. A copy
// holds its store by a lock beside it, whatever else the environment of a
// start says.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "kit/core/history.h"
#include "kit/core/linux/linux_app_instance.h"
#include "private_bus.h"
#include "test_env.h"
#include "ui/shell/one_copy.h"
#include "ui/tests/x11/x_display.h"

namespace sorvel::shell {
namespace {

// What a start's environment says beside the store.
struct Environment {
  const char* config = "config";    // its settings folder
  const char* runtime = "runtime";  // its runtime folder; none when null
  bool onBus = true;                // the test's session bus, or none
};

class OneCopyDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(x.ok());
    kit::testing::makeOwnDesktop(dir.path());
    for (const char* config : {"config", "config-other"}) writeSettings(dir.filePath(QString::fromLatin1(config)));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("runtime-other")));
    QFile::setPermissions(dir.filePath(QStringLiteral("runtime-other")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    x.standInForTray();
  }

  void TearDown() override {
    for (const auto& app : apps) {
      if (app->state() == QProcess::NotRunning) continue;
      ::kill(static_cast<pid_t>(app->processId()), SIGCONT);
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
  // desktop starts it with `startupId` (empty: none), in `environment`.
  QProcess& start(const QString& store, const QByteArray& startupId = {}, const Environment& environment = {}) {
    QProcessEnvironment env = kit::testing::ownDesktopEnvironment(dir.path(), store, engine);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), qEnvironmentVariable("DISPLAY"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QString::fromLatin1(environment.config)));
    if (environment.runtime)
      env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QString::fromLatin1(environment.runtime)));
    else
      env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    if (!engineHome.isEmpty()) env.insert(QStringLiteral("APP_HOME"), engineHome);
    if (environment.onBus && bus.ok()) env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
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
  // The engine the application runs, and its test home (none: not set).
  QString engine = QStringLiteral(SORVEL_ENGINE_PATH);
  QString engineHome;
};

TEST_F(OneCopyDesktop, ALaterStartBringsTheRunningCopysWindowForwardAndEnds) {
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

TEST_F(OneCopyDesktop, OfTwoStartsAtOnceOneRunsAndACrashLeavesTheStoreFree) {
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

TEST_F(OneCopyDesktop, ACopyOnAnotherStoreRunsBesideIt) {
  QProcess& first = start(store());
  QProcess& otherStore = start(store("other.store"));
  for (QProcess* app : {&first, &otherStore}) {
    EXPECT_TRUE(mainWindowOf(*app));
    EXPECT_EQ(app->state(), QProcess::Running);
  }
  EXPECT_TRUE(x.until([&] { return x.dockRequests().size() == 2; }));
}

// The store decides, not what else a start's environment says: starts at
// once on one store from the desktop, from a session that sets no runtime
// folder and has no bus, and with other settings and runtime folders, are
// one copy with one window; later starts from each bring its window back.
TEST_F(OneCopyDesktop, OneStoreIsOneCopyWhateverElseTheEnvironmentSays) {
  const struct {
    const char* name;
    Environment environment;
  } starts[] = {
      {"the desktop's", {}},
      {"no runtime folder and no bus", {"config", nullptr, false}},
      {"other settings and another runtime folder", {"config-other", "runtime-other", true}},
  };
  std::vector<QProcess*> apps;
  for (const auto& s : starts) apps.push_back(&start(store(), {}, s.environment));
  const auto ended = [&] {
    return std::count_if(apps.begin(), apps.end(), [](const QProcess* app) { return app->state() == QProcess::NotRunning; });
  };
  ASSERT_TRUE(x.until([&] { return ended() == 2; }, 120000)) << ended() << " of 3 starts ended";
  QProcess& running = **std::find_if(apps.begin(), apps.end(), [](const QProcess* app) {
    return app->state() == QProcess::Running;
  });
  for (QProcess* app : apps) {
    if (app == &running) continue;
    EXPECT_EQ(endOf(*app), 0);
  }
  ASSERT_TRUE(mainWindowOf(running));
  ASSERT_TRUE(x.until([&] { return x.dockRequests().size() == 1; }));

  for (const auto& s : starts) {
    // Closed to the tray: a later start shows it again.
    ASSERT_EQ(shown(running).size(), 1u) << s.name;
    x.askToClose(shown(running).front());
    ASSERT_TRUE(x.until([&] { return shown(running).empty(); })) << s.name;
    const std::size_t before = x.changes().size();
    EXPECT_EQ(endOf(start(store(), {}, s.environment)), 0) << s.name;
    EXPECT_TRUE(x.until([&] { return shown(running).size() == 1; })) << s.name << ": not shown again";
    for (const std::uint32_t pid : mappedSince(before))
      EXPECT_EQ(pid, static_cast<std::uint32_t>(running.processId())) << s.name;
  }
  EXPECT_EQ(x.dockRequests().size(), 1u);
  EXPECT_EQ(running.state(), QProcess::Running);
}

// The quit waits for a tweak run (it cannot stop half-way) and records it
// before the process ends. A start meanwhile says so at once in a small
// window of its own, naming the job, and shows no main window beside the
// quitting copy, whose own window does not come back; a start whose window
// is closed ends there; once the quitting copy has ended the start runs as
// the one copy, its window gone for the main window. The engine is the real
// one on a test home's simulated Mac, whose tweaks apply there; its tweak
// run waits for the test's word, as a slow one takes its time.
TEST_F(OneCopyDesktop, AStartWhileTheCopyQuitsSaysSoAndRunsOnceItHasEnded) {
  const QDir root(dir.path());
  engineHome = root.filePath(QStringLiteral("engine-home"));
  ASSERT_TRUE(root.mkpath(QStringLiteral("engine-home")));
  engine = root.filePath(QStringLiteral("bin/engine"));
  const QString runs = root.filePath(QStringLiteral("engine-runs"));
  const QString go = root.filePath(QStringLiteral("go"));
  ASSERT_TRUE(kit::testing::writeScript(
      engine, "#!/bin/sh\ncase \"$1\" in --home=*) ;; *) exit 3 ;; esac\nhome=$1\nshift\necho \"$1\" >> '" +
                  QFile::encodeName(runs) + "'\nif [ \"$1\" = tweak-apply ]; then\n  while [ ! -e '" +
                  QFile::encodeName(go) + "' ]; do sleep 0.1; done\nfi\nexec '" SORVEL_ENGINE_PATH
                  "' \"$home\" --platform=macos \"$@\"\n"));
  const auto tweakRuns = [&] {
    QFile file(runs);
    return file.open(QIODevice::ReadOnly) && file.readAll().split('\n').contains("tweak-apply");
  };

  QProcess& first = start(store());
  const xcb_window_t main = mainWindowOf(first);
  ASSERT_TRUE(main);
  const QRect mainGeometry = x.geometry(main);
  // Automatización (Ctrl+5), then the orb by Return: the listing is read
  // with the suggested tweaks ticked, and "Aplicar" runs them.
  x.focus(main);
  x.type(main, '5', testing::XDisplay::control);
  QDeadlineTimer nextPress;
  ASSERT_TRUE(x.until(
      [&] {
        if (tweakRuns()) return true;
        if (nextPress.hasExpired()) {
          x.type(main, testing::XDisplay::keyReturn);
          nextPress.setRemainingTime(500);
        }
        return first.state() == QProcess::NotRunning;
      },
      60000) && tweakRuns())
      << "no tweak run";

  // Ctrl+Q: the window goes, the process waits for the tweak run.
  const std::size_t quit = x.changes().size();
  x.type(main, 'q', testing::XDisplay::control);
  ASSERT_TRUE(x.until([&] { return shown(first).empty(); }));
  ASSERT_EQ(first.state(), QProcess::Running);

  // A start from the menu: its window says so while the copy quits.
  QProcess& second = start(store());
  ASSERT_TRUE(x.until([&] { return !shown(second).empty() || second.state() == QProcess::NotRunning; }, 30000))
      << "the start showed nothing";
  ASSERT_EQ(shown(second).size(), 1u);
  const xcb_window_t waiting = shown(second).front();
  const QRect waitingGeometry = x.geometry(waiting);
  EXPECT_LT(waitingGeometry.width() * waitingGeometry.height(), mainGeometry.width() * mainGeometry.height() / 4)
      << "a main window beside the copy that quits";
  EXPECT_EQ(first.state(), QProcess::Running);

  // Another start, made here to read its window: it names the job, and
  // closed, it stops waiting and ends.
  kit::LinuxAppInstance instance(kit::LinuxAppInstance::Options{kit::AppInstance::lockPath(store())});
  QStringList texts;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, [&] {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(window);
      if (!box || !box->isVisible() || !texts.isEmpty()) continue;
      x.poll();
      if (x.shownWindowsOf(static_cast<std::uint32_t>(::getpid())).size() != 1) return;
      for (const QLabel* label : box->findChildren<QLabel*>())
        if (label->isVisible() && !label->text().isEmpty()) texts << label->text();
      for (QAbstractButton* button : box->buttons()) texts << button->text();
      box->buttons().front()->click();
    }
  });
  look.start(50);
  EXPECT_EQ(shell::OneCopy::claim(instance, {}), std::optional<int>(0));
  look.stop();
  EXPECT_EQ(texts, (QStringList{QStringLiteral("Sorvel está terminando de aplicar los ajustes."),
                                QStringLiteral("Se abrirá en cuanto acabe."), QStringLiteral("No esperar")}));
  EXPECT_EQ(first.state(), QProcess::Running);

  // The tweak run ends; the copy records it and ends; the start runs.
  QFile(go).open(QIODevice::WriteOnly);
  bool mainBeforeTheEnd = false;
  ASSERT_TRUE(x.until(
      [&] {
        const std::vector<xcb_window_t> windows = shown(second);
        if (std::any_of(windows.begin(), windows.end(), [&](xcb_window_t w) { return w != waiting; }))
          mainBeforeTheEnd = mainBeforeTheEnd || first.state() != QProcess::NotRunning;
        return (windows.size() == 1 && windows.front() != waiting) || second.state() == QProcess::NotRunning;
      },
      120000));
  EXPECT_FALSE(mainBeforeTheEnd) << "its main window came while the copy that quits still ran";
  EXPECT_EQ(endOf(first), 0);
  EXPECT_EQ(shown(second).size(), 1u);
  EXPECT_EQ(second.state(), QProcess::Running);
  // The quitting copy's window never came back.
  for (const std::uint32_t pid : mappedSince(quit)) {
    if (pid == static_cast<std::uint32_t>(::getpid())) continue;  // the start made here
    EXPECT_EQ(pid, static_cast<std::uint32_t>(second.processId()));
  }
  // What the quit recorded was on disk before the start opened the store.
  const auto history = kit::HistoryStore::open(store());
  ASSERT_TRUE(history);
  const std::vector<kit::CleanupRecord> records = history->records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].ruleIDs, QStringList{QStringLiteral("automation")});
}

// A copy that holds the store and does not answer (stopped, as a frozen
// process is): the start says so where someone who started it from a menu
// looks, in a window of its own, and ends with status 1.
TEST_F(OneCopyDesktop, AStartThatFindsTheCopyFrozenSaysSoAndEnds) {
  QProcess& first = start(store());
  ASSERT_TRUE(mainWindowOf(first));
  ASSERT_EQ(::kill(static_cast<pid_t>(first.processId()), SIGSTOP), 0);

  // The start, made here so that its wait is short.
  kit::LinuxAppInstance::Options options;
  options.lock = kit::AppInstance::lockPath(store());
  options.answerMs = 1500;
  kit::LinuxAppInstance instance(options);
  std::optional<QRect> window;
  QStringList texts;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    x.poll();
    const std::vector<xcb_window_t> windows = x.shownWindowsOf(static_cast<std::uint32_t>(::getpid()));
    if (windows.size() != 1) return;
    window = x.geometry(windows.front());
    for (const QLabel* label : box->findChildren<QLabel*>())
      if (label->isVisible() && !label->text().isEmpty()) texts << label->text();
    for (QAbstractButton* button : box->buttons()) {
      texts << button->text();
      if (box->buttonRole(button) == QMessageBox::AcceptRole) button->click();
    }
  });
  look.start(50);
  EXPECT_EQ(shell::OneCopy::claim(instance, {}), std::optional<int>(1));
  look.stop();
  ASSERT_TRUE(window) << "no window said it";
  EXPECT_GT(window->width(), 200);
  EXPECT_GT(window->height(), 80);
  EXPECT_EQ(texts, (QStringList{QStringLiteral("Sorvel ya está abierto, pero no responde."),
                                QStringLiteral("Espera un momento y vuelve a abrirlo. Si sigue sin responder, "
                                               "ciérralo desde el monitor del sistema y ábrelo de nuevo."),
                                QStringLiteral("Aceptar")}));
  ::kill(static_cast<pid_t>(first.processId()), SIGCONT);
  EXPECT_EQ(first.state(), QProcess::Running);
}

}  // namespace
}  // namespace sorvel::shell
