#include "kit/core/desktop_entry.h"

#include "kit/core/regular_file.h"
#include "kit/core/tool_runner.h"

namespace sorvel::kit::DesktopEntry {
namespace {

QString unescape(QStringView raw) {
  QString out;
  out.reserve(raw.size());
  for (qsizetype i = 0; i < raw.size(); ++i) {
    const QChar c = raw[i];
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
      default:
        // Not an entry escape: kept for the key's own rules (Exec quoting).
        out += c;
        out += next;
    }
  }
  return out;
}

}  // namespace

std::optional<QString> value(const QString& text, const QString& key) {
  bool inEntry = false;
  for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    if (line.startsWith(QLatin1Char('['))) {
      inEntry = line == QLatin1String("[Desktop Entry]");
      continue;
    }
    if (!inEntry) continue;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0) continue;
    if (line.left(eq).trimmed() != key) continue;
    return unescape(line.mid(eq + 1).trimmed());
  }
  return std::nullopt;
}

std::optional<QString> fileValue(const QString& path, const QString& key) {
  const auto bytes = RegularFile::read(path, 256 * 1024);
  if (!bytes) return std::nullopt;
  return value(ToolRunner::strictUtf8(*bytes), key);
}

}  // namespace sorvel::kit::DesktopEntry
