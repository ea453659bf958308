#include "kit/core/tool_runner.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <thread>

#include "fake_engine.h"
#include "kit/core/linux/proc_files.h"
#include "stub_tools.h"

namespace sorvel::kit {
namespace {

using testing::StubTools;

TEST(ToolRunner, ReadsStreamsTogetherOrApartWhateverTheExitStatus) {
  StubTools stubs;
  stubs.tool("speak", "printf 'out\\n'; printf 'err\\n' >&2; exit 3");

  const ToolOutput merged = ToolRunner::run({"speak", {}, true});
  EXPECT_TRUE(merged.started);
  EXPECT_EQ(merged.exitCode, 3);
  EXPECT_TRUE(merged.output.contains("out") && merged.output.contains("err"));
  EXPECT_FALSE(merged.text().isEmpty());

  const ToolOutput apart = ToolRunner::run({"speak", {}, false});
  EXPECT_EQ(apart.output, "out\n");
  EXPECT_EQ(apart.errors, "err\n");
}

TEST(ToolRunner, ArgumentsReachTheToolAsTheyAre) {
  StubTools stubs;
  stubs.tool("echoargs", "for a in \"$@\"; do printf '[%s]' \"$a\"; done");
  const ToolOutput out = ToolRunner::run({"echoargs", {"a b", "$(id)", "'; x"}});
  EXPECT_EQ(out.output, "[a b][$(id)]['; x]");
}

TEST(ToolRunner, WhatCannotBeTrustedReadsAsNothing) {
  StubTools stubs;
  stubs.tool("latin1", "printf 'caf\\351'");
  stubs.tool("hang", "exec /bin/sleep 30");

  const struct {
    const char* name;
    const char* program;
    bool started;
    bool timedOut;
  } cases[] = {
      {"missing tool", "no-such-tool", false, false},
      {"not UTF-8", "latin1", true, false},
      {"past its limit", "hang", true, true},
  };
  for (const auto& c : cases) {
    QElapsedTimer clock;
    clock.start();
    const ToolOutput out = ToolRunner::run({QString::fromLatin1(c.program), {}, true, 300});
    EXPECT_EQ(out.started, c.started) << c.name;
    EXPECT_EQ(out.timedOut, c.timedOut) << c.name;
    EXPECT_TRUE(out.text().isEmpty()) << c.name;
    EXPECT_LT(clock.elapsed(), 5000) << c.name;
  }
}

TEST(ToolRunner, ToolsOfOneCallRunAtTheSameTime) {
  StubTools stubs;
  stubs.tool("slow", "/bin/sleep 1; printf \"$1\"");
  QElapsedTimer clock;
  clock.start();
  const auto outs = ToolRunner::runAll({{"slow", {"1"}}, {"slow", {"2"}}, {"slow", {"3"}}});
  EXPECT_LT(clock.elapsed(), 2800);
  ASSERT_EQ(outs.size(), 3u);
  EXPECT_EQ(outs[0].text(), "1");
  EXPECT_EQ(outs[2].text(), "3");
}

// Each tool keeps its own limit: one that hangs to the end of its longer
// limit does not stop a quick one whose shorter limit passed meanwhile.
TEST(ToolRunner, AHungToolCostsTheOthersNothing) {
  StubTools stubs;
  stubs.tool("hang", "exec /bin/sleep 30");
  stubs.tool("quick", "printf ok");
  const auto outs = ToolRunner::runAll({{"hang", {}, true, 1500}, {"quick", {}, true, 1000}});
  ASSERT_EQ(outs.size(), 2u);
  EXPECT_TRUE(outs[0].timedOut);
  EXPECT_FALSE(outs[1].timedOut);
  EXPECT_EQ(outs[1].text(), "ok");
}

// A tool past its limit is stopped with what it started: a process of it
// left behind would run on, its parent gone, with nothing to stop it.
TEST(ToolRunner, AToolPastItsLimitIsStoppedWithEverythingItStarted) {
  StubTools stubs;
  QTemporaryDir dir;
  const QString pids = dir.filePath(QStringLiteral("pids"));
  stubs.tool("spawner", "/bin/sleep 60 & echo $! > \"$1\"\n(/bin/sleep 60; :) &\necho $! >> \"$1\"\nwait");
  const ToolOutput out = ToolRunner::run({"spawner", {pids}, true, 1000});
  EXPECT_TRUE(out.timedOut);
  QFile file(pids);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QList<QByteArray> started = file.readAll().split('\n');
  ASSERT_GE(started.size(), 2);
  for (const QByteArray& pid : started) {
    if (pid.isEmpty()) continue;
    const QString process = QStringLiteral("/proc/") + QString::fromLatin1(pid);
    EXPECT_TRUE(testing::waitUntil([&] {
      const auto stat = ProcFiles::stat(process);
      return !stat || stat->ended();
    })) << pid.toStdString() << " runs on";
  }
}

// Quitting: a tool held opening a FIFO that nothing will ever open is
// stopped at once and goes on as after a failure, though it has no FIFO wait
// of its own; a tool that will end is waited for and ends as it would; and
// no tool starts until quitting is over.
TEST(ToolRunner, QuittingStopsWhatWouldWaitForGoodWaitsForTheRestAndStartsNothing) {
  StubTools stubs;
  QTemporaryDir dir;
  const QString fifo = dir.filePath(QStringLiteral("pipe"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString gate = dir.filePath(QStringLiteral("gate"));  // the other tool ends once it is there
  stubs.tool("held", "/bin/cat \"$1\" >/dev/null; printf after");
  stubs.tool("gated", "while [ ! -e \"$1\" ]; do /bin/sleep 0.05; done; printf done");
  std::vector<ToolOutput> outs;
  std::thread worker(
      [&] { outs = ToolRunner::runAll({{"held", {fifo}, false, 60000}, {"gated", {gate}, false, 60000}}); });
  const auto held = [] {
    const std::vector<std::int32_t> ours = ProcFiles::descendants(static_cast<std::int32_t>(::getpid()));
    return std::any_of(ours.begin(), ours.end(), &ProcFiles::waitsForFifoPartner);
  };
  const bool reached = testing::waitUntil(held, 20000);
  {
    ToolRunner::Closing closing;
    EXPECT_FALSE(ToolRunner::run({"gated", {gate}}).started);
    QFile(gate).open(QIODevice::WriteOnly);
    closing.waitForTools();
    EXPECT_FALSE(held());
    EXPECT_FALSE(ToolRunner::run({"gated", {gate}}).started);
  }
  worker.join();
  ASSERT_TRUE(reached);
  ASSERT_EQ(outs.size(), 2u);
  EXPECT_TRUE(outs[0].started);
  EXPECT_FALSE(outs[0].timedOut);
  EXPECT_EQ(outs[0].output, "after");
  EXPECT_EQ(outs[0].fifoStops.size(), 1u);
  EXPECT_FALSE(outs[1].timedOut);
  EXPECT_EQ(outs[1].output, "done");
  EXPECT_EQ(ToolRunner::run({"gated", {gate}}).output, "done");
}

}  // namespace
}  // namespace sorvel::kit
