#include "kit/core/linux/polite_app_closer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusSignature>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <map>
#include <optional>
#include <set>

#include "private_bus.h"

namespace sorvel::kit {
namespace {

TEST(PoliteAppCloser, MatchesByNameOrExecutableOneAppWithItsHelpers) {
  const std::vector<OwnProcess> processes = {
      {10, 1, "firefox", "firefox-esr"},
      {11, 10, "firefox", "firefox-esr"},   // a helper: its parent matches too
      {12, 11, "Web Content", "firefox-esr"},  // matched by its executable, under a helper
      {20, 1, "firefox", "firefox-esr"},   // a second instance
      {30, 1, "bash", "bash"},
      {31, 30, "Gimp-2.10", "gimp-2.10"},
  };
  const auto pidsOf = [&](const QString& name) {
    std::vector<std::vector<std::int32_t>> out;
    for (const RunningApp& app : PoliteAppCloser::matching(processes, name)) out.push_back(app.pids);
    return out;
  };
  EXPECT_EQ(pidsOf("Firefox"), (std::vector<std::vector<std::int32_t>>{{10, 11}, {20}}));
  EXPECT_EQ(pidsOf("FIREFOX-ESR"), (std::vector<std::vector<std::int32_t>>{{10, 11, 12}, {20}}));
  EXPECT_EQ(pidsOf("gimp-2.10"), (std::vector<std::vector<std::int32_t>>{{31}}));
  // Whole names only: no prefix, no substring.
  EXPECT_TRUE(pidsOf("fire").empty());
  EXPECT_TRUE(pidsOf("").empty());
  EXPECT_EQ(PoliteAppCloser::matching(processes, "bash").front().name, QStringLiteral("bash"));
}

// Processes that end after a number of checks (never with -1).
class FakePlatform : public QuitPlatform {
 public:
  struct Proc {
    int checksToQuit = -1;
    int checks = 0;
    bool terminated = false;
  };
  std::map<std::int32_t, Proc> procs;
  std::set<std::int32_t> windowless;  // no window to ask
  std::optional<std::set<std::int32_t>> owners;  // with a window; none: cannot tell
  std::set<std::int32_t> quitters;  // with a quit action on the bus
  std::vector<std::vector<std::int32_t>> windowsAsked, busAsked;
  int reads = 0;  // of the processes

  class Watch : public ProcessWatch {
   public:
    explicit Watch(Proc& p) : p_(p) {}
    bool running() const override {
      ++p_.checks;
      return p_.checksToQuit < 0 || p_.checks < p_.checksToQuit;
    }
    void terminate() override { p_.terminated = true; }

   private:
    Proc& p_;
  };

  std::vector<OwnProcess> ownProcesses() override {
    ++reads;
    std::vector<OwnProcess> out;
    for (const auto& [pid, p] : procs) out.push_back({pid, 1, QStringLiteral("editor"), QStringLiteral("editor")});
    return out;
  }
  std::unique_ptr<ProcessWatch> watch(std::int32_t pid) override {
    const auto at = procs.find(pid);
    return at == procs.end() ? nullptr : std::make_unique<Watch>(at->second);
  }
  // A window for each process but the windowless; no quit action on the bus.
  std::vector<std::int32_t> closeWindows(const std::vector<std::int32_t>& pids) override {
    windowsAsked.push_back(pids);
    std::vector<std::int32_t> reached;
    for (const std::int32_t pid : pids)
      if (!windowless.contains(pid)) reached.push_back(pid);
    return reached;
  }
  std::vector<std::int32_t> quitOverBus(const std::vector<std::int32_t>& pids) override {
    busAsked.push_back(pids);
    std::vector<std::int32_t> reached;
    for (const std::int32_t pid : pids)
      if (quitters.contains(pid)) reached.push_back(pid);
    return reached;
  }
  std::optional<std::set<std::int32_t>> windowOwners() override { return owners; }
  std::set<std::int32_t> busQuitters() override { return quitters; }
};

// Several names are looked for in one reading of the processes; the request
// for each reaches it where one of its processes has a window (every one
// that runs where the desktop cannot tell), and one of a name nothing has
// is reached by nothing.
TEST(PoliteAppCloser, EachNameFromOneLookReachedWhereAWindowIs) {
  auto platform = std::make_shared<FakePlatform>();
  platform->procs[40];
  platform->procs[41];
  PoliteAppCloser closer(platform, {5, 20, false});
  const auto found = closer.findEach({QStringLiteral("Editor"), QStringLiteral("nadie"), QStringLiteral("editor")});
  EXPECT_EQ(platform->reads, 1);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0], closer.find(QStringLiteral("editor")));
  EXPECT_EQ(found[0].size(), 2u);
  EXPECT_TRUE(found[1].empty());
  EXPECT_EQ(found[2], found[0]);
  struct Case {
    std::optional<std::set<std::int32_t>> owners;
    std::vector<bool> reached;
  } cases[] = {
      {std::set<std::int32_t>{41}, {true, false, true}},
      {std::set<std::int32_t>{}, {false, false, false}},
      {std::nullopt, {true, false, true}},
  };
  for (const Case& c : cases) {
    platform->owners = c.owners;
    EXPECT_EQ(closer.reachesAny(found), c.reached);
  }
}

