// Game mode's desktop on Linux, on a hand-made /proc and applications
// folder: which processes are which applications, which are launches, a
// real child's end through its pidfd, and notifications sent to a stand-in
// notification service on a private bus.
#include "kit/automation/linux/linux_app_workspace.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "fake_engine.h"
#include "fake_proc.h"
#include "kit/automation/linux/desktop_notifier.h"
#include "private_bus.h"

namespace sorvel::kit {
namespace {

using testing::waitUntil;

constexpr uid_t me = testing::FakeProc::me;

class Fixture : public testing::FakeProc {
 public:
  LinuxAppWorkspace workspace() const { return LinuxAppWorkspace(options()); }
};

TEST(LinuxAppWorkspace, ProcessesAreGroupedByUnitElseMatchedByTheirExecutable) {
  Fixture f;
  f.entry(QStringLiteral("org.app.Chat.desktop"), "[Desktop Entry]\nType=Application\nName=Chat\nIcon=chat\nExec=chat\n");
  f.entry(QStringLiteral("org.app.Notes.desktop"),
          "[Desktop Entry]\nType=Application\nName=Notas\nExec=/opt/notes/bin/notes %U\n");
  f.entry(QStringLiteral("org.app.Tray.desktop"), "[Desktop Entry]\nType=Application\nName=Tray\nNoDisplay=true\n"
                                                  "TryExec=traybin\nExec=sh -c traybin\n");
  const QByteArray chat = "/user.slice/app.slice/app-gnome-org.app.Chat-100.scope";
  f.process(100, 1, me, chat);
  f.process(101, 100, me, chat);  // the same instance's helper
  f.process(102, 1, me, "/user.slice/app.slice/app-gnome-org.app.Chat-102.scope");  // a second instance
  f.process(200, 1, me, "/user.slice/session-2.scope", QStringLiteral("/opt/notes/bin/notes"));
  f.process(201, 200, me, "/user.slice/session-2.scope", QStringLiteral("/opt/notes/bin/notes"));
  f.process(300, 1, me, "/user.slice/session-2.scope", f.program(QStringLiteral("traybin")));
  f.process(400, 1, 1001, chat);  // another user's
  f.process(500, 1, me, "/user.slice/session-2.scope", QStringLiteral("/usr/bin/unknown"));
  LinuxAppWorkspace workspace = f.workspace();
  const std::vector<WorkspaceApp> apps = workspace.runningApps();
  ASSERT_EQ(apps.size(), 4u);
  EXPECT_EQ(apps[0].pid, 100);
  EXPECT_EQ(apps[0].id, QStringLiteral("org.app.Chat"));
  EXPECT_EQ(apps[0].name, QStringLiteral("Chat"));
  EXPECT_EQ(apps[0].icon, QStringLiteral("chat"));
  EXPECT_EQ(apps[0].url, f.apps() + QStringLiteral("/org.app.Chat.desktop"));
  EXPECT_TRUE(apps[0].regular);
  EXPECT_EQ(apps[1].pid, 102);
  EXPECT_EQ(apps[2].pid, 200);
  EXPECT_EQ(apps[2].id, QStringLiteral("org.app.Notes"));
  EXPECT_EQ(apps[3].pid, 300);
  EXPECT_FALSE(apps[3].regular);
}

// Only the start of a desktop application is a launch: not a shell, a
// double-forked helper, an application's further process, a helper with an
// entry hidden from menus, nor a shell that an entry starts its program
// through. A program started from a game folder is one.
TEST(LinuxAppWorkspace, ALaunchIsTheStartOfADesktopApplication) {
  Fixture f;
  f.entry(QStringLiteral("org.app.Chat.desktop"), "[Desktop Entry]\nType=Application\nName=Chat\nExec=chat\n");
  f.entry(QStringLiteral("org.app.Notes.desktop"), "[Desktop Entry]\nType=Application\nName=Notas\nExec=notes %U\n");
  f.entry(QStringLiteral("org.app.Portal.desktop"),
          "[Desktop Entry]\nType=Application\nName=Portal\nNoDisplay=true\nExec=portal\n");
  f.entry(QStringLiteral("org.app.Wrapped.desktop"),
          "[Desktop Entry]\nType=Application\nName=Wrapped\nExec=sh -c \"wrapped --x\"\n");
  const QByteArray session = "/user.slice/session-2.scope";
  const QByteArray chat = "/user.slice/app.slice/app-gnome-org.app.Chat-100.scope";
  // Each entry's program installed with it.
  const QString notes = f.program(QStringLiteral("notes")), portal = f.program(QStringLiteral("portal"));
  f.process(10, 1, me, session, QStringLiteral("/usr/bin/bash"));
  f.process(100, 1, me, chat, f.program(QStringLiteral("chat")));
  LinuxAppWorkspace workspace = f.workspace();
  int launches = 0;
  workspace.look();  // not watched: nothing
  workspace.watchLaunches([&] { ++launches; });

  f.process(11, 10, me, session, QStringLiteral("/usr/bin/bash"));        // a shell
  f.process(12, 1, me, session, QStringLiteral("/usr/libexec/helperd"));  // double-forked: its parent is init
  f.process(13, 1, me, session, QStringLiteral("/usr/bin/sh"));           // a shell an entry runs through
  f.process(101, 100, me, chat, f.program(QStringLiteral("chat")));       // the application's own helper
  f.process(14, 1, me, session, portal);                                  // a helper hidden from menus
  f.process(15, 1, 1001, session, notes);                                 // another user's application
  workspace.look();
  EXPECT_EQ(launches, 0);

  f.process(200, 10, me, session, notes);  // a desktop application
  f.process(201, 200, me, session, notes);
  workspace.look();
  EXPECT_EQ(launches, 1);  // one per look, however many processes
  workspace.look();
  EXPECT_EQ(launches, 1);

  // A second instance of a running application, in a unit of its own.
  f.process(300, 1, me, "/user.slice/app.slice/app-gnome-org.app.Chat-300.scope", f.program(QStringLiteral("chat")));
  workspace.look();
  EXPECT_EQ(launches, 2);

  // A game started from a game library; its further processes and what ran
  // there before the folder was named are none.
  const QString library = f.apps() + QStringLiteral("/../steamapps/common");
  f.process(400, 1, me, session, QDir::cleanPath(library + QStringLiteral("/Juego/juego.x86_64")));
  workspace.setGameFolders({library, QStringLiteral("relative/ignored")});
  workspace.look();
  EXPECT_EQ(launches, 2);
  f.process(500, 1, me, session, QDir::cleanPath(library + QStringLiteral("/Otro/otro.x86_64")));
  workspace.look();
  EXPECT_EQ(launches, 3);
  f.process(501, 500, me, session, QDir::cleanPath(library + QStringLiteral("/Otro/otro.x86_64")));
  workspace.look();
  EXPECT_EQ(launches, 3);

  // Quit and started again: a launch again.
  f.gone(200);
  f.gone(201);
  workspace.look();
  f.process(210, 10, me, session, notes);
  workspace.look();
  EXPECT_EQ(launches, 4);

  workspace.watchLaunches({});
  f.gone(210);
  workspace.look();
  f.process(220, 10, me, session, notes);
  workspace.look();
  EXPECT_EQ(launches, 4);
}

// A game or a desktop application quit and started again between two looks
// is a launch however quick: under a new id, or under the old one's id given
// again (told apart by its start). The same process seen again, or a further
// process of it while the first runs, is none.
TEST(LinuxAppWorkspace, StartedAgainBetweenTwoLooksIsALaunch) {
  struct Case {
    const char* name;
    int pid;
    std::uint64_t start;
    bool firstGone;
    int launches;
  };
  const Case cases[] = {
      {"a new id, the first process gone", 120, 6000, true, 1},
      {"the first one's id again, started later", 100, 6000, true, 1},
      {"the same process seen again", 100, 5000, true, 0},
      {"a further process while the first runs", 120, 6000, false, 0},
  };
  const QByteArray session = "/user.slice/session-2.scope";
  for (const bool game : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(game ? "a game: " : "an application: ") + c.name);
      Fixture f;
      f.entry(QStringLiteral("org.app.Notes.desktop"), "[Desktop Entry]\nType=Application\nName=Notas\nExec=notes\n");
      const QString library = f.apps() + QStringLiteral("/../Games");
      const QString program = game ? QDir::cleanPath(library + QStringLiteral("/StandIn/standin"))
                                   : f.program(QStringLiteral("notes"));
      f.process(10, 1, me, session, QStringLiteral("/usr/bin/bash"));
      f.process(100, 10, me, session, program, 5000);
      LinuxAppWorkspace workspace = f.workspace();
      int launches = 0;
      workspace.setGameFolders({library});
      workspace.watchLaunches([&] { ++launches; });
      workspace.look();
      ASSERT_EQ(launches, 0);
      if (c.firstGone) f.gone(100);
      f.process(c.pid, 10, me, session, program, c.start);
      workspace.look();
      EXPECT_EQ(launches, c.launches);
    }
  }
}

