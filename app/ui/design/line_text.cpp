#include "ui/design/line_text.h"

#include <QPainter>
#include <cmath>

namespace sorvel::design {

LineText::LineText(QString text, KitType type, QColor color, Qt::TextElideMode mode, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), type_(type), color_(std::move(color)), mode_(mode) {
  installKitAccessibility();
  setFont(kitFont(type_));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void LineText::setText(const QString& text) {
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

QString LineText::shownText() const { return QFontMetricsF(font()).elidedText(text_, mode_, width()); }

QSize LineText::sizeHint() const {
  const KitText line(text_, type_);
  return {static_cast<int>(std::ceil(line.width())), static_cast<int>(std::ceil(line.height()))};
}

QSize LineText::minimumSizeHint() const { return {0, sizeHint().height()}; }

void LineText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setPen(color_);
  const KitText line(shownText(), type_);
  line.draw(p, QPointF(0, (height() - line.height()) / 2 + line.ascent()));
}

}  // namespace sorvel::design

#include "moc_line_text.cpp"
