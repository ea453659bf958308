// One copy per history store: where a store's lock lies, and the desktop's
// instance, its lock beside a store of the test's own. The copy that holds
// the store lives on the main thread, whose event loop answers; a later
// start claims from a thread of its own, as its process would.
#include "kit/core/app_instance.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>

#include "kit/core/linux/linux_app_instance.h"
#include "kit/core/linux/x11_startup.h"
#include "kit/core/quitting.h"

namespace sorvel::kit {
namespace {

using Claim = AppInstance::Claim;

TEST(AppInstance, AStoresLockLiesBesideItAsTheFileSystemResolvesIt) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QDir root(dir.path());
  ASSERT_TRUE(root.mkpath(QStringLiteral("data/Sorvel")));
  ASSERT_TRUE(root.mkpath(QStringLiteral("config")));
  ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("data")), root.filePath(QStringLiteral("linked"))));
  const QString store = root.filePath(QStringLiteral("data/Sorvel/Sorvel.store"));
  const QString mine = AppInstance::lockPath(store);
  EXPECT_EQ(mine, QDir(dir.path()).canonicalPath() + QStringLiteral("/data/Sorvel/Sorvel.store.lock"));
  const struct {
    const char* name;
    QString store;
    bool same;
  } cases[] = {
      {"the same file", store, true},
      {"the store through a link", root.filePath(QStringLiteral("linked/Sorvel/Sorvel.store")), true},
      {"the store through \"..\"", root.filePath(QStringLiteral("config/../data/Sorvel/Sorvel.store")), true},
      {"another store in its folder", root.filePath(QStringLiteral("data/Sorvel/other.store")), false},
      {"a store of that name elsewhere", root.filePath(QStringLiteral("config/Sorvel.store")), false},
  };
  for (const auto& c : cases) EXPECT_EQ(AppInstance::lockPath(c.store) == mine, c.same) << c.name;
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

class Instances : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }

  // An instance on the store's lock.
  std::unique_ptr<LinuxAppInstance> make(int answerMs = 10000, int endingMs = 20000) const {
    LinuxAppInstance::Options options;
    options.lock = lock;
    options.answerMs = answerMs;
    options.endingMs = endingMs;
    return std::make_unique<LinuxAppInstance>(options);
  }

  // `instance`'s claim made on a thread of its own, as another process's
  // would be, while this thread's event loop runs.
  static Claim claimElsewhere(LinuxAppInstance& instance, const LaunchToken& token = {}) {
    auto claimed = QtConcurrent::run([&] { return instance.claim(token); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return claimed.isFinished(); }, 20000));
    return claimed.result();
  }

  QTemporaryDir dir;
  const QString lock = AppInstance::lockPath(dir.filePath(QStringLiteral("Sorvel.store")));
};

TEST_F(Instances, ALaterStartHandsItsRequestToTheCopyThatHoldsTheStore) {
  auto first = make();
  ASSERT_EQ(first->claim({}), Claim::held);
  EXPECT_FALSE(first->unheld());
  int shown = 0;
  QStringList tokensWhileShowing;
  first->onRequest([] { return quintptr(0); }, [&] {
    ++shown;
    tokensWhileShowing << qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
  });

  auto second = make();
  EXPECT_EQ(claimElsewhere(*second, {QStringLiteral("start_TIME42"), QStringLiteral("wayland-token")}),
            Claim::handedOver);
  EXPECT_EQ(shown, 1);
  // The toolkit had the start's token while it showed the window, and nothing
  // this process starts afterwards inherits it.
  EXPECT_EQ(tokensWhileShowing, QStringList{QStringLiteral("wayland-token")});
  EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));

  // Another store runs beside it.
  LinuxAppInstance::Options options;
  options.lock = AppInstance::lockPath(dir.filePath(QStringLiteral("other.store")));
  LinuxAppInstance other(options);
  EXPECT_EQ(other.claim({}), Claim::held);
  EXPECT_EQ(shown, 1);

  // Once the first gives it up, the next start holds the store.
  first->release();
  auto third = make();
  EXPECT_EQ(third->claim({}), Claim::held);
  EXPECT_EQ(shown, 1);
}

TEST_F(Instances, ACopyThatHoldsTheStoreAndDoesNotAnswerEndsTheStart) {
  // A copy busy for good: it holds the store, and its event loop never runs
  // while the start waits.
  auto first = make();
  ASSERT_EQ(first->claim({}), Claim::held);
  bool shown = false;
  first->onRequest({}, [&] { shown = true; });
  auto second = make(300);
  EXPECT_EQ(second->claim({}), Claim::unanswered);
  EXPECT_FALSE(shown);
}

