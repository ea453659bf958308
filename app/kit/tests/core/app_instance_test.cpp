// One copy per user data: the identity of the user data, and the desktop's
// instance, its lock in a runtime folder of the test's own, with a bus of
// the test's own and without one. The copy that holds the user data lives on the main
// thread, whose event loop answers; a later start claims from a thread of
// its own, as its process would.
#include "kit/core/app_instance.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>
#include <cstring>

#include "kit/core/linux/linux_app_instance.h"
#include "kit/core/linux/x11_startup.h"
#include "private_bus.h"
#include "test_env.h"

namespace sorvel::kit {
namespace {

using Claim = AppInstance::Claim;

TEST(AppInstance, TheIdentityIsTheStoreAndTheSettingsAsTheFileSystemResolvesThem) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QDir root(dir.path());
  ASSERT_TRUE(root.mkpath(QStringLiteral("data/Sorvel")));
  ASSERT_TRUE(root.mkpath(QStringLiteral("config/Sorvel")));
  ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("data")), root.filePath(QStringLiteral("linked"))));
  const QString store = root.filePath(QStringLiteral("data/Sorvel/Sorvel.store"));
  const QString settings = root.filePath(QStringLiteral("config/Sorvel/settings.json"));
  const QString mine = AppInstance::identity(store, settings);
  EXPECT_EQ(mine.size(), 32);
  EXPECT_FALSE(mine.contains(QRegularExpression(QStringLiteral("[^0-9a-f]"))));
  const struct {
    const char* name;
    QString store;
    QString settings;
    bool same;
  } cases[] = {
      {"the same files", store, settings, true},
      {"the store through a link", root.filePath(QStringLiteral("linked/Sorvel/Sorvel.store")), settings, true},
      {"the store through \"..\"", root.filePath(QStringLiteral("config/../data/Sorvel/Sorvel.store")), settings, true},
      {"another store", root.filePath(QStringLiteral("data/Sorvel/other.store")), settings, false},
      {"other settings", store, root.filePath(QStringLiteral("data/Sorvel/settings.json")), false},
      {"the two swapped", settings, store, false},
  };
  for (const auto& c : cases) EXPECT_EQ(AppInstance::identity(c.store, c.settings) == mine, c.same) << c.name;
}

TEST(AppInstance, AStartsTimeIsTheLastTimeItsIdNames) {
  const struct {
    const char* id;
    std::uint32_t time;
  } cases[] = {
      {"openbox-1234-host-xterm-0_TIME5512345", 5512345},
      {"launcher_TIME12_TIME34", 34},
      {"no time here", 0},
      {"", 0},
      {"too late_TIME4294967296", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(X11Startup::timeOf(QString::fromUtf8(c.id)), c.time) << c.id;
}

// A start with a session bus and one without: the lock decides alike, and
// the request goes over the bus or the socket.
enum class Means { bus, lock };

class Instances : public ::testing::TestWithParam<Means> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime.isValid());
    if (GetParam() == Means::bus && !bus.ok()) GTEST_SKIP() << "no dbus-daemon";
  }

  // An instance for `identity`, on a connection of its own to the bus, or on
  // the runtime folder without a bus.
  std::unique_ptr<LinuxAppInstance> make(const QString& identity, int answerMs = 10000, int endingMs = 20000) {
    LinuxAppInstance::Options options;
    options.identity = identity;
    options.lockFolder = runtime.path();
    options.answerMs = answerMs;
    options.endingMs = endingMs;
    options.bus = GetParam() == Means::bus ? bus.connect(QStringLiteral("copy-%1").arg(++copies))
                                           : QDBusConnection(QStringLiteral("none"));
    return std::make_unique<LinuxAppInstance>(options);
  }

  // `instance`'s claim made on a thread of its own, as another process's
  // would be, while this thread's event loop runs.
  static Claim claimElsewhere(LinuxAppInstance& instance, const LaunchToken& token = {}) {
    auto claimed = QtConcurrent::run([&] { return instance.claim(token); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return claimed.isFinished(); }, 20000));
    return claimed.result();
  }

  QTemporaryDir runtime;
  testing::PrivateBus bus;
  int copies = 0;
  const QString identity = QStringLiteral("0123456789abcdef0123456789abcdef");
};

