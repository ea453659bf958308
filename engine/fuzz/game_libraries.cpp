// Game-library files: Steam's libraryfolders.vdf read line by line as the
// library listing reads it, and an Epic launcher manifest.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/base/text.h"
#include "core/inventory/gaming.h"
#include "fuzz_input.h"

using namespace sorvel;

SORVEL_FUZZ_TARGET(game_libraries) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (text::is_valid_utf8(bytes))
    for (const std::string_view line : text::lines(bytes)) gaming::vdf_library_path(line);
  gaming::manifest_install_location(bytes);
  return 0;
}
