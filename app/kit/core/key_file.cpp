/*
 * Parses key-file text line by line into groups of raw key/value pairs and looks values up,
 * undoing escapes only when a value is read; fileText chains a size-limited regular-file read into
 * strict UTF-8 decoding.
 */
#include "kit/core/key_file.h"

#include <QStringDecoder>

#include "kit/core/regular_file.h"

namespace sorvel::kit::KeyFile {

std::optional<QString> Group::rawValue(QAnyStringView key) const {
  for (const auto& [k, v] : entries)
    if (QAnyStringView::equal(k, key)) return v;
  return std::nullopt;
}

std::optional<QString> Group::value(QAnyStringView key) const {
  const std::optional<QString> raw = rawValue(key);
  return raw ? std::optional<QString>(unescape(*raw)) : std::nullopt;
}

std::vector<Group> read(const QString& text) {
  std::vector<Group> groups;
  Group* group = nullptr;
  // `group` points into `groups`; it is set again right after each emplace_back, so a reallocation
  // never leaves it pointing at a moved element.
  for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    if (line.startsWith(QLatin1Char('['))) {
      // A header without its closing bracket names no group anyone asks for.
      const QStringView name = line.endsWith(QLatin1Char(']')) ? line.mid(1, line.size() - 2) : line;
      group = nullptr;
      for (Group& known : groups)
        if (known.name == name) group = &known;
      if (!group) group = &groups.emplace_back(Group{name.toString(), {}});
      continue;
    }
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (!group || eq < 0) continue;
    const QStringView key = line.left(eq).trimmed();
    // Only the key is checked, so "Name[es]=x" is skipped while a value that holds "[" is kept.
    if (key.contains(QLatin1Char('['))) continue;
    group->entries.emplace_back(key.toString(), line.mid(eq + 1).trimmed().toString());
  }
  return groups;
}

const Group* find(const std::vector<Group>& groups, QAnyStringView name) {
  for (const Group& group : groups)
    if (QAnyStringView::equal(group.name, name)) return &group;
  return nullptr;
}

std::optional<QString> utf8(const QByteArray& bytes) {
  // Stateless: each call stands alone, so a sequence cut off at the end of `bytes` counts as an
  // error instead of waiting for more input.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

std::optional<QString> fileText(const QString& path, qint64 maxBytes) {
  const std::optional<QByteArray> bytes = RegularFile::read(path, maxBytes);
  return bytes ? utf8(*bytes) : std::nullopt;
}

QString unescape(QStringView raw) {
  QString out;
  out.reserve(raw.size());
  for (qsizetype i = 0; i < raw.size(); ++i) {
    const QChar c = raw[i];
    // A backslash that ends the value has nothing to escape and is kept as it is.
    if (c != QLatin1Char('\\') || i + 1 == raw.size()) {
      out += c;
      continue;
    }
    const QChar next = raw[++i];
    switch (next.unicode()) {
      case 's': out += QLatin1Char(' '); break;
      case 'n': out += QLatin1Char('\n'); break;
      case 't': out += QLatin1Char('\t'); break;
      case 'r': out += QLatin1Char('\r'); break;
      case '\\': out += QLatin1Char('\\'); break;
      // Example: "a\qb" keeps both the backslash and the q, so only the five listed escapes change
      // a value.
      default:
        out += c;
        out += next;
    }
  }
  return out;
}

}  // namespace sorvel::kit::KeyFile