// A followed game runs on while one of its programs has never been left
// without a process of this user's: a second copy or a child joins the
// program; started again, however quickly, is a break.
TEST(LinuxAppWorkspace, AFollowedGameRunsOnWhileAProgramOfItNeverStopped) {
  const QByteArray session = "/user.slice/session-2.scope";
  const QString game = QStringLiteral("Juego");
  const QString program = QStringLiteral("/home/u/Games/Juego/juego");
  struct Case {
    const char* name;
    std::function<void(Fixture&, LinuxAppWorkspace&)> meanwhile;  // between the first look and the last
    bool runsOn;
  };
  const Case cases[] = {
      {"still running", [](Fixture&, LinuxAppWorkspace&) {}, true},
      {"a second copy and its child outlive it",
       [&](Fixture& f, LinuxAppWorkspace& w) {
         f.process(101, 10, me, session, program, 6000);
         f.process(102, 101, me, session, program, 6001);
         w.look();
         f.gone(100);
       },
       true},
      {"a helper program the engine listed outlives it",
       [&](Fixture& f, LinuxAppWorkspace& w) {
         f.process(150, 100, me, session, QStringLiteral("/home/u/Games/Juego/helper"), 6000);
         w.followGame(game, {150});
         f.gone(100);
       },
       true},
      {"quit and started again between two looks",
       [&](Fixture& f, LinuxAppWorkspace&) {
         f.gone(100);
         f.process(103, 10, me, session, program, 6000);
       },
       false},
      {"started again under the first one's id",
       [&](Fixture& f, LinuxAppWorkspace&) {
         f.gone(100);
         f.process(100, 10, me, session, program, 6000);
       },
       false},
      {"another user's copy does not carry it",
       [&](Fixture& f, LinuxAppWorkspace& w) {
         f.process(104, 10, 1001, session, program, 6000);
         w.look();
         f.gone(100);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.process(100, 10, me, session, program, 5000);
    f.process(200, 10, me, session, {}, 5000);  // its program cannot be read
    LinuxAppWorkspace w = f.workspace();
    w.followGame(game, {100});
    w.look();
    c.meanwhile(f, w);
    EXPECT_EQ(w.gameRunsOn(game), c.runsOn);
  }
  // A process whose program cannot be read is followed alone.
  Fixture f;
  f.process(200, 10, me, session, {}, 5000);
  LinuxAppWorkspace w = f.workspace();
  w.followGame(game, {200});
  EXPECT_TRUE(w.gameRunsOn(game));
  f.process(201, 10, me, session, {}, 5001);
  f.gone(200);
  EXPECT_FALSE(w.gameRunsOn(game));
  w.followGame(game, {201});
  w.forgetGame(game);
  EXPECT_FALSE(w.gameRunsOn(game));
}

TEST(LinuxAppWorkspace, TheEndOfARealChildIsSeenAndAMadeUpPidIsNotWatched) {
  Fixture f;
  LinuxAppWorkspace workspace = f.workspace();
  QProcess child;
  child.start(QStringLiteral("sleep"), {QStringLiteral("0.3")});
  ASSERT_TRUE(child.waitForStarted());
  bool ended = false;
  workspace.watchExit(static_cast<std::int32_t>(child.processId()), [&] { ended = true; });
  ASSERT_TRUE(waitUntil([&] { return ended; }));
  bool never = false;
  workspace.watchExit(2000000000, [&] { never = true; });
  waitUntil([] { return false; }, 50);
  EXPECT_FALSE(never);
}

// An application opened again in the background never inherits this
// application's activation token or start-up id, and carries one stamped
// just before the user's last action when that is known.
TEST(LinuxAppWorkspace, AnApplicationOpenedInTheBackgroundAsksNotToComeForward) {
  struct Case {
    std::optional<std::uint32_t> lastUserTime;
    std::optional<QString> startupId;
  };
  const Case cases[] = {
      {4000, QStringLiteral("_TIME3999")},
      {std::nullopt, std::nullopt},
      {0, std::nullopt},  // the window asked itself not to be focused: no time to go by
  };
  QProcessEnvironment inherited;
  inherited.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin"));
  inherited.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), QStringLiteral("sorvel-token"));
  inherited.insert(QStringLiteral("DESKTOP_STARTUP_ID"), QStringLiteral("sorvel-launch_TIME123"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lastUserTime ? std::to_string(*c.lastUserTime) : "unknown");
    const QProcessEnvironment env = LinuxAppWorkspace::backgroundEnvironment(inherited, c.lastUserTime);
    EXPECT_EQ(env.value(QStringLiteral("PATH")), QStringLiteral("/usr/bin"));
    EXPECT_FALSE(env.contains(QStringLiteral("XDG_ACTIVATION_TOKEN")));
    EXPECT_EQ(env.contains(QStringLiteral("DESKTOP_STARTUP_ID")), c.startupId.has_value());
    if (c.startupId) {
      EXPECT_EQ(env.value(QStringLiteral("DESKTOP_STARTUP_ID")), *c.startupId);
    }
  }
}