TEST(PoliteAppCloser, AsksPolitelyAndCallsBackOnceItHasGone) {
  auto platform = std::make_shared<FakePlatform>();
  platform->procs[40].checksToQuit = 3;
  PoliteAppCloser closer(platform, {5, 20, false});
  int calls = 0;
  closer.quitNamed(QStringLiteral("Editor"), [&] { ++calls; });
  EXPECT_EQ(calls, 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 2000));
  QTest::qWait(30);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(platform->procs[40].checks, 3);
  EXPECT_FALSE(platform->procs[40].terminated);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !platform->busAsked.empty(); }, 2000));
  EXPECT_EQ(platform->windowsAsked, (std::vector<std::vector<std::int32_t>>{{40}}));
  EXPECT_EQ(platform->busAsked, (std::vector<std::vector<std::int32_t>>{{40}}));
}

TEST(PoliteAppCloser, AStubbornAppIsWaitedForTwentyChecksAndNeverForced) {
  auto platform = std::make_shared<FakePlatform>();
  platform->procs[50].checksToQuit = -1;
  PoliteAppCloser closer(platform, {5, 20, false});
  int calls = 0;
  closer.quitNamed(QStringLiteral("editor"), [&] { ++calls; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 3000));
  QTest::qWait(30);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(platform->procs[50].checks, 20);
  EXPECT_FALSE(platform->procs[50].terminated);
}

// Applications without a window (and without a quit action) were asked
// nothing: the closer answers without waiting for them. One the requests
// reached is waited for with all the others.
TEST(PoliteAppCloser, AppsTheRequestsDidNotReachAreNotWaitedFor) {
  auto platform = std::make_shared<FakePlatform>();
  platform->procs[40].checksToQuit = 3;
  platform->procs[60].checksToQuit = -1;
  platform->procs[61].checksToQuit = -1;
  platform->windowless = {60, 61};
  PoliteAppCloser closer(platform, {5, 20, false});
  int calls = 0;
  closer.quit({{QStringLiteral("Sync"), {}, {60}}, {QStringLiteral("Tray"), {}, {61}}}, [&] { ++calls; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 2000));
  EXPECT_EQ(platform->procs[60].checks, 0);
  EXPECT_EQ(platform->procs[61].checks, 0);

  closer.quit({{QStringLiteral("Editor"), {}, {40}}, {QStringLiteral("Sync"), {}, {60}}}, [&] { ++calls; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 1; }, 2000));
  EXPECT_GT(platform->procs[60].checks, 0);
  EXPECT_FALSE(platform->procs[60].terminated);
}

// What the closer says it reaches is what its request reaches: a window to
// close or a quit action on the bus. An application with only the quit
// action is offered and waited for; one with neither is neither.
TEST(PoliteAppCloser, WhatItReachesIsWhatItsRequestReachesWindowOrQuitAction) {
  auto platform = std::make_shared<FakePlatform>();
  platform->procs[60].checksToQuit = 3;  // a tray application with its quit action
  platform->procs[61].checksToQuit = -1;
  platform->windowless = {60, 61};
  platform->owners = std::set<std::int32_t>{40};
  platform->quitters = {60};
  PoliteAppCloser closer(platform, {5, 20, false});
  const RunningApp tray{QStringLiteral("Tray"), {}, {60}}, sync{QStringLiteral("Sync"), {}, {61}};
  EXPECT_EQ(closer.reachable({tray, sync}), (std::vector<bool>{true, false}));
  for (const RunningApp& app : {tray, sync}) {
    SCOPED_TRACE(app.name.toStdString());
    const bool reached = closer.reachable({app}).front();
    int calls = 0;
    closer.quit({app}, [&] { ++calls; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 2000));
    // Waited for exactly when reached.
    EXPECT_EQ(platform->procs[app.pids.front()].checks > 0, reached);
  }
}

