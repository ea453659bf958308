#include "core/base/desktop_entry.h"

#include "core/base/text.h"

namespace sorvel::apps::linux {

Fields desktop_fields(std::string_view text) {
  Fields fields;
  bool in_entry = false;
  for (std::string_view line : text::lines(text)) {
    line = text::trim(line);  // also drops a carriage return before the line feed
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