// A stand-in for the desktop's notification service that keeps what it is sent.
class NotificationStandIn : public QDBusVirtualObject {
 public:
  QStringList calls;
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() != QLatin1String("Notify")) return false;
    const QList<QVariant> a = message.arguments();
    calls << a.value(0).toString() + QStringLiteral("|") + a.value(3).toString() + QStringLiteral("|") +
                 a.value(4).toString();
    connection.send(message.createReply(QVariant::fromValue(1u)));
    return true;
  }
};

TEST(DesktopNotifier, SendsTitleAndEscapedBodyToTheNotificationService) {
  testing::PrivateBus bus;
  if (!bus.ok()) GTEST_SKIP() << "no dbus-daemon for a private bus";
  QDBusConnection server = bus.connect(QStringLiteral("gw-server"));
  QDBusConnection client = bus.connect(QStringLiteral("gw-client"));
  ASSERT_TRUE(server.isConnected());
  NotificationStandIn standIn;
  ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.Notifications")));
  ASSERT_TRUE(server.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &standIn));
  DesktopNotifier notifier(client);
  notifier.notify(QStringLiteral("Modo juego activado"), QStringLiteral("Disfruta de <Rock & Roll>."));
  ASSERT_TRUE(waitUntil([&] { return !standIn.calls.isEmpty(); }));
  EXPECT_EQ(standIn.calls, QStringList{"Sorvel|Modo juego activado|Disfruta de &lt;Rock &amp; Roll&gt;."});
}

}  // namespace
}  // namespace sorvel::kit
