/*
 * Decodes UTF-8 by Unicode's well-formedness ranges; sequence_length does the checking for both
 * lossy, which copies valid sequences and puts one U+FFFD per maximal invalid subpart, and
 * is_valid_utf8, which stops at the first failure. trim matches a fixed set of white-space
 * encodings at each end.
 */
#include "core/text.h"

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
  // Range for the first continuation byte, narrowed below for leads that would give overlong
  // forms, surrogates or values past U+10FFFF.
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
    // A sequence cut off by the end fails with `bad` covering the bytes accepted so far: for
    // "a\xE2\x82" at i = 1, k = 1 accepts 0x82 (bad = 2) and k = 2 runs off the end, so one U+FFFD
    // replaces two bytes.
    if (i + k >= s.size()) return 0;
    const unsigned char t = b(i + k);
    const unsigned char l = k == 1 ? lo : 0x80;
    const unsigned char h = k == 1 ? hi : 0xBF;
    // For ED A0 80, A0 exceeds hi = 9F at k = 1, bad stays 1, and each of the three bytes becomes
    // its own U+FFFD.
    if (t < l || t > h) return 0;
    bad = k + 1;
  }
  return need + 1;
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

namespace {

// Bytes taken by the white-space character that starts `t`, or 0.
std::size_t space_at_front(std::string_view t) {
  if (t.empty()) return 0;
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(t[k]); };
  const unsigned char c = b(0);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (t.size() >= 2 && c == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
  if (t.size() >= 3) {
    const unsigned char d = b(1), e = b(2);
    if (c == 0xE1 && d == 0x9A && e == 0x80) return 3;
    if (c == 0xE2 && d == 0x80 && ((e >= 0x80 && e <= 0x8A) || e == 0xA8 || e == 0xA9 || e == 0xAF)) return 3;
    if (c == 0xE2 && d == 0x81 && e == 0x9F) return 3;
    if (c == 0xE3 && d == 0x80 && e == 0x80) return 3;
  }
  return 0;
}

}  // namespace

std::string_view trim(std::string_view s) {
  while (const std::size_t n = space_at_front(s)) s.remove_prefix(n);
  while (!s.empty()) {
    std::size_t n = 0;
    // The last 1, 2 or 3 bytes are tried in that order and count only when one white-space
    // character uses exactly all of them.
    for (std::size_t k = 1; k <= 3 && k <= s.size(); ++k) {
      if (space_at_front(s.substr(s.size() - k)) == k) {
        n = k;
        break;
      }
    }
    if (n == 0) break;
    s.remove_suffix(n);
  }
  return s;
}

}  // namespace sorvel::text
