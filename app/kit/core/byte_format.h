#pragma once
// The application's one way of writing sizes, rates, memory amounts and
// durations. Numbers are written the Spanish (Spain) way every screen uses:
// a decimal comma, a full stop between groups of three digits from five
// digits on. Sizes use units of 1000 bytes, memory units of 1024 bytes,
// under the same names (B, KB, MB, GB, TB; nothing beyond TB).
#include <QString>

#include <cstdint>

namespace sorvel::kit::ByteFormat {

struct Parts {
  QString value;
  QString unit;
  bool operator==(const Parts&) const = default;
};

// A size in decimal units, number and unit apart: 12410000000 → "12,4", "GB".
Parts parts(std::uint64_t bytes);
// "12,4 GB".
QString string(std::uint64_t bytes);
// Bytes per second, rounded to whole bytes: "1,0 KB/s".
QString rate(double bytesPerSecond);
// A memory amount in binary units: "8,5 GB"; whole amounts without decimals.
QString memory(std::uint64_t bytes);
// "59 min", "2 h 15 min".
QString duration(std::int64_t minutes);
// A count of things: "6310", "12.345", "-12.345".
QString count(std::int64_t n);

}  // namespace sorvel::kit::ByteFormat
