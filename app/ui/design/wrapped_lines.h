#pragma once
// Plain text broken into lines of a width: the kit's one way of wrapping a
// text it draws itself. The lines break where a label's with word wrap do
// (at word boundaries; a line break starts a new line, and a tab or
// another control character is a space, as wrappedText has it), except
// that a word wider than the line (a name or a path from the machine)
// breaks inside itself instead of running past the line's end; each line
// stands on a whole pixel below the one before, as a label's do.
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QTextLayout>

class QFont;
class QPainter;

namespace sorvel::design {

class WrappedLines {
 public:
  WrappedLines(const QString& text, const QFont& font, double width, Qt::LayoutDirection direction = Qt::LeftToRight);
  WrappedLines(const WrappedLines&) = delete;
  WrappedLines& operator=(const WrappedLines&) = delete;

  int count() const { return layout_.lineCount(); }
  QTextLine line(int i) const { return layout_.lineAt(i); }
  // Where line `i` starts in the text.
  int start(int i) const { return layout_.lineAt(i).textStart(); }
  // The text of line `i`, without the spaces (or the newline) at its ends.
  QString text(int i) const;
  QStringList texts() const;
  // From the first line's top to the last line's bottom (not rounded).
  double height() const { return height_; }
  // The longest line's width.
  double naturalWidth() const;
  // Draws the lines with the first one's top left at `at`.
  void draw(QPainter* painter, QPointF at) const { layout_.draw(painter, at); }

 private:
  QTextLayout layout_;
  double height_ = 0;
};

}  // namespace sorvel::design
