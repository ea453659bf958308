#include "ui/design/notice_line.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ui/design/drawing.h"
#include "ui/design/kit_icon.h"
#include "ui/design/kit_type.h"
#include "ui/design/wrapped_lines.h"

namespace sorvel::design {

// The notice's text laid out in lines for the width of the whole notice.
class NoticeLine::Lines {
 public:
  Lines(const QString& text, double width)
      : lines_(text, kitFont(KitType::meta), std::max(1.0, width - glyphBox() - spacing)) {}
  static double glyphBox() { return glyphSize * 1.2; }
  // The notice's height: its lines to a whole pixel, or the glyph when it is
  // taller.
  double height() const { return std::max(glyphBox(), std::ceil(lines_.height())); }
  // The width the notice needs for its longest line.
  double width() const { return glyphBox() + spacing + lines_.naturalWidth(); }
  QStringList texts() const { return lines_.texts(); }
  // The glyph beside the first line, the lines beside it, from `top`.
  void draw(QPainter& p, double top, const QColor& tint) const {
    const double box = glyphBox();
    const double first = lines_.count() > 0 ? lines_.line(0).height() : 0;
    const double firstMiddle = top + std::max(box, first) / 2;
    paintGlyph(p, QRectF(0, firstMiddle - box / 2, box, box), KitIcon::mark(KitIcon::Mark::warning).symbol(),
               glyphSize, QFont::Normal, tint);
    p.setPen(tint);
    lines_.draw(&p, QPointF(box + spacing, firstMiddle - first / 2));
  }

 private:
  WrappedLines lines_;
};

NoticeLine::NoticeLine(QString text, QColor tint, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), tint_(std::move(tint)) {
  installKitAccessibility();
  setAttribute(Qt::WA_TranslucentBackground);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void NoticeLine::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  updateGeometry();
  update();
  announceChange(this);
}

QSize NoticeLine::sizeHint() const {
  const double oneLine = Lines(text_, 1e6).width();
  const int width = std::min(ceilInt(oneLine), maximumWidth());
  return {width, heightForWidth(width)};
}

QSize NoticeLine::minimumSizeHint() const {
  // A word wider than the line breaks inside itself, so the notice asks
  // for no more than one letter beside its glyph: a name from the machine
  // never widens what holds it. Its height follows its width
  // (heightForWidth); at the least one line.
  const double letter = widestLetter(text_, kitFont(KitType::meta));
  return {std::min(ceilInt(Lines::glyphBox() + spacing + letter), maximumWidth()), sizeHint().height()};
}

int NoticeLine::heightForWidth(int width) const {
  // A layout may offer more than the notice's maximum width.
  return heightFor(text_, std::min(width, maximumWidth()));
}

int NoticeLine::heightFor(const QString& text, int width) { return ceilInt(Lines(text, width).height()); }

QStringList NoticeLine::shownLines() const { return Lines(text_, width()).texts(); }

void NoticeLine::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Lines lines(text_, width());
  // Given more height than its lines need, the notice keeps them in the middle.
  lines.draw(p, std::max(0.0, (height() - lines.height()) / 2), tint_);
}

}  // namespace sorvel::design

#include "moc_notice_line.cpp"
