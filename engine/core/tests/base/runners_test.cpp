#include "core/base/runners.h"

#include <gtest/gtest.h>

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

}  // namespace
