/*
 * Reads the "[Desktop Entry]" group of desktop-entry text into ordered key/value pairs and answers
 * lookups on them. desktop_fields yields values as written; field finds the first pair through
 * raw_field and undoes its escapes with unescape; autostart_enabled decides from two field
 * lookups.
 */
#include "core/base/desktop_entry.h"

#include "core/base/text.h"

namespace sorvel::apps::linux {

Fields desktop_fields(std::string_view text) {
  Fields fields;
  bool in_entry = false;
  for (std::string_view line : text::lines(text)) {
    line = text::trim(line);  // also drops a carriage return before the line feed
    if (line.starts_with('[')) {
      // Each header resets the flag, so a later group closes the entry group and a repeated
      // "[Desktop Entry]" opens it again.
      in_entry = line == "[Desktop Entry]";
      continue;
    }
    if (!in_entry) continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = text::trim(line.substr(0, eq));
    // Skips localised keys such as "Name[xx]".
    if (key.find('[') != std::string_view::npos) continue;
    fields.emplace_back(std::string(key), std::string(text::trim(line.substr(eq + 1))));
  }
  return fields;
}

std::string unescape(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\' || i + 1 == raw.size()) {
      out += raw[i];
      continue;
    }
    // The pre-increment consumes the escaped character: "a\sb" becomes "a b", while "\q" keeps
    // both characters.
    switch (const char next = raw[++i]) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default:
        out += '\\';
        out += next;
    }
  }
  return out;
}

std::optional<std::string_view> raw_field(const Fields& fields, std::string_view key) {
  for (const auto& [k, v] : fields) {
    if (k == key) return std::string_view(v);
  }
  return std::nullopt;
}

std::optional<std::string> field(const Fields& fields, std::string_view key) {
  const std::optional<std::string_view> raw = raw_field(fields, key);
  return raw ? std::optional<std::string>(unescape(*raw)) : std::nullopt;
}

bool autostart_enabled(const Fields& fields) {
  if (field(fields, "Hidden") == "true") return false;
  if (const auto on = field(fields, "X-GNOME-Autostart-enabled")) return *on != "false";
  return true;
}

}  // namespace sorvel::apps::linux
