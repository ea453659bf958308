/*
 * Handles UTF-8 text whose bytes may be invalid. sequence_length checks one sequence against the
 * UTF-8 well-formedness ranges and, on failure, reports the maximal invalid subpart, so lossy,
 * is_valid_utf8 and trim all agree on where sequences begin and end. lower lowers ASCII itself and
 * sends other text through ICU after repair. lines, the ASCII case comparison and scalar_count
 * work on the bytes directly.
 */
#include "core/base/text.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <system_error>

namespace sorvel::text {
namespace {

// Length of the valid UTF-8 sequence starting at s[i], or 0 when the bytes
// there do not start one. When 0, `bad` is set to how many bytes form the
// maximal invalid subpart (at least 1), following the Unicode recommendation.
std::size_t sequence_length(std::string_view s, std::size_t i, std::size_t& bad) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  bad = 1;
  if (c < 0x80) return 1;
  std::size_t need = 0;
  // lo and hi bound only the second byte. E0 needs A0 or more and F0 needs 90 or more, which
  // excludes overlong forms. ED stops at 9F, which excludes surrogates, and F4 stops at 8F, which
  // allows nothing past U+10FFFF. C0, C1, F5 to FF and a lone continuation byte fall to the else
  // and count as one bad byte.
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    // Example: E2 82 at the end of the text passes k=1, so bad becomes 2, then runs out of bytes,
    // and the two bytes become one U+FFFD.
    if (i + k >= s.size()) return 0;
    const unsigned char t = b(i + k);
    const unsigned char l = k == 1 ? lo : 0x80;
    const unsigned char h = k == 1 ? hi : 0xBF;
    if (t < l || t > h) return 0;
    bad = k + 1;
  }
  return need + 1;
}

bool is_white_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

// The code point of the valid sequence of `n` bytes at s[i].
std::uint32_t decode(std::string_view s, std::size_t i, std::size_t n) {
  const auto b = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[k])); };
  if (n == 1) return b(i);
  // The lead byte keeps its low 7-n bits, for example 0x1F for n=2; C3 A9 gives (0x03<<6)|0x29 =
  // 0xE9.
  std::uint32_t cp = b(i) & (0xFF >> (n + 1));
  for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (b(i + k) & 0x3F);
  return cp;
}

}  // namespace

std::string lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t bad = 1;
    const std::size_t n = sequence_length(bytes, i, bad);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      i += bad;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string of_path(const std::filesystem::path& path) { return lossy(path.native()); }

std::string os_error(int err) { return std::error_code(err, std::system_category()).message(); }

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t bad = 1;
    const std::size_t n = sequence_length(bytes, i, bad);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string_view trim(std::string_view text) {
  // Walk the valid sequences once, remembering where the last non-space ends.
  std::size_t begin = text.size(), end = 0, i = 0;
  while (i < text.size()) {
    std::size_t bad = 1;
    const std::size_t n = sequence_length(text, i, bad);
    // An invalid run is stepped over whole and counts as not white space, so trimming keeps it.
    const std::size_t step = n == 0 ? bad : n;
    if (n == 0 || !is_white_space(decode(text, i, n))) {
      if (begin == text.size()) begin = i;
      end = i + step;
    }
    i += step;
  }
  // A text that is empty or holds only white space gives an empty view at the end of the text.
  if (begin == text.size()) return text.substr(text.size());
  return text.substr(begin, end - begin);
}

std::string lower(std::string_view text) {
  // ASCII text (paths, extensions, mostly) lowers byte by byte, as the full
  // mapping would, without the round trip through ICU.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out(text);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  const std::string valid = lossy(text);
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(valid.data(), static_cast<int32_t>(valid.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start < text.size()) {
    // find gives npos when no line feed is left, and min clamps it to the size. For example,
    // "\n\n" yields two empty lines, and "a\n" yields just "a".
    const std::size_t end = std::min(text.find('\n', start), text.size());
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::size_t scalar_count(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace sorvel::text
