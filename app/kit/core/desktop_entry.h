#pragma once
// Reading the "[Desktop Entry]" group of a desktop entry file: the values
// the protection audit and the application names need. Any thread.
#include <QString>

#include <optional>

namespace sorvel::kit::DesktopEntry {

// The first value of `key` in the "[Desktop Entry]" group of `text` (lines
// trimmed; other groups, comments and localised keys ignored), with the
// entry's escapes \s \n \t \r \\ undone; none when absent.
std::optional<QString> value(const QString& text, const QString& key);

// The same from the regular file at `path` (UTF-8, at most 256 KiB); none
// when it cannot be read.
std::optional<QString> fileValue(const QString& path, const QString& key);

}  // namespace sorvel::kit::DesktopEntry
