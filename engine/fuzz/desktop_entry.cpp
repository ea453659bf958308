// Desktop entries: the "[Desktop Entry]" fields, the autostart switch, the
// program of an Exec line, and the tweak's reading of the same file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/base/desktop_entry.h"
#include "core/inventory/apps_linux.h"
#include "core/system/tweaks/access.h"
#include "fuzz_input.h"

using namespace sorvel;

SORVEL_FUZZ_TARGET(desktop_entry) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const apps::linux::Fields fields = apps::linux::desktop_fields(text);
  apps::linux::autostart_enabled(fields);
  if (const auto exec = apps::linux::raw_field(fields, "Exec")) apps::linux::exec_program(*exec);
  apps::linux::exec_program(text);
  tweaks::desktop_entry_enabled(text);
  tweaks::significant_lines(text);
  return 0;
}
