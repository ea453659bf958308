// The built engine seen from outside: what it writes where, and its exit
// status, for the frame's own endings.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/tests/engine_runner.h"

namespace sorvel::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Version and help count as successes: status 0, all text on standard output, nothing on standard
// error. "help scan" prints that subcommand's help, including its option defaults.
TEST(EngineFrame, VersionAndHelpGoToStandardOutput) {
  const EngineRun version = run_engine({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "sorvel-engine 0.1.0\n");
  EXPECT_EQ(version.err, "");

  const EngineRun help = run_engine({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, HasSubstr("Sorvel cleanup engine. Prints JSON lines."));
  EXPECT_THAT(help.out, HasSubstr("Usage: sorvel-engine "));
  EXPECT_EQ(help.err, "");

  const EngineRun scan_help = run_engine({"help", "scan"});
  EXPECT_EQ(scan_help.status, 0);
  EXPECT_THAT(scan_help.out, HasSubstr("Measure what each rule would clean"));
  EXPECT_THAT(scan_help.out, HasSubstr("--max-items MAX_ITEMS [default: 200]"));
  EXPECT_EQ(scan_help.err, "");

  // Without any argument the same help is a usage error.
  const EngineRun empty = run_engine({});
  EXPECT_EQ(empty.status, 2);
  EXPECT_EQ(empty.out, "");
  // The usage error prints exactly the --help text, so any change to one must also show up in the
  // other.
  EXPECT_EQ(empty.err, help.out);
}

// Every case is refused before any work is done: status 2, empty standard output, and either the
// exact message given or one starting with "error: ". The last argument labels the failing case.
TEST(EngineFrame, RefusalsWriteNothingOnStandardOutput) {
  TestHome home;
  struct Case {
    std::vector<std::string> args;
    std::string err;  // exact standard error; empty: any message
  };
  const std::string h = home.path().string();
  const std::vector<Case> table = {
      {{"--home", h, "--platform", "plan9", "rules"}, "unknown platform; use macos, windows or linux\n"},
      {{"--home", h, "--platform", "", "scan"}, "unknown platform; use macos, windows or linux\n"},
      {{"--platform", "linux", "rules"}, ""},
      {{"--home", h}, ""},
      {{"scan", "--max-items", "-1"}, ""},
      {{"large-files", "--older-than-days", "4294967296"}, ""},
      {{"clean", "--dry-run"}, ""},
      {{"tweak-undo"}, ""},
      {{"scan", "--version"}, ""},
  };
  for (const auto& c : table) {
    const EngineRun r = run_engine(c.args);
    EXPECT_EQ(r.status, 2) << c.args.back();
    EXPECT_EQ(r.out, "") << c.args.back();
    if (!c.err.empty()) {
      EXPECT_EQ(r.err, c.err);
    } else {
      EXPECT_THAT(r.err, StartsWith("error: ")) << c.args.back();
    }
  }
  // Nothing was created in the test home.
  EXPECT_TRUE(std::filesystem::is_empty(home.path()));
}

// Status 101, distinct from the usage status 2, marks an internal failure. Standard output stays
// empty, and the message must name the subcommand.
TEST(EngineFrame, ARowWithoutItsOperationIsAnInternalFailure) {
  TestHome home;
  const EngineRun r = home.run({"startup-toggle", "--item", "x", "--on"}, "linux");
  EXPECT_EQ(r.status, 101);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, HasSubstr("internal failure"));
  EXPECT_THAT(r.err, HasSubstr("startup-toggle"));
}

// The helper returns 128 plus the signal number when a signal ends the engine, so 0 means the
// engine survived the failed writes (no SIGPIPE death) and exited normally with status 0.
TEST(EngineFrame, AWriteToABrokenPipeDoesNotEndTheEngine) {
  EXPECT_EQ(run_engine_with_broken_stdout({"--version"}), 0);
  EXPECT_EQ(run_engine_with_broken_stdout({"--help"}), 0);
}

}  // namespace
}  // namespace sorvel::test
