/*
 * Writes byte counts, rates, memory sizes, durations and counts in Spanish style, with a comma
 * before decimals and full stops between thousands from five digits on. Sizes step by 1000 and
 * memory by 1024, from B up to TB. `writeNumber` rounds the shortest decimal form of a double half
 * to even by working on its digits, not by floating-point arithmetic.
 */
#include "kit/core/byte_format.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace sorvel::kit::ByteFormat {
namespace {

constexpr std::array<const char*, 5> unitNames{"B", "KB", "MB", "GB", "TB"};

// Adds one to a string of decimal digits.
void increment(std::string& digits) {
  // Carries leftward: "199" becomes "200", and "99" becomes "100" when the carry runs off the
  // front.
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return;
    }
    *it = '0';
  }
  digits.insert(digits.begin(), '1');
}

// A full stop between groups of three digits, from five digits on.
std::string groupDigits(const std::string& integer) {
  // "1234" stays as it is, "12345" becomes "12.345" and "1234567" becomes "1.234.567".
  if (integer.size() < 5) return integer;
  std::string grouped;
  for (std::size_t i = 0; i < integer.size(); ++i) {
    if (i > 0 && (integer.size() - i) % 3 == 0) grouped += '.';
    grouped += integer[i];
  }
  return grouped;
}

// Writes a non-negative value with exactly `decimals` decimals (0 or 1),
// rounding half to even on the value's shortest round-trip decimal form
// (1.25 → "1,2", 1.35 → "1,4"), Spanish separators.
QString writeNumber(double value, int decimals) {
  std::array<char, 400> buf{};
  // Fixed notation without a precision gives the shortest digits that read back as the same
  // double.
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed);
  const std::string shortest(buf.data(), res.ptr);
  const auto dot = shortest.find('.');
  std::string whole = shortest.substr(0, dot);
  const std::string fraction = dot == std::string::npos ? std::string() : shortest.substr(dot + 1);

  std::string digits = whole + fraction.substr(0, std::min<std::size_t>(decimals, fraction.size()));
  // Pads a fraction shorter than `decimals`: 5.0 prints as "5", becomes digits "50" and reads
  // "5,0".
  digits.append(static_cast<std::size_t>(decimals) - (digits.size() - whole.size()), '0');
  const std::string rest = fraction.size() > static_cast<std::size_t>(decimals) ? fraction.substr(decimals) : "";
  if (!rest.empty()) {
    bool up = rest[0] > '5';
    // An exact half rounds to even: 1.25 gives digits "12" and rest "5", and 2 is even, so "1,2".
    // With rest "51", it rounds up.
    if (rest[0] == '5') {
      const bool beyondHalf = rest.find_first_not_of('0', 1) != std::string::npos;
      up = beyondHalf || (digits.back() - '0') % 2 == 1;
    }
    if (up) increment(digits);
  }

  // Digits "123456" with one decimal become "12.345,6".
  std::string grouped = groupDigits(digits.substr(0, digits.size() - decimals));
  if (decimals > 0) grouped += ',' + digits.substr(digits.size() - decimals);
  return QString::fromLatin1(grouped);
}

}  // namespace


Parts parts(std::uint64_t bytes) {
  double value = static_cast<double>(bytes);
  std::size_t steps = 0;
  // 999 stays "999 B"; 1500 becomes 1.5 with one step, giving "1,5 KB".
  if (bytes >= 1000) {
    value /= 1000.0;
    steps = 1;
    // Stops at TB, so 5e15 bytes reads "5000 TB" (four digits are not grouped).
    while (value >= 1000.0 && steps < 4) {
      value /= 1000.0;
      ++steps;
    }
  }
  // Chosen on the value before rounding: 99.97 KB reads "100,0 KB".
  const int decimals = steps != 0 && value < 100.0 ? 1 : 0;
  return {writeNumber(value, decimals), QString::fromLatin1(unitNames[steps])};
}

QString string(std::uint64_t bytes) {
  const Parts p = parts(bytes);
  return p.value + QLatin1Char(' ') + p.unit;
}

QString rate(double bytesPerSecond) {
  const double rounded = std::round(bytesPerSecond);
  std::uint64_t bytes = 0;
  if (std::isnan(rounded) || rounded < 0) {
    bytes = 0;
  } else if (rounded >= 18446744073709551616.0) {  // 2^64 and infinity: the largest count
    bytes = std::numeric_limits<std::uint64_t>::max();
  } else {
    bytes = static_cast<std::uint64_t>(rounded);
  }
  return string(bytes) + QStringLiteral("/s");
}

QString memory(std::uint64_t bytes) {
  double value = static_cast<double>(bytes);
  std::size_t steps = 0;
  if (bytes >= 1024) {
    // 1536 gives 1.5, "1,5 KB"; 2048 gives 2.0, whose fraction is under 0.05, so "2 KB".
    value *= 1.0 / 1024.0;
    steps = 1;
    while (value >= 1024.0 && steps < 4) {
      value *= 1.0 / 1024.0;
      ++steps;
    }
  }
  const bool visibleFraction = std::fabs(value - std::round(value)) >= 0.05;
  const int decimals = steps != 0 && value < 100.0 && visibleFraction ? 1 : 0;
  return writeNumber(value, decimals) + QLatin1Char(' ') + QString::fromLatin1(unitNames[steps]);
}

QString duration(std::int64_t minutes) {
  if (minutes < 60) return QString::number(minutes) + QStringLiteral(" min");
  // 125 minutes reads "2 h 5 min".
  return QString::number(minutes / 60) + QStringLiteral(" h ") + QString::number(minutes % 60) + QStringLiteral(" min");
}

QString count(std::int64_t n) {
  // The magnitude's digits, written without going through a double.
  const std::uint64_t magnitude = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  const std::string grouped = groupDigits(std::to_string(magnitude));
  return QString::fromLatin1(n < 0 ? '-' + grouped : grouped);
}

}  // namespace sorvel::kit::ByteFormat
