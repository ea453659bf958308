/*
 * Lays the text out once in the constructor with QTextLayout, wrapping at word boundaries or, for
 * a word wider than the line, inside it, and stacks each line on a whole-pixel top below the one
 * before; the other methods only read the finished lines back from that layout.
 */
#include "ui/design/wrapped_lines.h"

#include <QFont>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ui/design/kit_type.h"

namespace sorvel::design {

WrappedLines::WrappedLines(const QString& text, const QFont& font, double width, Qt::LayoutDirection direction)
    : layout_(wrappedText(text), font) {
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setTextDirection(direction);
  layout_.setTextOption(option);
  layout_.beginLayout();
  for (QTextLine line = layout_.createLine(); line.isValid(); line = layout_.createLine()) {
    line.setLineWidth(std::max(1.0, width));
    height_ = std::ceil(height_);
    line.setPosition(QPointF(0, height_));
    height_ += line.ascent() + line.descent();
  }
  layout_.endLayout();
}

QString WrappedLines::text(int i) const {
  const QTextLine l = layout_.lineAt(i);
  return layout_.text().mid(l.textStart(), l.textLength()).trimmed();
}

QStringList WrappedLines::texts() const {
  QStringList out;
  for (int i = 0; i < count(); ++i) out << text(i);
  return out;
}

double WrappedLines::naturalWidth() const {
  double widest = 0;
  for (int i = 0; i < count(); ++i) widest = std::max(widest, layout_.lineAt(i).naturalTextWidth());
  return widest;
}

}  // namespace sorvel::design
