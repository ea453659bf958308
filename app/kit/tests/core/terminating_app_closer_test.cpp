// The closer asks with SIGTERM and reports once, when the processes it
// started itself have gone or the wait is over.
#include "kit/core/linux/terminating_app_closer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

namespace sorvel::kit {
namespace {

bool waitFor(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(2);
  }
  return true;
}

TEST(TerminatingAppCloser, EndsTheAppsProcessesAndCallsBackOnce) {
  QProcess first, second;
  first.start(QStringLiteral("sleep"), {QStringLiteral("30")});
  second.start(QStringLiteral("sleep"), {QStringLiteral("30")});
  ASSERT_TRUE(first.waitForStarted());
  ASSERT_TRUE(second.waitForStarted());
  const auto a = static_cast<std::int32_t>(first.processId()), b = static_cast<std::int32_t>(second.processId());
  EXPECT_TRUE(TerminatingAppCloser::running(a));

  TerminatingAppCloser closer({20, 50});
  int calls = 0;
  closer.quit({{QStringLiteral("Reloj"), QStringLiteral("/x.desktop"), {a, b}}}, [&] { ++calls; });
  ASSERT_TRUE(waitFor([&] { return calls > 0; }));
  ASSERT_TRUE(waitFor([&] { return first.state() == QProcess::NotRunning && second.state() == QProcess::NotRunning; }));
  EXPECT_EQ(first.exitStatus(), QProcess::CrashExit);  // ended by the signal
  QThread::msleep(100);
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 1);
}

TEST(TerminatingAppCloser, GivesUpWaitingAndSignalsNoGroup) {
  TerminatingAppCloser closer({10, 3});
  int calls = 0;
  QElapsedTimer clock;
  clock.start();
  // Ids 0 and -1 would signal this whole process group, or everything: they
  // are skipped, this test goes on living, and the wait still ends.
  closer.quit({{QStringLiteral("Nada"), QString(), {0, -1}}}, [&] { ++calls; });
  ASSERT_TRUE(waitFor([&] { return calls > 0; }));
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(TerminatingAppCloser::running(0));
}

}  // namespace
}  // namespace sorvel::kit
