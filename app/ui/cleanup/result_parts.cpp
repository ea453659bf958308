#include "ui/cleanup/result_parts.h"

#include <QLabel>
#include <QPainter>

#include <cmath>

namespace sorvel::cleanup {

NamedCheckbox::NamedCheckbox(QString name, const design::WorldColors& world, QWidget* parent)
    : RoundCheckbox(QString(), world, parent), name_(std::move(name)) {}

HoverCard::HoverCard(double radius, QWidget* parent) : SurfaceFrame(radius, parent) {}

void HoverCard::enterEvent(QEnterEvent* event) {
  SurfaceFrame::enterEvent(event);
  setHovering(true);
  emit hoverChanged(true);
}

void HoverCard::leaveEvent(QEvent* event) {
  SurfaceFrame::leaveEvent(event);
  setHovering(false);
  emit hoverChanged(false);
}

UnderlinedButton::UnderlinedButton(const QString& label, design::KitType type, QWidget* parent)
    : KitButton(parent), type_(type), color_(design::Ink::textSecondary) {
  setText(label);
  setFont(design::kitFont(type_));
  setCursor(Qt::PointingHandCursor);
}

void UnderlinedButton::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  update();
}

QSize UnderlinedButton::sizeHint() const {
  const QFontMetrics metrics(font());
  return {metrics.horizontalAdvance(text()) + 2, metrics.height() + 2};
}

void UnderlinedButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QFont underlined = font();
  underlined.setUnderline(true);
  p.setFont(underlined);
  p.setPen(color_);
  p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
}

}  // namespace sorvel::cleanup
