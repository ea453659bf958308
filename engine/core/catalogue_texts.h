#pragma once
// The built-in catalogues, embedded in the program at build time from
// engine/core/catalogues/NAME.json.
#include <optional>
#include <string_view>

namespace sorvel::catalogues {

// The text of catalogue NAME (for example "cleanup" or "tweaks"), or none.
std::optional<std::string_view> text(std::string_view name);

}  // namespace sorvel::catalogues
