#include "kit/core/tool_runner.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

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

}  // namespace
}  // namespace sorvel::kit
