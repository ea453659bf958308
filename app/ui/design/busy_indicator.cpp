/*
 * Paints eight spokes whose alpha fades with their distance behind a leading spoke, and repaints
 * about every 83 ms while the timer runs. The timer runs only between show and hide, and is not
 * started when reduced motion is asked, so turning() is false and the lead stays at spoke 0.
 */
#include "ui/design/busy_indicator.h"

#include <QPainter>

#include <cmath>

#include "kit/core/motion_preference.h"
#include "ui/design/motion.h"
#include "ui/design/tokens.h"

namespace sorvel::design {

BusyIndicator::BusyIndicator(double side, QWidget* parent) : QWidget(parent), side_(side) {
  installKitAccessibility();
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedSize(sizeHint());
  timer_.setInterval(83);
  connect(&timer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

QSize BusyIndicator::sizeHint() const {
  const int side = static_cast<int>(std::ceil(side_));
  return {side, side};
}

void BusyIndicator::showEvent(QShowEvent*) {
  if (!kit::MotionPreference::current().reduceMotion()) timer_.start();
}

void BusyIndicator::hideEvent(QHideEvent*) { timer_.stop(); }

void BusyIndicator::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  constexpr int spokes = 8;
  const double r = side_ / 2;
  // The lead is derived from the kit clock, not counted per tick, so timer jitter does not change
  // the speed: at 2.5 s, 30 mod 8 gives spoke 6.
  const int lead = turning() ? static_cast<int>(std::fmod(kitClock().monotonicSeconds() * 12, spokes)) : 0;
  p.translate(QRectF(rect()).center());
  for (int i = 0; i < spokes; ++i) {
    // Spokes behind the lead, wrapping: lead 1 and spoke 3 give age 6, so alpha × 0.25.
    const int age = (lead - i + spokes) % spokes;
    QColor ink = Ink::textSecondary;
    ink.setAlphaF(static_cast<float>(ink.alphaF() * (1.0 - age / double(spokes))));
    p.setPen(QPen(ink, std::max(1.5, side_ / 10), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(0, -r * 0.45), QPointF(0, -r * 0.9));
    p.rotate(360.0 / spokes);
  }
}

}  // namespace sorvel::design

#include "moc_busy_indicator.cpp"
