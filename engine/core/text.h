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

// The text without Unicode white space (the White_Space property: ASCII
// space, tab to carriage return, U+0085, U+00A0, U+1680, U+2000 to U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000) at either end.
std::string_view trim(std::string_view s);

}  // namespace sorvel::text
