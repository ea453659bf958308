// The two kinds of line on standard output: progress lines in declaration
// order, the result line with every object's keys sorted by byte.
#include "cli/output.h"

#include <gtest/gtest.h>

namespace sorvel::cli {
namespace {

// write_event appends to the string it is given; this returns the line without a line feed.
std::string event_json(const EngineEvent& event) {
  std::string out;
  write_event(event, out);
  return out;
}

TEST(ProgressLine, FieldsInDeclarationOrderWithEventFirst) {
  // Unlike the result line, progress lines keep field declaration order with event first.
  const std::vector<std::pair<EngineEvent, std::string>> table = {
      {RuleStarted{"ai.huggingface", 0, 3}, R"({"event":"rule_started","rule_id":"ai.huggingface","index":0,"total":3})"},
      {RuleFinished{"r", 1, 2, 18446744073709551615ULL, 7},
       R"({"event":"rule_finished","rule_id":"r","index":1,"total":2,"bytes":18446744073709551615,"item_count":7})"},
      {ItemRemoved{"trash", "/a", 5}, R"({"event":"item_removed","rule_id":"trash","path":"/a","bytes":5})"},
      {ItemFailed{"r", "/a", "denied"}, R"({"event":"item_failed","rule_id":"r","path":"/a","error":"denied"})"},
      {ProgressEvent{"apps", 0, std::nullopt, std::nullopt},
       R"({"event":"progress","task":"apps","done":0,"total":null,"detail":null})"},
      {ProgressEvent{"lens", 1200, 5000, "/x"}, R"({"event":"progress","task":"lens","done":1200,"total":5000,"detail":"/x"})"},
  };
  for (const auto& [event, expected] : table) EXPECT_EQ(event_json(event), expected);
}

TEST(ProgressLine, TextIsEscapedByTheJsonRules) {
  // Quote, backslash and tab are escaped. UTF-8 bytes, DEL and the slash pass through raw.
  EXPECT_EQ(event_json(ItemRemoved{"r", "a\"b\\c\td\xc3\xa9/\x7f", 1}),
            "{\"event\":\"item_removed\",\"rule_id\":\"r\",\"path\":\"a\\\"b\\\\c\\td\xc3\xa9/\x7f\",\"bytes\":1}");
  EXPECT_EQ(event_json(ItemFailed{"r", "p", "x\x1f\b\f\n\r"}),
            R"({"event":"item_failed","rule_id":"r","path":"p","error":"x\u001f\b\f\n\r"})");
}

TEST(ResultLine, KeysSortedByByteAtEveryDepthThenOneLineFeed) {
  nlohmann::json value;
  value["event"] = "tweaks";
  // Key order is byte order: uppercase Z (0x5A) comes before lowercase a.
  value["tweaks"] = nlohmann::json::array({nlohmann::json{{"zeta", 1}, {"Zeta", 2}, {"alpha", nullptr}}});
  value["platform"] = "linux";
  // The first byte of é, 0xC3, sorts after z (0x7A), so it comes last.
  value["machine"] = nlohmann::json{{"ab", true}, {"a", false}, {"\xc3\xa9", "x"}, {"z", "y"}};
  ::testing::internal::CaptureStdout();
  emit_result_line(value);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "{\"event\":\"tweaks\",\"machine\":{\"a\":false,\"ab\":true,\"z\":\"y\",\"\xc3\xa9\":\"x\"},"
            "\"platform\":\"linux\",\"tweaks\":[{\"Zeta\":2,\"alpha\":null,\"zeta\":1}]}\n");
}

TEST(ProgressLine, TheSinkWritesOneLinePerEvent) {
  ::testing::internal::CaptureStdout();
  // Each call writes one complete line, ending in a line feed, straight to standard output.
  emit_event_line(RuleStarted{"a", 0, 2});
  emit_event_line(RuleStarted{"b", 1, 2});
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "{\"event\":\"rule_started\",\"rule_id\":\"a\",\"index\":0,\"total\":2}\n"
            "{\"event\":\"rule_started\",\"rule_id\":\"b\",\"index\":1,\"total\":2}\n");
}

}  // namespace
}  // namespace sorvel::cli
