#pragma once
// The built-in catalogues, embedded in the program at build time from
// engine/core/catalogues/NAME.json.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/base/json_read.h"

namespace sorvel::catalogues {

// The text of catalogue NAME (for example "cleanup" or "tweaks"), or none.
std::optional<std::string_view> text(std::string_view name);

// Reads a built-in catalogue's text with `read`. A catalogue that is missing
// or does not read is a fault of the build, not of the run: it throws
// std::logic_error whose message is `fault` followed by the read error, and
// the run ends as an internal failure.
template <class Read>
auto read_builtin(std::string_view fault, std::optional<std::string_view> text, Read&& read)
    -> decltype(read(std::string_view{})) {
  if (!text) throw std::logic_error(std::string(fault) + ": the catalogue is missing from the build");
  try {
    return read(*text);
  } catch (const json::ReadError& e) {
    throw std::logic_error(std::string(fault) + ": " + e.what());
  }
}

}  // namespace sorvel::catalogues
