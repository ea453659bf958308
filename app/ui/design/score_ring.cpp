#include "ui/design/score_ring.h"

#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "kit/core/motion_preference.h"
#include "ui/design/tokens.h"

namespace sorvel::design {

ScoreRing::ScoreRing(double value, QColor color, QWidget* parent)
    : QWidget(parent), value_(std::clamp(value, 0.0, 1.0)), color_(std::move(color)), shown_(0, [this] { update(); }) {
  installKitAccessibility();
}

void ScoreRing::setValue(double value) {
  value = std::clamp(value, 0.0, 1.0);
  if (value == value_) return;
  value_ = value;
  if (appeared_) shown_.animateTo(value_, Motion::easeOut(0.6));
  announceChange(this);
}

void ScoreRing::setColor(const QColor& color) {
  color_ = color;
  update();
}

int ScoreRing::percent(double value) {
  // 0.29 × 100 is 28.999… in binary: the whole part alone would read 28.
  return static_cast<int>(std::floor(std::clamp(value, 0.0, 1.0) * 100 + 1e-9));
}

QString ScoreRing::accessibleText() const {
  return QStringLiteral("Salud ") + QString::number(percent(value_)) + QStringLiteral(" %");
}

void ScoreRing::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (appeared_) return;
  appeared_ = true;
  if (kit::MotionPreference::current().reduceMotion()) {
    shown_.jumpTo(value_);
  } else {
    shown_.animateTo(value_, Motion::easeOut(1.1).delayed(0.2));
  }
}

void ScoreRing::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double side = std::min(width(), height());
  const QRectF ring(QPointF((width() - side) / 2 + trackWidth / 2, (height() - side) / 2 + trackWidth / 2),
                    QSizeF(side - trackWidth, side - trackWidth));
  p.setPen(QPen(Ink::surfaceSelected, trackWidth));
  p.drawEllipse(ring);

  const double fraction = std::clamp(shown_.value(), 0.0, 1.0);
  if (fraction <= 0) return;
  // The gradient runs clockwise from the top: Qt's conical gradient runs
  // counter-clockwise from three o'clock, so its stops are mirrored.
  QConicalGradient shade(ring.center(), 90);
  QColor faint = color_;
  faint.setAlphaF(0.6f * color_.alphaF());
  shade.setColorAt(0, faint);
  shade.setColorAt(1 - fraction, color_);
  shade.setColorAt(1, faint);
  QPen arc(QBrush(shade), trackWidth, Qt::SolidLine, Qt::RoundCap);
  p.setPen(arc);
  p.drawArc(ring, 90 * 16, -static_cast<int>(std::lround(fraction * 360 * 16)));
}

}  // namespace sorvel::design
