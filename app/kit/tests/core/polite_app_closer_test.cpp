#include "kit/core/linux/polite_app_closer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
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
    return {};
  }
  std::optional<std::set<std::int32_t>> windowOwners() override { return owners; }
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

// An application that exports its actions on the bus.
class FakeApplication : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
 public:
  QStringList activated;

 public slots:
  void ActivateAction(const QString& name, const QVariantList&, const QVariantMap&) { activated << name; }
};

TEST(PoliteAppCloser, AsksAnApplicationOnTheBusForItsQuitAction) {
  testing::PrivateBus bus;
  if (!bus.ok()) GTEST_SKIP() << "no dbus-daemon";
  // The application is this test process: its pid owns the name.
  QDBusConnection app = bus.connect(QStringLiteral("closer-app"));
  FakeApplication fake;
  ASSERT_TRUE(app.registerObject(QStringLiteral("/org/example/Notas"), &fake, QDBusConnection::ExportAllSlots));
  ASSERT_TRUE(app.registerService(QStringLiteral("org.example.Notas")));

  LinuxQuitPlatform::Options options;
  options.bus = bus.connect(QStringLiteral("closer"));
  options.windows = false;
  LinuxQuitPlatform platform(options);
  // Another process's pid asks nothing of it.
  auto other = QtConcurrent::run([&] { platform.quitOverBus({1}); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return other.isFinished(); }, 5000));
  EXPECT_TRUE(fake.activated.isEmpty());
  const auto self = static_cast<std::int32_t>(QCoreApplication::applicationPid());
  auto asked = QtConcurrent::run([&] { platform.quitOverBus({self}); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return asked.isFinished(); }, 5000));
  EXPECT_EQ(fake.activated, QStringList{QStringLiteral("quit")});
}

TEST(PoliteAppCloser, BusPathsFollowTheApplicationsName) {
  EXPECT_EQ(LinuxQuitPlatform::objectPath("org.gnome.TextEditor"), QStringLiteral("/org/gnome/TextEditor"));
  EXPECT_EQ(LinuxQuitPlatform::objectPath("org.example.my-app"), QStringLiteral("/org/example/my_app"));
}

}  // namespace
}  // namespace sorvel::kit

#include "polite_app_closer_test.moc"
