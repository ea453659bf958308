#pragma once
// Desktop-entry files (application launchers and autostart entries): the one
// reading of their "[Desktop Entry]" group that the application inventory,
// the startup listing and the autostart switch all use.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sorvel::apps::linux {

using Fields = std::vector<std::pair<std::string, std::string>>;

// The key/value pairs of the "[Desktop Entry]" group, in file order,
// duplicates kept. Lines are split at "\n" (a trailing "\r" dropped) and
// trimmed; lines before the first header and in any other group are
// ignored, as are lines without "=" and localised keys (holding "[").
Fields desktop_fields(std::string_view text);

// The value of the first pair with `key`.
std::optional<std::string_view> field(const Fields& fields, std::string_view key);

// Whether an autostart entry starts: not when "Hidden" is exactly "true";
// else not when "X-GNOME-Autostart-enabled" is exactly "false"; else it does.
bool autostart_enabled(const Fields& fields);

}  // namespace sorvel::apps::linux
