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
// duplicates kept, values as written. Lines are split at "\n" (a trailing
// "\r" dropped) and trimmed; lines before the first header and in any
// other group are ignored, as are lines without "=" and localised keys
// (holding "[").
Fields desktop_fields(std::string_view text);

// A value with its escapes \s \n \t \r and \\ undone (a space, a line
// feed, a tab, a carriage return, a backslash); a backslash before any
// other character, or at the end, stays as it is.
std::string unescape(std::string_view raw);

// The value of the first pair with `key`, its escapes undone.
std::optional<std::string> field(const Fields& fields, std::string_view key);
// The same as written: an Exec value, whose backslashes are its quoting's
// (see apps::linux::exec_program).
std::optional<std::string_view> raw_field(const Fields& fields, std::string_view key);

// Whether an autostart entry starts: not when "Hidden" is exactly "true";
// else not when "X-GNOME-Autostart-enabled" is exactly "false"; else it does.
bool autostart_enabled(const Fields& fields);

}  // namespace sorvel::apps::linux
