#include "ui/design/line_text.h"

#include <QPainter>
#include <QStyle>
#include <algorithm>
#include <cmath>

#include "ui/design/wrapped_lines.h"

namespace sorvel::design {

LineText::LineText(QString text, KitType type, QColor color, Qt::TextElideMode mode, QWidget* parent)
    : QWidget(parent), text_(oneLineText(text)), type_(type), color_(std::move(color)), mode_(mode) {
  installKitAccessibility();
  setFont(kitFont(type_));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void LineText::setText(const QString& given) {
  const QString text = oneLineText(given);
  if (text == text_) return;
  text_ = text;
  updateGeometry();
  update();
  announceChange(this);
}

void LineText::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  update();
}

void LineText::keepWhole(bool kept) {
  if (kept == whole_) return;
  whole_ = kept;
  updateGeometry();
}

namespace {
// How far the ink of `text` reaches past its advance on the right: a glyph
// of some scripts (Arabic in the fonts that give it) stands out past its
// end.
double overhang(const QString& text, const QFont& font) {
  const QFontMetricsF metrics(font);
  return std::max(0.0, metrics.boundingRect(text).right() - metrics.horizontalAdvance(text));
}
}  // namespace

int LineText::wholeWidth() const {
  // Wide enough for its advance and its ink.
  const double advance = std::max(QFontMetricsF(font()).horizontalAdvance(text_), KitText(text_, type_).width());
  return static_cast<int>(std::ceil(advance + overhang(text_, font())));
}

QString LineText::shownText() const {
  if (QFontMetricsF(font()).horizontalAdvance(text_) <= width()) return text_;
  // Cut, it keeps room for the ink of its right end where that end stays:
  // its first letter when it runs right to left and is not cut there, its
  // last when it runs left to right and is cut elsewhere (a path's name,
  // "….pdf"). An end that goes is drawn as "…", within its advance.
  const bool keepsRightEnd = text_.isRightToLeft() ? mode_ != Qt::ElideLeft : mode_ != Qt::ElideRight;
  const double ink = keepsRightEnd ? overhang(text_, font()) : 0;
  return elidedText(text_, font(), width() - ink, mode_);
}

QSize LineText::sizeHint() const {
  return {wholeWidth(), static_cast<int>(std::ceil(KitText(text_, type_).height()))};
}

QSize LineText::minimumSizeHint() const { return {0, sizeHint().height()}; }

void LineText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setPen(color_);
  const KitText line(shownText(), type_);
  line.draw(p, QPointF(0, (height() - line.height()) / 2 + line.ascent()));
}

ClampedText::ClampedText(QString text, KitType type, QColor color, int maxLines, QWidget* parent)
    : QWidget(parent), text_(oneLineText(text)), type_(type), color_(std::move(color)), maxLines_(std::max(1, maxLines)) {
  installKitAccessibility();
  setFont(kitFont(type_));
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void ClampedText::setText(const QString& given) {
  const QString text = oneLineText(given);
  if (text == text_) return;
  text_ = text;
  updateGeometry();
  update();
  announceChange(this);
}

QStringList ClampedText::linesFor(int width) const {
  const WrappedLines wrapped(text_, font(), width);
  QStringList lines;
  for (int i = 0; i < wrapped.count(); ++i) {
    if (lines.size() == maxLines_ - 1) {
      // The last line holds the rest, cut with an ellipsis when it is longer.
      lines << elidedText(text_.mid(wrapped.start(i)).simplified(), font(), width);
      break;
    }
    lines << wrapped.text(i);
  }
  return lines;
}

QSize ClampedText::sizeHint() const {
  const int width = static_cast<int>(std::ceil(KitText(text_, type_).width()));
  return {width, heightForWidth(width)};
}

QSize ClampedText::minimumSizeHint() const {
  return {static_cast<int>(std::ceil(widestLetter(text_, font()))), sizeHint().height()};
}

int ClampedText::heightForWidth(int width) const {
  const auto count = std::max<qsizetype>(1, linesFor(width).size());
  return static_cast<int>(std::ceil(QFontMetricsF(font()).lineSpacing() * static_cast<double>(count)));
}

void ClampedText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setPen(color_);
  const QFontMetricsF metrics(font());
  double y = metrics.ascent();
  for (const QString& line : linesFor(width())) {
    KitText(line, type_).draw(p, QPointF(0, y));
    y += metrics.lineSpacing();
  }
}

WrappingLabel::WrappingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
}

QSize WrappingLabel::sizeHint() const {
  const QSize label = QLabel::sizeHint();
  const int width = std::min(label.width(), fontMetrics().averageCharWidth() * 80);
  return width == label.width() ? label : QSize(width, heightForWidth(width));
}

QSize WrappingLabel::minimumSizeHint() const {
  const QMargins m = contentsMargins();
  return {static_cast<int>(std::ceil(widestLetter(text(), font()))) + m.left() + m.right() + 2 * margin(),
          QLabel::minimumSizeHint().height()};
}

int WrappingLabel::heightForWidth(int width) const {
  const QMargins m = contentsMargins();
  const int room = width - m.left() - m.right() - 2 * margin();
  const WrappedLines lines(text(), font(), room, layoutDirection());
  return static_cast<int>(std::ceil(lines.height())) + m.top() + m.bottom() + 2 * margin();
}

void WrappingLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = contentsRect().marginsRemoved(QMargins(margin(), margin(), margin(), margin()));
  const WrappedLines lines(text(), font(), r.width(), layoutDirection());
  const double height = lines.height();
  // A text that runs right to left stands at the other side, as in a label.
  const Qt::Alignment align =
      QStyle::visualAlignment(text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight, alignment());
  double top = 0;
  if (align & Qt::AlignBottom)
    top = r.height() - height;
  else if (align & Qt::AlignVCenter)
    top = (r.height() - height) / 2;
  p.setPen(QPen(palette().brush(foregroundRole()), 1));
  p.setClipRect(r);
  for (int i = 0; i < lines.count(); ++i) {
    const QTextLine line = lines.line(i);
    double left = 0;
    if (align & Qt::AlignRight)
      left = r.width() - line.horizontalAdvance();
    else if (align & Qt::AlignHCenter)
      left = (r.width() - line.horizontalAdvance()) / 2;
    line.draw(&p, QPointF(r.x() + left, r.y() + top));
  }
}

}  // namespace sorvel::design

#include "moc_line_text.cpp"