// The quit may wait minutes for a job that cannot stop half-way and then
// records it: the copy holds the store until its process ends, and a start
// meanwhile hears at once that it ends and what it waits for, then, from
// its event loop, when it has ended, or that it was still there when the
// wait ran out. The window that is going never comes back, also for a
// start that came after the user quit, before the event loop returned.
TEST_F(Instances, AStartWhileTheCopyQuitsHearsWhatItWaitsForAndItsEnd) {
  const struct {
    const char* name;
    bool loopReturned;
    QString job;
    int endingMs;
    bool ends;
  } cases[] = {
      {"a tweak run, and the copy ends in time", true, QStringLiteral("tweak-apply"), 20000, true},
      {"no job named, and the copy is still there when the wait runs out", true, QString(), 300, false},
      {"a job by a name no start would show", true, QStringLiteral("ending\nok <b>"), 20000, true},
      {"the user quit, the event loop still runs", false, QString(), 20000, true},
  };
  for (const auto& c : cases) {
    auto first = make();
    ASSERT_EQ(first->claim({}), Claim::held) << c.name;
    int shown = 0;
    first->onRequest({}, [&] { ++shown; });
    std::optional<Quitting> quit;
    if (c.loopReturned)
      first->quitting([&] { return c.job; });
    else
      quit.emplace();
    auto second = make(10000, c.endingMs);
    ASSERT_EQ(claimElsewhere(*second), Claim::ending) << c.name;
    EXPECT_EQ(second->endingJob(), c.job.contains(QLatin1Char(' ')) ? QString() : c.job) << c.name;
    std::optional<bool> ended;
    second->whenEnded([&](bool hasEnded) { ended = hasEnded; });
    if (c.ends) {
      QTest::qWait(300);
      EXPECT_FALSE(ended) << c.name << ": it still runs";
      first->release();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.has_value(); }, 20000)) << c.name;
    EXPECT_EQ(*ended, c.ends) << c.name;
    // Ended, the store is the start's; still there, it is not.
    auto again = QtConcurrent::run([&] {
      const Claim claim = second->claim({});
      second->release();  // on the thread that listens
      return claim;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return again.isFinished(); }, 20000)) << c.name;
    EXPECT_EQ(again.result(), c.ends ? Claim::held : Claim::ending) << c.name;
    first->release();
    EXPECT_EQ(shown, 0) << c.name;
  }
}

// A copy that crashed left its lock's file behind with the name it listened
// under: it holds nothing, and the next start runs and listens in its place.
TEST_F(Instances, WhatACrashedCopyLeftHoldsNothing) {
  // The crashed copy: a process that locked the file with a name in it
  // nobody listens under, killed while holding it.
  QProcess crashed;
  crashed.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("exec 9>\"$0\" && echo sorvel-0123456789abcdef0123456789abcdef >&9 && flock 9 && "
                                "exec sleep 600"),
                 lock});
  ASSERT_TRUE(crashed.waitForStarted());
  const auto lockedElsewhere = [&] {
    const int fd = ::open(QFile::encodeName(lock).constData(), O_RDONLY | O_CLOEXEC);
    const bool locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (fd >= 0) ::close(fd);
    return locked;
  };
  ASSERT_TRUE(QTest::qWaitFor(lockedElsewhere, 5000));
  // While the process lives its lock holds, and nobody answers.
  EXPECT_EQ(make(300)->claim({}), Claim::unanswered);
  crashed.kill();
  ASSERT_TRUE(crashed.waitForFinished());
  ASSERT_TRUE(QFile::exists(lock));

  auto first = make();
  ASSERT_EQ(first->claim({}), Claim::held);
  int shown = 0;
  first->onRequest({}, [&] { ++shown; });
  auto second = make();
  EXPECT_EQ(claimElsewhere(*second), Claim::handedOver);
  EXPECT_EQ(shown, 1);
}

// A store whose folder's path is far longer than a socket's address holds
// and hands over as any other.
TEST_F(Instances, AStoreWithALongPathHoldsAndHandsOver) {
  const QString folder = dir.filePath(QString(120, QLatin1Char('f')) + QLatin1Char('/') + QString(120, QLatin1Char('g')));
  ASSERT_TRUE(QDir().mkpath(folder));
  LinuxAppInstance::Options options;
  options.lock = AppInstance::lockPath(folder + QStringLiteral("/Sorvel.store"));
  LinuxAppInstance first(options);
  ASSERT_EQ(first.claim({}), Claim::held);
  EXPECT_FALSE(first.unheld());
  int shown = 0;
  first.onRequest({}, [&] { ++shown; });
  LinuxAppInstance second(options);
  EXPECT_EQ(claimElsewhere(second), Claim::handedOver);
  EXPECT_EQ(shown, 1);
}

// A lock that cannot be had: the copy runs without it and says why.
TEST_F(Instances, ALockThatCannotBeHadLetsTheCopyRunAndSaysWhy) {
  const QString missing = dir.filePath(QStringLiteral("missing/Sorvel.store.lock"));
  const QString linked = dir.filePath(QStringLiteral("linked.store.lock"));
  ASSERT_TRUE(QFile::link(lock, linked));
  const struct {
    const char* name;
    QString lock;
  } cases[] = {
      {"a folder that is not there", missing},
      {"a link in the lock's place", linked},
  };
  for (const auto& c : cases) {
    LinuxAppInstance::Options options;
    options.lock = c.lock;
    LinuxAppInstance instance(options);
    EXPECT_EQ(instance.claim({}), Claim::held) << c.name;
    ASSERT_TRUE(instance.unheld()) << c.name;
    EXPECT_EQ(instance.unheld()->lock, c.lock) << c.name;
    EXPECT_FALSE(instance.unheld()->reason.isEmpty()) << c.name;
  }
  // Nothing was made through the link.
  EXPECT_FALSE(QFile::exists(lock));
}

}  // namespace
}  // namespace sorvel::kit
