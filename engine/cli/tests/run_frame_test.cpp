/*
 * Checks how make_env turns the home and platform options into a run environment, and how the
 * process frame reports a crash on another thread. A home gives a sandboxed Env whose platform is
 * the one named, matched without regard to case and with short forms accepted, or the built-for
 * one when none is named. An unknown name gives a ParseExit, and no home means the real machine.
 */
#include "cli/run.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace sorvel::cli {
namespace {

// Builds a Cli with only home and platform set.
Cli with_home(std::optional<std::string> home, std::optional<std::string> platform) {
  Cli cli;
  if (home) cli.home = std::filesystem::path(*home);
  cli.platform = std::move(platform);
  return cli;
}

TEST(RunFrame, TestHomeGetsThePlatformNamedOrTheBuiltForOne) {
  struct Case {
    std::optional<std::string> platform;
    Platform expected;
  };
  const std::vector<Case> table = {
      {"WINDOWS", Platform::windows}, {"win", Platform::windows}, {"mac", Platform::macos},
      {"Linux", Platform::linux},     {std::nullopt, built_for()},
  };
  for (const auto& c : table) {
    auto built = make_env(with_home("/tmp/sorvel-h", c.platform));
    ASSERT_TRUE(std::holds_alternative<Env>(built)) << c.platform.value_or("(none)");
    const Env& env = std::get<Env>(built);
    EXPECT_EQ(env.platform(), c.expected);
    EXPECT_TRUE(env.sandboxed());
    EXPECT_EQ(env.home(), std::filesystem::path("/tmp/sorvel-h"));
  }
}

TEST(RunFrame, UnknownPlatformIsRefusedWithTheEnginesOwnLine) {
  // Names are not trimmed. An empty name is refused, unlike an absent one.
  for (const std::string name : {"plan9", "", " linux", "macOS "}) {
    auto built = make_env(with_home("/tmp/sorvel-h", name));
    ASSERT_TRUE(std::holds_alternative<ParseExit>(built)) << name;
    const ParseExit& exit = std::get<ParseExit>(built);
    // Status 2, with nothing on standard output and one line on standard error.
    EXPECT_EQ(exit.status, 2);
    EXPECT_EQ(exit.out, "");
    EXPECT_EQ(exit.err, "unknown platform; use macos, windows or linux\n");
  }
}

TEST(RunFrame, RelativeHomeIsTakenAgainstTheCurrentFolder) {
  auto built = make_env(with_home("some/home", "linux"));
  const Env& env = std::get<Env>(built);
  // A relative home is made absolute against the current folder when the Env is built.
  EXPECT_EQ(env.home(), std::filesystem::current_path() / "some/home");
  EXPECT_EQ(env.home().filename(), "home");
}

TEST(RunFrame, WithoutHomeTheRealMachineIsUsed) {
  auto built = make_env(with_home(std::nullopt, std::nullopt));
  const Env& env = std::get<Env>(built);
  EXPECT_FALSE(env.sandboxed());
  EXPECT_EQ(env.platform(), built_for());
}

TEST(RunFrameDeathTest, AnExceptionEscapingAWorkerThreadIsAnInternalFailure) {
  // Threadsafe style re-runs the test binary for the death test, which is needed because the test
  // starts a thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The escaped exception must end the process with code 101 and its message on standard error.
  EXPECT_EXIT(
      {
        prepare_process();
        std::thread worker([] { throw std::runtime_error("walk thread panicked"); });
        worker.join();
      },
      ::testing::ExitedWithCode(101), "internal failure: walk thread panicked");
}

}  // namespace
}  // namespace sorvel::cli
