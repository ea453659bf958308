#include "core/base/text.h"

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

}  // namespace

TEST(Text, TrimRemovesUnicodeWhiteSpaceOnly) {
  using sorvel::text::trim;
  EXPECT_EQ(trim("  a b\t\r\n"), "a b");
  // No-break space, ideographic space and next line are white space.
  EXPECT_EQ(trim("\xC2\xA0x\xE3\x80\x80\xC2\x85"), "x");
  // A zero-width space is not; invalid bytes are kept.
  EXPECT_EQ(trim("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");
  EXPECT_EQ(trim(" \xFF "), "\xFF");
  EXPECT_EQ(trim(" \n "), "");
}

TEST(Text, LowerUsesFullCaseMapping) {
  using sorvel::text::lower;
  EXPECT_EQ(lower("GenuineIntel ÉCOLE"), "genuineintel \xC3\xA9" "cole");
  // Capital I with dot above lower-cases to i and a combining dot.
  EXPECT_EQ(lower("\xC4\xB0"), "i\xCC\x87");
  // The Kelvin sign becomes a plain k.
  EXPECT_EQ(lower("\xE2\x84\xAA"), "k");
  // Plain ASCII: letters only, every other byte kept.
  EXPECT_EQ(lower("/Usr/LIB [Zz]@`~"), "/usr/lib [zz]@`~");
}

namespace {

TEST(Text, LinesCountsAFinalLineWithoutItsFeed) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(sorvel::text::lines(""), V{});
  EXPECT_EQ(sorvel::text::lines("a\n"), V{"a"});
  EXPECT_EQ(sorvel::text::lines("a\n\nb"), (V{"a", "", "b"}));
}

TEST(Text, AsciiCaseAndCharacterCount) {
  EXPECT_TRUE(sorvel::text::equal_ignoring_ascii_case("Google", "gOOGLE"));
  EXPECT_FALSE(sorvel::text::equal_ignoring_ascii_case("\xC3\x89", "\xC3\xA9"));  // É is not é
  EXPECT_FALSE(sorvel::text::equal_ignoring_ascii_case("ab", "abc"));
  EXPECT_EQ(sorvel::text::scalar_count("Qt"), 2u);
  EXPECT_EQ(sorvel::text::scalar_count("\xC3\xA9t\xC3\xA9"), 3u);
}

}  // namespace