TEST_P(Instances, ALaterStartHandsItsRequestToTheCopyThatHoldsTheData) {
  auto first = make(identity);
  ASSERT_EQ(first->claim({}), Claim::held);
  int shown = 0;
  QStringList tokensWhileShowing;
  first->onRequest([] { return quintptr(0); }, [&] {
    ++shown;
    tokensWhileShowing << qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
  });

  auto second = make(identity);
  EXPECT_EQ(claimElsewhere(*second, {QStringLiteral("start_TIME42"), QStringLiteral("wayland-token")}),
            Claim::handedOver);
  EXPECT_EQ(shown, 1);
  // The toolkit had the start's token while it showed the window, and nothing
  // this process starts afterwards inherits it.
  EXPECT_EQ(tokensWhileShowing, QStringList{QStringLiteral("wayland-token")});
  EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));

  // Another user's data runs beside it.
  auto other = make(QStringLiteral("fedcba9876543210fedcba9876543210"));
  EXPECT_EQ(other->claim({}), Claim::held);
  EXPECT_EQ(shown, 1);

  // Once the first gives it up, the next start holds the data.
  first->release();
  auto third = make(identity);
  EXPECT_EQ(third->claim({}), Claim::held);
  EXPECT_EQ(shown, 1);
}

TEST_P(Instances, ACopyThatHoldsTheDataAndDoesNotAnswerEndsTheStart) {
  // A copy busy for good: it holds the data, and its event loop never runs
  // while the start waits.
  auto first = make(identity);
  ASSERT_EQ(first->claim({}), Claim::held);
  bool shown = false;
  first->onRequest({}, [&] { shown = true; });
  auto second = make(identity, 300);
  EXPECT_EQ(second->claim({}), Claim::unanswered);
  EXPECT_FALSE(shown);
}

// The quit may wait minutes for a job that cannot stop half-way and then
// records it: the copy holds the data until its process ends, a start
// meanwhile waits without showing the window that is going, then runs; one
// still waiting when its wait runs out ends.
TEST_P(Instances, AStartWhileTheCopyQuitsWaitsForItsEnd) {
  const struct {
    const char* name;
    int endingMs;
    Claim claimed;
  } cases[] = {
      {"the copy ends in time", 20000, Claim::held},
      {"the copy is still there when the wait runs out", 300, Claim::unanswered},
  };
  for (const auto& c : cases) {
    auto first = make(identity);
    ASSERT_EQ(first->claim({}), Claim::held) << c.name;
    int shown = 0;
    first->onRequest({}, [&] { ++shown; });
    first->quitting();
    auto second = make(identity, 10000, c.endingMs);
    auto claimed = QtConcurrent::run([&] {
      const Claim claim = second->claim({});
      second->release();  // on the thread that listens
      return claim;
    });
    if (c.claimed == Claim::held) {
      // Told it ends, the start waits, whatever the copy's event loop does.
      QTest::qWait(300);
      EXPECT_FALSE(claimed.isFinished()) << c.name;
      first->release();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return claimed.isFinished(); }, 20000)) << c.name;
    EXPECT_EQ(claimed.result(), c.claimed) << c.name;
    EXPECT_EQ(shown, 0) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Means, Instances, ::testing::Values(Means::bus, Means::lock),
                         [](const auto& info) { return info.param == Means::bus ? "OnTheBus" : "ByTheLock"; });

