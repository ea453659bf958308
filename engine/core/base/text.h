#pragma once
// Paths are bytes as the operating system gives them. Wherever one becomes
// text (a JSON line, a progress detail, a comparison with user text) it goes
// through these helpers, which put U+FFFD in place of each invalid sequence.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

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

// The text's lines, split at each line feed (kept out of the lines); a last
// line without a line feed counts, a final line feed makes no empty line.
std::vector<std::string_view> lines(std::string_view text);

// Whether two texts are equal when ASCII letters are compared without
// regard to case (other bytes exactly).
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

// The number of Unicode scalar values (characters) of UTF-8 text.
std::size_t scalar_count(std::string_view text);

// The system's message for an errno value, as errors are shown to the user.
std::string os_error(int err);

// The text lower-cased by Unicode's full case mapping (root locale); invalid
// UTF-8 becomes U+FFFD first.
std::string lower(std::string_view text);

}  // namespace sorvel::text
