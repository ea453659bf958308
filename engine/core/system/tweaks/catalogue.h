#pragma once
// The built-in tweak catalogue: a JSON document embedded in the program
// (engine/core/catalogues/tweaks.json), read with the strict reader each time
// a tweak service is built.
#include <string_view>
#include <vector>

#include "core/system/tweaks/model.h"

namespace sorvel::tweaks {

// The catalogue document's root. Its other keys ("version", "notes") are
// skipped like any unknown key.
struct TweakFile {
  std::vector<Tweak> tweaks;  // in catalogue order
};

// Reads a catalogue document; fails with json::ReadError.
TweakFile read_tweak_file(std::string_view text);

// The tweaks of a built-in catalogue text, in catalogue order. A catalogue
// that does not read is a fault of the build: this throws std::logic_error
// with "rules/tweaks.json is valid; see the tweaks tests: " and the read
// error, which ends the run as an internal failure.
std::vector<Tweak> catalogue_tweaks(std::string_view text);

// The tweaks of the catalogue built into the program (the same failure).
std::vector<Tweak> builtin_tweaks();

}  // namespace sorvel::tweaks
