#pragma once
// The text a reader sees in what the design kit cut or wrapped: without the
// invisible marks a cut may add (the direction marks, and the joiner that
// keeps a letter's joined form), and a wrapped text's lines read as one.
#include <QChar>
#include <QString>
#include <QStringList>

namespace sorvel::design::testing {

inline QString withoutCutMarks(QString text) {
  for (char16_t mark : {u'\u200d', u'\u200e', u'\u200f'}) text.remove(QChar(mark));
  return text;
}

// The lines of `text` as shown, read as one: where a line ended inside a
// word, the next goes on without a space.
inline QString readAsOne(const QStringList& lines, const QString& text) {
  QString out;
  for (const QString& line : lines) {
    const QString shown = withoutCutMarks(line);
    if (shown.isEmpty()) continue;
    if (!out.isEmpty() && !text.startsWith(out + shown.front())) out += QLatin1Char(' ');
    out += shown;
  }
  return out;
}

}  // namespace sorvel::design::testing
