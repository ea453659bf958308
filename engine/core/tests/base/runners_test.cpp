#include "core/base/runners.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "cli/tests/engine_runner.h"

namespace {

using sorvel::runners::base64_encode;

TEST(Runners, Base64PadsToWholeQuads) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe", "//4="},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(base64_encode(in), out) << in;
}

TEST(Runners, PowerShellCommandLineCarriesTheScriptAsUtf16) {
  const auto argv = sorvel::runners::powershell_argv("Get-Date");
  const std::vector<std::string> expected = {"powershell.exe", "-NoProfile", "-NonInteractive",        "-ExecutionPolicy",
                                             "Bypass",         "-EncodedCommand", "RwBlAHQALQBEAGEAdABlAA=="};
  EXPECT_EQ(argv, expected);
  // Beyond ASCII: one unit for é, a surrogate pair for an emoji.
  EXPECT_EQ(base64_encode(sorvel::runners::utf16le("\xC3\xA9\xF0\x9F\x98\x80")), "6QA92ADe");
}

TEST(Runners, PsQuoteDoublesEverySingleQuoteMark) {
  // PowerShell ends a single-quoted string at the apostrophe and at the
  // quotation marks U+2018 to U+201B alike; each is doubled to stand for itself.
  const std::pair<std::string, std::string> cases[] = {
      {"it's", "'it''s'"},
      {"", "''"},
      {"$x `y\"", "'$x `y\"'"},
      {"a\u2018b\u2019c\u201Ad\u201Be", "'a\u2018\u2018b\u2019\u2019c\u201A\u201Ad\u201B\u201Be'"},
      {"\u2019; Remove-Item x; \u2019", "'\u2019\u2019; Remove-Item x; \u2019\u2019'"},
      // Neighbours of the four marks stay single.
      {"\u2017\u201C\u201D", "'\u2017\u201C\u201D'"},
      // A cut-off sequence at the end is copied as it is.
      {"x\xE2\x80", "'x\xE2\x80'"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(sorvel::runners::ps_quote(in), out) << in;
}

// One program that writes to both streams and ends with a chosen status.
std::vector<std::string> script(std::string_view status) {
  std::string body = "printf 'out\\377'; printf err >&2; exit ";
  body.append(status);
  return {"-c", body};
}

TEST(Runners, EachRunnerKeepsItsOwnContract) {
  using namespace sorvel::runners;
  const std::string out = "out\xEF\xBF\xBD";
  EXPECT_EQ(tool_output("sh", script("0")), out);
  EXPECT_EQ(tool_output("sh", script("0")), out);
  EXPECT_EQ(tool_output("sh", script("3")), std::nullopt);
  EXPECT_EQ(command_output("sh", script("3")), out);
  for (const auto* missing : {"/nonexistent/tool", "sorvel-no-such-tool"}) {
    EXPECT_EQ(tool_output(missing, {}), std::nullopt) << missing;
    EXPECT_EQ(command_output(missing, {}), std::nullopt) << missing;
  }
  const auto finished = sorvel::process::run({"sh", "-c", "printf 'a\\377'; printf b >&2; exit 1"});
  EXPECT_EQ(output_text(finished), "a\xEF\xBF\xBD" "b");
}

// The process id a tool wrote to `file`, waited for while the tool starts.
pid_t written_pid(const std::filesystem::path& file) {
  for (int i = 0; i < 200; ++i) {
    std::ifstream in(file);
    pid_t pid = 0;
    if (in >> pid && pid > 0) return pid;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

// Whether the process has ended (gone, or a zombie nobody has reaped yet).
bool ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

bool ends_within(pid_t pid, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!ended(pid)) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Kills a process the test started (through a tool) whatever the test's outcome.
struct KillAtEnd {
  pid_t pid = 0;
  ~KillAtEnd() {
    if (pid > 0 && !ended(pid)) ::kill(pid, SIGKILL);
  }
};

TEST(ProcessRun, ATimeLimitHoldsEvenWhenTheToolLetsGoOfItsOutputs) {
  sorvel::test::TestHome scratch;
  const auto pid_file = scratch.path() / "helper.pid";
  // The tool starts a helper, closes both outputs and waits: no read ever
  // ends, only the time limit can.
  sorvel::process::Options options;
  options.time_limit = std::chrono::milliseconds(300);
  const auto started = std::chrono::steady_clock::now();
  const auto finished = sorvel::process::run(
      {"sh", "-c", "sleep 30 & echo $! > '" + pid_file.string() + "'; exec >&- 2>&-; wait"}, options);
  const auto took = std::chrono::steady_clock::now() - started;
  KillAtEnd helper{written_pid(pid_file)};

  EXPECT_TRUE(finished.timed_out);
  EXPECT_FALSE(finished.ok());
  EXPECT_LT(took, std::chrono::seconds(5));
  ASSERT_GT(helper.pid, 0);
  // The helper belonged to the tool's group and was ended with it.
  EXPECT_TRUE(ends_within(helper.pid, std::chrono::seconds(2)));
}

TEST(ProcessRun, AToolThatIgnoresSigtermIsKilledAfterTheGrace) {
  sorvel::process::Options options;
  options.time_limit = std::chrono::milliseconds(200);
  const auto started = std::chrono::steady_clock::now();
  const auto finished = sorvel::process::run({"sh", "-c", "trap '' TERM; while :; do sleep 1; done"}, options);
  EXPECT_TRUE(finished.timed_out);
  EXPECT_EQ(finished.signal, SIGKILL);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST(ProcessRun, AFinishedToolIsNotHeldUpByWhatItLeftRunning) {
  sorvel::test::TestHome scratch;
  const auto pid_file = scratch.path() / "helper.pid";
  // The helper keeps the tool's standard output open long after the tool
  // itself has exited with its answer.
  const auto started = std::chrono::steady_clock::now();
  const auto finished = sorvel::process::run(
      {"sh", "-c", "sleep 30 & echo $! > '" + pid_file.string() + "'; echo done"});
  const auto took = std::chrono::steady_clock::now() - started;
  KillAtEnd helper{written_pid(pid_file)};

  EXPECT_TRUE(finished.ok());
  EXPECT_FALSE(finished.timed_out);
  EXPECT_EQ(finished.out, "done\n");
  EXPECT_LT(took, std::chrono::seconds(5));
}

}  // namespace