TEST(PoliteAppCloser, NoMatchStillAnswersButOnlyAfterTheCall) {
  auto platform = std::make_shared<FakePlatform>();
  PoliteAppCloser closer(platform, {5, 20, false});
  int calls = 0;
  closer.quitNamed(QStringLiteral("nadie"), [&] { ++calls; });
  EXPECT_EQ(calls, 0);
  QCoreApplication::processEvents();
  ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 1000));
  EXPECT_TRUE(platform->windowsAsked.empty());
  EXPECT_TRUE(platform->busAsked.empty());
}

// A process of the test's own under a name no other process has.
class NamedChild {
 public:
  NamedChild() {
    name_ = QStringLiteral("sorvelnap%1").arg(QCoreApplication::applicationPid());
    const QString path = dir_.filePath(name_);
    QFile::copy(QStringLiteral("/bin/sleep"), path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
    process_.start(path, {QStringLiteral("30")});
    process_.waitForStarted(5000);
  }
  ~NamedChild() {
    process_.kill();
    process_.waitForFinished(5000);
  }
  const QString& name() const { return name_; }
  QProcess& process() { return process_; }

 private:
  QTemporaryDir dir_;
  QString name_;
  QProcess process_;
};

TEST(PoliteAppCloser, FindsAChildOfTheTestAndForcesOnlyWhenAsked) {
  NamedChild child;
  ASSERT_EQ(child.process().state(), QProcess::Running);
  LinuxQuitPlatform::Options options;
  options.bus = QDBusConnection(QStringLiteral("none"));
  options.windows = false;
  auto platform = std::make_shared<LinuxQuitPlatform>(options);

  PoliteAppCloser polite(platform, {10, 3, false});
  const auto found = polite.find(child.name().toUpper());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].pids, std::vector<std::int32_t>{static_cast<std::int32_t>(child.process().processId())});
  bool done = false;
  polite.quit(found, [&] { done = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 2000));
  // Nothing asked it to end that it could hear: it still runs.
  EXPECT_EQ(child.process().state(), QProcess::Running);

  PoliteAppCloser forcing(platform, {10, 100, true});
  done = false;
  QElapsedTimer clock;
  clock.start();
  forcing.quit(found, [&] { done = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 3000));
  EXPECT_LT(clock.elapsed(), 900);
  EXPECT_TRUE(QTest::qWaitFor([&] { return child.process().state() == QProcess::NotRunning; }, 2000));
  EXPECT_EQ(child.process().exitStatus(), QProcess::CrashExit);
}

// An application on the bus: its org.freedesktop.Application actions and,
// as a GApplication exports them, their descriptions (org.gtk.Actions):
// with a quit action enabled, disabled, or none at all.
class FakeApplication : public QDBusVirtualObject {
 public:
  enum class Quit { enabled, disabled, none };
  explicit FakeApplication(Quit quit) : quit_(quit) {}
  QStringList activated;
  int described = 0;  // Describe calls heard
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.interface() == QLatin1String("org.gtk.Actions") && message.member() == QLatin1String("Describe")) {
      ++described;
      if (quit_ == Quit::none || message.arguments().value(0).toString() != QLatin1String("quit"))
        connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"), "no such action"));
      else
        // (enabled, parameter type, state), as GTK answers; GTK names no
        // parameter type with an empty signature, which QtDBus sends not.
        connection.send(message.createReply({quit_ == Quit::enabled, QVariant::fromValue(QDBusSignature("s")),
                                             QVariant::fromValue(QVariantList{})}));
      return true;
    }
    if (message.interface() == QLatin1String("org.freedesktop.Application") &&
        message.member() == QLatin1String("ActivateAction")) {
      activated << message.arguments().value(0).toString();
      connection.send(message.createReply());
      return true;
    }
    return false;
  }

 private:
  Quit quit_;
};

