#include "kit/core/tool_runner.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QFile>
#include <QTemporaryDir>
#include <optional>
#include <thread>

#include "fake_engine.h"
#include "kit/core/linux/proc_files.h"
#include "kit/core/quitting.h"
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

// The processes named in `file`, one pid a line (tools record themselves
// and what they start there).
std::vector<std::int32_t> recorded(const QString& file) {
  QFile f(file);
  std::vector<std::int32_t> pids;
  if (!f.open(QIODevice::ReadOnly)) return pids;
  for (const QByteArray& line : f.readAll().split('\n')) {
    bool ok = false;
    const std::int32_t pid = line.toInt(&ok);
    if (ok && pid > 0) pids.push_back(pid);
  }
  return pids;
}

bool gone(std::int32_t pid) {
  const auto stat = ProcFiles::stat(QStringLiteral("/proc/%1").arg(pid));
  return !stat || stat->ended();
}

// Quitting stops every tool running with every process it started, as its
// limit would, whatever it waits on: a FIFO that nothing will open (a shell
// waiting on its child held there), or nothing at all (a program that
// hangs). No tool starts until quitting is over; then tools run again.
TEST(ToolRunner, QuittingStopsEveryToolWithWhatItStartedAndStartsNothing) {
  StubTools stubs;
  QTemporaryDir dir;
  const QString fifo = dir.filePath(QStringLiteral("pipe"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString pids = dir.filePath(QStringLiteral("pids"));
  stubs.tool("held", "echo $$ >> \"$2\"; /bin/cat \"$1\" >/dev/null & echo $! >> \"$2\"; wait; printf after");
  stubs.tool("hung", "echo $$ >> \"$1\"; /bin/sleep 600 & echo $! >> \"$1\"; wait; printf after");
  stubs.tool("quick", "printf ok");
  std::vector<ToolOutput> outs;
  std::thread worker(
      [&] { outs = ToolRunner::runAll({{"held", {fifo, pids}, false, 600000}, {"hung", {pids}, false, 600000}}); });
  const bool reached = testing::waitUntil([&] { return recorded(pids).size() == 4; }, 20000);
  {
    Quitting quitting;
    EXPECT_FALSE(ToolRunner::run({"quick", {}}).started);
    // A bound far above what stopping takes: what fails is waiting for the
    // tools' own limits.
    EXPECT_TRUE(quitting.waitForTools(30000));
    for (const std::int32_t pid : recorded(pids)) EXPECT_TRUE(testing::waitUntil([pid] { return gone(pid); })) << pid;
    EXPECT_FALSE(ToolRunner::run({"quick", {}}).started);
  }
  worker.join();
  ASSERT_TRUE(reached);
  ASSERT_EQ(outs.size(), 2u);
  for (const ToolOutput& out : outs) {
    EXPECT_TRUE(out.started);
    EXPECT_TRUE(out.timedOut);
    EXPECT_TRUE(out.text().isEmpty());
  }
  EXPECT_EQ(ToolRunner::run({"quick", {}}).output, "ok");
}

// A process a tool detaches (`( program & )`, as a daemon starts) has no
// parent left below the tool, but it stays in the tool's process group: the
// tool's stop, at its limit or at the quit, reaches it there.
TEST(ToolRunner, AToolsStopReachesWhatItDetached) {
  StubTools stubs;
  QTemporaryDir dir;
  const QString pids = dir.filePath(QStringLiteral("pids"));
  stubs.tool("detacher", "echo $$ >> \"$1\"; ( /bin/sleep 10001 & echo $! >> \"$1\" ); /bin/sleep 600 & wait");
  // Whatever happens, nothing it started outlives the test.
  const auto cleanUp = qScopeGuard([&] {
    for (const std::int32_t pid : recorded(pids))
      if (!gone(pid)) ::kill(pid, SIGKILL);
  });
  for (const bool atQuit : {false, true}) {
    const char* what = atQuit ? "at the quit" : "at its limit";
    std::optional<Quitting> quitting;
    ToolOutput out;
    const std::size_t before = recorded(pids).size();
    std::thread worker([&] { out = ToolRunner::run({"detacher", {pids}, true, atQuit ? 600000 : 1500}); });
    const bool reached = testing::waitUntil([&] { return recorded(pids).size() == before + 2; }, 20000);
    if (atQuit) {
      quitting.emplace();
      EXPECT_TRUE(quitting->waitForTools(30000)) << what;
    }
    worker.join();
    quitting.reset();
    ASSERT_TRUE(reached) << what;
    EXPECT_TRUE(out.timedOut) << what;
    for (const std::int32_t pid : recorded(pids))
      EXPECT_TRUE(testing::waitUntil([pid] { return gone(pid); })) << what << ": " << pid << " runs on";
  }
}

}  // namespace
}  // namespace sorvel::kit