// A copy that crashed left its lock file and its socket behind: they hold
// nothing, and the next start runs and listens in their place.
TEST(AppInstance, WhatACrashedCopyLeftHoldsNothing) {
  QTemporaryDir runtime;
  ASSERT_TRUE(runtime.isValid());
  const QString identity = QStringLiteral("0123456789abcdef0123456789abcdef");
  const QString lock = LinuxAppInstance::lockPath(runtime.path(), identity);
  // The crashed copy: a process that locked the file, killed while holding it.
  QProcess crashed;
  crashed.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("exec 9>\"$0\" && flock 9 && exec sleep 600"), lock});
  ASSERT_TRUE(crashed.waitForStarted());
  const auto lockedElsewhere = [&] {
    const int fd = ::open(QFile::encodeName(lock).constData(), O_RDONLY | O_CLOEXEC);
    const bool locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (fd >= 0) ::close(fd);
    return locked;
  };
  ASSERT_TRUE(QTest::qWaitFor(lockedElsewhere, 5000));
  // Its socket, no longer listened to.
  const QByteArray socketPath = QFile::encodeName(LinuxAppInstance::socketPath(runtime.path(), identity));
  const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un where{};
  where.sun_family = AF_UNIX;
  std::memcpy(where.sun_path, socketPath.constData(), static_cast<std::size_t>(socketPath.size()));
  ASSERT_EQ(::bind(stale, reinterpret_cast<const sockaddr*>(&where), sizeof where), 0);
  ::close(stale);

  auto make = [&](int answerMs) {
    LinuxAppInstance::Options options;
    options.identity = identity;
    options.lockFolder = runtime.path();
    options.bus = QDBusConnection(QStringLiteral("none"));
    options.answerMs = answerMs;
    return std::make_unique<LinuxAppInstance>(options);
  };
  // While the process lives its lock holds.
  EXPECT_EQ(make(300)->claim({}), Claim::unanswered);
  crashed.kill();
  ASSERT_TRUE(crashed.waitForFinished());
  ASSERT_TRUE(QFile::exists(lock));

  auto first = make(10000);
  ASSERT_EQ(first->claim({}), Claim::held);
  int shown = 0;
  first->onRequest({}, [&] { ++shown; });
  auto second = make(10000);
  auto claimed = QtConcurrent::run([&] { return second->claim({}); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return claimed.isFinished(); }, 20000));
  EXPECT_EQ(claimed.result(), Claim::handedOver);
  EXPECT_EQ(shown, 1);
}

// One rule holds the data whether a start sees a session bus or not: the
// lock. A copy with a bus and a start without it (or the other way round)
// are one copy, and the request reaches it.
TEST(AppInstance, OneCopyWithABusAndOneWithout) {
  testing::PrivateBus bus;
  if (!bus.ok()) GTEST_SKIP() << "no dbus-daemon";
  QTemporaryDir runtime;
  ASSERT_TRUE(runtime.isValid());
  const QString identity = QStringLiteral("0123456789abcdef0123456789abcdef");
  int connections = 0;
  auto make = [&](bool onBus) {
    LinuxAppInstance::Options options;
    options.identity = identity;
    options.lockFolder = runtime.path();
    options.bus =
        onBus ? bus.connect(QStringLiteral("copy-%1").arg(++connections)) : QDBusConnection(QStringLiteral("none"));
    return std::make_unique<LinuxAppInstance>(options);
  };
  const struct {
    const char* name;
    bool firstOnBus;
  } cases[] = {{"the copy with a bus", true}, {"the copy without one", false}};
  for (const auto& c : cases) {
    auto first = make(c.firstOnBus);
    ASSERT_EQ(first->claim({}), Claim::held) << c.name;
    int shown = 0;
    first->onRequest({}, [&] { ++shown; });
    auto second = make(!c.firstOnBus);
    auto claimed = QtConcurrent::run([&] { return second->claim({}); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return claimed.isFinished(); }, 20000)) << c.name;
    EXPECT_EQ(claimed.result(), Claim::handedOver) << c.name;
    EXPECT_EQ(shown, 1) << c.name;
  }
}

