#include "core/desktop_entry.h"

#include "core/text.h"

namespace sorvel::apps::linux {

Fields desktop_fields(std::string_view text) {
  Fields fields;
  bool in_entry = false;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = text::trim(line);
    if (line.starts_with('[')) {
      in_entry = line == "[Desktop Entry]";
      continue;
    }
    if (!in_entry) continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = text::trim(line.substr(0, eq));
    if (key.find('[') != std::string_view::npos) continue;
    fields.emplace_back(std::string(key), std::string(text::trim(line.substr(eq + 1))));
  }
  return fields;
}

std::optional<std::string_view> field(const Fields& fields, std::string_view key) {
  for (const auto& [k, v] : fields) {
    if (k == key) return std::string_view(v);
  }
  return std::nullopt;
}

bool autostart_enabled(const Fields& fields) {
  if (field(fields, "Hidden") == "true") return false;
  if (const auto on = field(fields, "X-GNOME-Autostart-enabled")) return *on != "false";
  return true;
}

}  // namespace sorvel::apps::linux
