/*
 * Checks the byte-format helpers against tables of expected text: sizes in decimal units, memory
 * in binary units, rates, minute durations and grouped counts. The expected text uses a comma for
 * decimals and a dot for thousands, and each table loop tags a failure with its input.
 */
#include "kit/core/byte_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace bf = sorvel::kit::ByteFormat;

namespace {

// 2^30 bytes, so the memory cases are written as binary multiples, e.g. 16.0 * GiB for "16 GB".
constexpr std::uint64_t GiB = 1ull << 30;

TEST(ByteFormat, SizesInDecimalUnits) {
  const struct {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 B"},
      {999, "999 B"},
      {1000, "1,0 KB"},
      {1250, "1,2 KB"},  // a tie rounds to the even digit
      {1350, "1,4 KB"},
      {1500, "1,5 KB"},
      {99'970, "100,0 KB"},   // decimals chosen before rounding
      {999'999, "1000 KB"},   // unit chosen before rounding
      {12'410'000'000, "12,4 GB"},
      {12'450'000'000, "12,4 GB"},  // 12.45 is a tie on its shortest form
      {123'400'000'000, "123 GB"},
      {1'000'000'000'000, "1,0 TB"},
      {2'500'000'000'000'000, "2500 TB"},  // nothing beyond TB
      {std::numeric_limits<std::uint64_t>::max(), "18.446.744 TB"},  // grouping from five digits on
  };
  for (const auto& c : cases) EXPECT_EQ(bf::string(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
  // parts gives the number and the unit of the same text that string joins, here "12,4" and "GB".
  EXPECT_EQ(bf::parts(12'410'000'000), (bf::Parts{"12,4", "GB"}));
}

TEST(ByteFormat, MemoryInBinaryUnits) {
  const struct {
    double bytes;
    const char* text;
  } cases[] = {
      {1023, "1023 B"},
      {1024, "1 KB"},
      {1536, "1,5 KB"},
      {16.0 * GiB, "16 GB"},
      {8.5 * GiB, "8,5 GB"},
      {100.0 * (1 << 20), "100 MB"},
      {7.96 * GiB, "8 GB"},    // 0.04 from a whole number
      {7.06 * GiB, "7,1 GB"},  // 0.06 from a whole number
  };
  for (const auto& c : cases) {
    // The cast drops any fraction of a byte before formatting.
    EXPECT_EQ(bf::memory(static_cast<std::uint64_t>(c.bytes)), QString::fromUtf8(c.text)) << c.bytes;
  }
}

TEST(ByteFormat, Rates) {
  const struct {
    double rate;
    const char* text;
  } cases[] = {
      {-3.2, "0 B/s"},
      {0.4, "0 B/s"},
      {0.5, "1 B/s"},
      {999.5, "1,0 KB/s"},
      {std::nan(""), "0 B/s"},
      {std::numeric_limits<double>::infinity(), "18.446.744 TB/s"},
  };
  // Negative, NaN and sub-half-byte rates all read "0 B/s", while infinity reads as the largest
  // 64-bit size does.
  for (const auto& c : cases) EXPECT_EQ(bf::rate(c.rate), QString::fromUtf8(c.text)) << c.rate;
}

TEST(ByteFormat, Durations) {
  const struct {
    std::int64_t minutes;
    const char* text;
  } cases[] = {
      {0, "0 min"}, {59, "59 min"}, {60, "1 h 0 min"}, {135, "2 h 15 min"}, {1559, "25 h 59 min"}, {-1, "-1 min"},
  };
  // From 60 minutes on, whole hours split off: 135 gives 2 h and 15 min.
  for (const auto& c : cases) EXPECT_EQ(bf::duration(c.minutes), QString::fromUtf8(c.text)) << c.minutes;
}

TEST(ByteFormat, CountsGroupFromFiveDigits) {
  const struct {
    std::int64_t value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {6310, "6310"},
      {12345, "12.345"},
      {1234567, "1.234.567"},
      {-12345, "-12.345"},
      {std::numeric_limits<std::int64_t>::min(), "-9.223.372.036.854.775.808"},
  };
  // The 64-bit minimum checks that the most negative count is grouped whole.
  for (const auto& c : cases) EXPECT_EQ(bf::count(c.value), QString::fromUtf8(c.text)) << c.value;
}

}  // namespace
