#include "core/text.h"

#include <gtest/gtest.h>

namespace {

struct LossyCase {
  std::string in;
  std::string out;
};

TEST(Text, LossyReplacesEachMaximalInvalidSubpart) {
  const std::string fffd = "\xEF\xBF\xBD";
  const LossyCase cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"a\xFF" "b", "a" + fffd + "b"},
      // A truncated three-byte sequence is one replacement, not two.
      {"a\xE2\x82", "a" + fffd},
      // Surrogates and overlong forms are invalid byte by byte.
      {"\xED\xA0\x80", fffd + fffd + fffd},
      {"\xC0\xAF", fffd + fffd},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sorvel::text::lossy(c.in), c.out) << c.in;
    EXPECT_EQ(sorvel::text::is_valid_utf8(c.in), c.in == c.out) << c.in;
  }
}

TEST(Text, TrimRemovesUnicodeWhiteSpaceAtBothEnds) {
  const std::pair<std::string, std::string> cases[] = {
      {"  OK\r\n", "OK"},
      {"\xC2\xA0\xE3\x80\x80" "a b\xE2\x80\xAF", "a b"},
      {"\xE2\x80\xA6", "\xE2\x80\xA6"},  // an ellipsis is not white space
      {" \t\n", ""},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(sorvel::text::trim(in), out) << in;
}

}  // namespace

