#pragma once
// Reading files of the freedesktop key-file format, which desktop entries
// and icon theme indexes share: "[Group]" headers, "key=value" lines and
// "#" comments. Any thread.
//
// - Lines are split at "\n" and trimmed (so a carriage return before the
//   line feed goes too). Lines before the first header belong to no group.
// - A header is a line that starts with "["; its name is what lies between
//   the brackets. A group named twice is read as one, in file order.
// - In a group, a line without "=" is ignored; the key is the text before
//   the first "=", the value the text after it, both trimmed. A localised
//   key (holding "[", as Name[es]) is left out: the plain key is what is
//   read.
// - A value's escapes \s \n \t \r \\ are undone as it is read; a
//   backslash before any other character stays. A value whose backslashes
//   are its own key's rules (an Exec value's quoting, as the engine reads
//   it) is read as written.
// - The first value of a key wins: a later line with the same key is kept
//   but never read.
#include <QByteArray>
#include <QString>
#include <QAnyStringView>
#include <QStringView>

#include <optional>
#include <utility>
#include <vector>

namespace sorvel::kit::KeyFile {

struct Group {
  QString name;
  std::vector<std::pair<QString, QString>> entries;  // in file order, values as written

  // The first value of `key`, its escapes undone; none when the group has
  // no such key.
  std::optional<QString> value(QAnyStringView key) const;
  // The first value of `key` as written.
  std::optional<QString> rawValue(QAnyStringView key) const;
};

// The groups of `text`, in the order of their first header.
std::vector<Group> read(const QString& text);

// The group called `name` among `groups`; null when there is none.
const Group* find(const std::vector<Group>& groups, QAnyStringView name);

// `bytes` as text when they are valid UTF-8; none when they are not.
std::optional<QString> utf8(const QByteArray& bytes);

// The text of the regular file at `path`, at most `maxBytes` of it, when it
// is valid UTF-8; none when it cannot be read or is not.
std::optional<QString> fileText(const QString& path, qint64 maxBytes);

// `raw` with the escapes \s \n \t \r \\ undone.
QString unescape(QStringView raw);

}  // namespace sorvel::kit::KeyFile
