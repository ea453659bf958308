#pragma once
// Paths are bytes as the operating system gives them. Wherever one becomes
// text (a JSON line, a progress detail, a comparison with user text) it goes
// through these helpers, which put U+FFFD in place of each invalid sequence.
#include <filesystem>
#include <string>
#include <string_view>

namespace sorvel::text {

// The bytes as UTF-8 text, each maximal invalid subsequence replaced by U+FFFD.
std::string lossy(std::string_view bytes);

// A path's text form (its native bytes through `lossy`).
std::string of_path(const std::filesystem::path& path);

// Whether the bytes are valid UTF-8.
bool is_valid_utf8(std::string_view bytes);

// The text without the Unicode white space (the White_Space property) at
// either end.
std::string_view trim(std::string_view text);

// The text lower-cased by Unicode's full case mapping (root locale); invalid
// UTF-8 becomes U+FFFD first.
std::string lower(std::string_view text);

}  // namespace sorvel::text
