// One copy per user data: the identity of the user data, and the desktop's
// instance on a bus of the test's own and by its lock in a runtime folder of
// the test's own. The copy that holds the user data lives on the main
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

// The two ways the desktop tells copies apart: its session bus, and without
// one a lock in the user's runtime folder.
enum class Means { bus, lock };

class Instances : public ::testing::TestWithParam<Means> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime.isValid());
    if (GetParam() == Means::bus && !bus.ok()) GTEST_SKIP() << "no dbus-daemon";
  }

  // An instance for `identity`, on a connection of its own to the bus, or on
  // the runtime folder without a bus.
  std::unique_ptr<LinuxAppInstance> make(const QString& identity, int answerMs = 10000) {
    LinuxAppInstance::Options options;
    options.identity = identity;
    options.runtimeFolder = runtime.path();
    options.answerMs = answerMs;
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
    options.runtimeFolder = runtime.path();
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

// A name on the bus owned by something that is not a copy (it serves no
// `Activate`): the start does not run on the data it may be using.
TEST(AppInstance, ANameOnTheBusThatAnswersNothingEndsTheStart) {
  testing::PrivateBus bus;
  if (!bus.ok()) GTEST_SKIP() << "no dbus-daemon";
  const QString identity = QStringLiteral("0123456789abcdef0123456789abcdef");
  QDBusConnection squatter = bus.connect(QStringLiteral("squatter"));
  ASSERT_TRUE(squatter.registerService(LinuxAppInstance::busName(identity)));
  LinuxAppInstance::Options options;
  options.identity = identity;
  options.bus = bus.connect(QStringLiteral("start"));
  options.runtimeFolder = QString();
  LinuxAppInstance start(options);
  EXPECT_EQ(start.claim({}), Claim::unanswered);
}

}  // namespace
}  // namespace sorvel::kit
