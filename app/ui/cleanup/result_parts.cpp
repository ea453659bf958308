/*
 * Holds the card surface that follows the pointer and the underlined text button whose colour
 * eases. A new colour takes the colour drawn at that moment as its start, then drives a fraction
 * from 0 to 1, and painting mixes start and target by it, so a change made mid-ease carries on
 * from where the colour stands.
 */
#include "ui/cleanup/result_parts.h"

#include <QLabel>
#include <QPainter>

#include <cmath>

#include "ui/design/drawing.h"
#include "ui/design/motion.h"

namespace sorvel::cleanup {

HoverCard::HoverCard(double radius, QWidget* parent) : SurfaceFrame(radius, parent) {}

// The base class sees the event first; then the look changes and listeners hear of it.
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
    : KitButton(parent),
      type_(type),
      from_(design::Ink::textSecondary),
      to_(design::Ink::textSecondary),
      towards_(1, [this] { update(); }) {
  setText(label);
  setFont(design::kitFont(type_));
  setCursor(Qt::PointingHandCursor);
}

void UnderlinedButton::setColor(const QColor& color) {
  // An unchanged target returns early, so repeated calls do not restart the ease.
  if (color == to_) return;
  from_ = shownColor();
  to_ = color;
  towards_.jumpTo(0);
  design::animateIfShown(towards_, 1, design::Motion::hover, this);
}

QColor UnderlinedButton::shownColor() const { return design::mix(from_, to_, towards_.value()); }

QSize UnderlinedButton::sizeHint() const {
  const QFontMetrics metrics(font());
  return {metrics.horizontalAdvance(text()) + 2, metrics.height() + 2};
}

void UnderlinedButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QFont underlined = font();
  underlined.setUnderline(true);
  p.setFont(underlined);
  p.setPen(shownColor());
  p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
}

}  // namespace sorvel::cleanup

#include "moc_result_parts.cpp"