// A name on the bus owned by something that is not a copy (it serves no
// `Activate`): the lock still decides, and the request reaches the copy
// that holds it through the socket.
TEST(AppInstance, ANameOnTheBusThatServesNothingKeepsNothing) {
  testing::PrivateBus bus;
  if (!bus.ok()) GTEST_SKIP() << "no dbus-daemon";
  QTemporaryDir runtime;
  ASSERT_TRUE(runtime.isValid());
  const QString identity = QStringLiteral("0123456789abcdef0123456789abcdef");
  QDBusConnection squatter = bus.connect(QStringLiteral("squatter"));
  ASSERT_TRUE(squatter.registerService(LinuxAppInstance::busName(identity)));
  auto make = [&](const QString& connection) {
    LinuxAppInstance::Options options;
    options.identity = identity;
    options.bus = bus.connect(connection);
    options.lockFolder = runtime.path();
    return std::make_unique<LinuxAppInstance>(options);
  };
  auto first = make(QStringLiteral("first"));
  ASSERT_EQ(first->claim({}), Claim::held);
  int shown = 0;
  first->onRequest({}, [&] { ++shown; });
  auto second = make(QStringLiteral("second"));
  auto claimed = QtConcurrent::run([&] { return second->claim({}); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return claimed.isFinished(); }, 20000));
  EXPECT_EQ(claimed.result(), Claim::handedOver);
  EXPECT_EQ(shown, 1);
}

// A lock folder whose socket's path is too long for a socket's address: the
// lock holds there as anywhere, and the request still goes through.
TEST(AppInstance, ALockFolderWithALongPathHoldsAndHandsOver) {
  QTemporaryDir runtime;
  ASSERT_TRUE(runtime.isValid());
  const QString folder = runtime.filePath(QString(120, QLatin1Char('f')));
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString identity = QStringLiteral("0123456789abcdef0123456789abcdef");
  ASSERT_GT(QFile::encodeName(LinuxAppInstance::socketPath(folder, identity)).size(),
            static_cast<qsizetype>(sizeof(sockaddr_un::sun_path)));
  auto make = [&] {
    LinuxAppInstance::Options options;
    options.identity = identity;
    options.bus = QDBusConnection(QStringLiteral("none"));
    options.lockFolder = folder;
    return std::make_unique<LinuxAppInstance>(options);
  };
  auto first = make();
  ASSERT_EQ(first->claim({}), Claim::held);
  int shown = 0;
  first->onRequest({}, [&] { ++shown; });
  auto second = make();
  auto claimed = QtConcurrent::run([&] { return second->claim({}); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return claimed.isFinished(); }, 20000));
  EXPECT_EQ(claimed.result(), Claim::handedOver);
  EXPECT_EQ(shown, 1);
}

// The lock lies where nobody else may put a file of theirs in its place.
TEST(AppInstance, TheLockFolderIsOneOnlyTheUserWritesIn) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const testing::EnvVar config("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
  const struct {
    const char* name;
    QFile::Permissions permissions;
    bool taken;
  } cases[] = {
      {"private", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner, true},
      {"others may write in it",
       QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::WriteOther | QFile::ExeOther, false},
      {"its group may write in it",
       QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::WriteGroup | QFile::ExeGroup, false},
  };
  for (const auto& c : cases) {
    const QString runtime = dir.filePath(QString::fromLatin1(c.name));
    ASSERT_TRUE(QDir().mkpath(runtime));
    ASSERT_TRUE(QFile::setPermissions(runtime, c.permissions));
    const testing::EnvVar variable("XDG_RUNTIME_DIR", runtime.toUtf8());
    const QString folder = LinuxAppInstance::defaultLockFolder();
    EXPECT_EQ(folder == runtime, c.taken) << c.name;
    // Passed over, another of the user's own takes its place.
    const QFileInfo info(folder);
    EXPECT_TRUE(info.isDir() && info.ownerId() == ::getuid()) << c.name << ": " << folder.toStdString();
    EXPECT_FALSE(info.permissions() & (QFile::WriteGroup | QFile::WriteOther)) << c.name;
  }
}

}  // namespace
}  // namespace sorvel::kit