// Only the application that offers an enabled quit action is asked for it,
// and the same ones are what the closer says it reaches, followed as names
// come and go on the bus.
TEST(PoliteAppCloser, AsksAnApplicationOnTheBusForItsQuitActionWhereItOffersOne) {
  testing::PrivateBus bus;
  if (!bus.ok()) GTEST_SKIP() << "no dbus-daemon";
  // The applications are this test process: its pid owns their names.
  struct Served {
    QString name;
    FakeApplication::Quit quit;
    std::unique_ptr<FakeApplication> object;
    QDBusConnection connection{QString()};
  };
  std::vector<Served> served;
  for (const auto& [name, quit] : {std::pair{"org.example.Notas", FakeApplication::Quit::enabled},
                                   std::pair{"org.example.Visor", FakeApplication::Quit::none},
                                   std::pair{"org.example.Apagada", FakeApplication::Quit::disabled}}) {
    Served s{QString::fromUtf8(name), quit, std::make_unique<FakeApplication>(quit),
             bus.connect(QStringLiteral("app-") + QString::fromUtf8(name))};
    ASSERT_TRUE(s.connection.registerVirtualObject(QuitReach::objectPath(s.name), s.object.get()));
    ASSERT_TRUE(s.connection.registerService(s.name));
    served.push_back(std::move(s));
  }
  const auto self = static_cast<std::int32_t>(QCoreApplication::applicationPid());
  const QDBusConnection closing = bus.connect(QStringLiteral("closer"));
  // Asked off the main thread, as the closer asks, while this one serves.
  const auto offThread = [](auto work) {
    auto done = QtConcurrent::run(work);
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.isFinished(); }, 5000));
    return done.result();
  };
  EXPECT_EQ(offThread([&] { return QuitReach::quitters(closing); }),
            (std::vector<std::pair<QString, std::int32_t>>{{QStringLiteral("org.example.Notas"), self}}));

  LinuxQuitPlatform::Options options;
  options.bus = closing;
  options.windows = false;
  auto platform = std::make_shared<LinuxQuitPlatform>(options);
  EXPECT_EQ(offThread([&] { return platform->busQuitters(); }), std::set<std::int32_t>{self});
  // Another process's pid asks nothing.
  offThread([&] { return platform->quitOverBus({1}); });
  EXPECT_EQ(offThread([&] { return platform->quitOverBus({self}); }), std::vector<std::int32_t>{self});
  for (const Served& s : served)
    EXPECT_EQ(s.object->activated, s.quit == FakeApplication::Quit::enabled ? QStringList{"quit"} : QStringList{})
        << s.name.toStdString();

  // Gone from the bus, and back.
  served[0].connection.unregisterService(served[0].name);
  EXPECT_TRUE(QTest::qWaitFor([&] { return platform->busQuitters().empty(); }, 5000));
  served[0].connection.registerService(served[0].name);
  EXPECT_TRUE(QTest::qWaitFor([&] { return platform->busQuitters() == std::set<std::int32_t>{self}; }, 5000));
  platform.reset();  // stops following before the bus goes
}

// This application's own name, held on the connection that asks, offers its
// quit action too (a second start asks the first to show itself through
// it). It is never asked: a call to it would be served by the main thread,
// the one waiting for the answers when game mode's tab first lists what it
// may close, which froze the window until the wait ran out (6 s).
TEST(PoliteAppCloser, TheAskingConnectionsOwnNamesAreNeverAsked) {
  testing::PrivateBus bus;
  if (!bus.ok()) GTEST_SKIP() << "no dbus-daemon";
  QDBusConnection own = bus.connect(QStringLiteral("own"));
  FakeApplication self(FakeApplication::Quit::enabled);
  const QString name = QStringLiteral("org.example.Sorvel");
  ASSERT_TRUE(own.registerVirtualObject(QuitReach::objectPath(name), &self));
  ASSERT_TRUE(own.registerService(name));
  auto listed = QtConcurrent::run([&] { return QuitReach::quitters(own); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return listed.isFinished(); }, 5000));
  EXPECT_TRUE(listed.result().empty());

  LinuxQuitPlatform::Options options;
  options.bus = own;
  options.windows = false;
  auto platform = std::make_shared<LinuxQuitPlatform>(options);
  EXPECT_TRUE(platform->busQuitters().empty());  // on the main thread, as game mode's tab asks
  // A name it takes later is not asked either.
  const QString later = QStringLiteral("org.example.Sorvel.Otra");
  ASSERT_TRUE(own.registerVirtualObject(QuitReach::objectPath(later), &self));
  ASSERT_TRUE(own.registerService(later));
  QTest::qWait(300);
  EXPECT_TRUE(platform->busQuitters().empty());
  EXPECT_EQ(self.described, 0);
  platform.reset();  // stops following before the bus goes
  own.unregisterService(later);
  own.unregisterService(name);
  own.unregisterObject(QuitReach::objectPath(later));
  own.unregisterObject(QuitReach::objectPath(name));
}

TEST(PoliteAppCloser, BusPathsFollowTheApplicationsName) {
  EXPECT_EQ(QuitReach::objectPath("org.gnome.TextEditor"), QStringLiteral("/org/gnome/TextEditor"));
  EXPECT_EQ(QuitReach::objectPath("org.example.my-app"), QStringLiteral("/org/example/my_app"));
}

}  // namespace
}  // namespace sorvel::kit

