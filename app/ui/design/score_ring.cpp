/*
 * Draws the ring and animates it. `paintEvent` lays the track first, then, once the shown value is
 * above zero, a blurred glow image and the shaded arc over it. `shown_` eases toward `value_` and
 * repaints on every step: the first show starts the grow-in, and `setValue` animates only after
 * that. `glow` keeps its last image and draws it again only when the size, the fraction or the
 * colour changes.
 */
#include "ui/design/score_ring.h"

#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "kit/core/motion_preference.h"
#include "ui/design/drawing.h"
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
  // Before the first show only `value_` changes; `showEvent` then grows the ring to it. The change
  // is announced either way.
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
  // Runs once per widget: showing it again after a hide does not replay the grow-in.
  if (appeared_) return;
  appeared_ = true;
  if (kit::MotionPreference::current().reduceMotion()) {
    shown_.jumpTo(value_);
  } else {
    shown_.animateTo(value_, Motion::easeOut(1.1).delayed(0.2));
  }
}

QRectF ScoreRing::ringRect() const {
  const QRectF inner = QRectF(rect()).marginsRemoved(QMarginsF(glowMargins()));
  // E.g. a 100×82 widget less 9 on each side leaves 82×64, so the square is 64 across, centred.
  const double side = std::max(0.0, std::min(inner.width(), inner.height()));
  return QRectF(inner.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
}

void ScoreRing::paintArc(QPainter& painter, double fraction, const QColor& color) const {
  const double inset = trackWidth / 2;
  // Inset by half the track so the pen's stroke stays inside `ringRect`.
  const QRectF ring = ringRect().adjusted(inset, inset, -inset, -inset);
  // The gradient goes once round the circle clockwise from the top: Qt's
  // conical gradient runs counter-clockwise, so its stops are mirrored.
  QConicalGradient shade(ring.center(), 90);
  QColor faint = color;
  faint.setAlphaF(0.6f * color.alphaF());
  shade.setColorAt(0, color);
  shade.setColorAt(1, faint);
  painter.setPen(QPen(QBrush(shade), trackWidth, Qt::SolidLine, Qt::RoundCap));
  painter.setBrush(Qt::NoBrush);
  // Angles are in sixteenths of a degree: start at the top (1440); a negative span runs clockwise,
  // e.g. 0.25 gives -1440.
  painter.drawArc(ring, 90 * 16, -static_cast<int>(std::lround(fraction * 360 * 16)));
}

const QImage& ScoreRing::glow(double fraction, double ratio) {
  const QSize size = (QSizeF(this->size()) * ratio).toSize();
  if (glow_.size() == size && glowFraction_ == fraction && glowColor_ == color_) return glow_;
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter g(&image);
    g.setRenderHint(QPainter::Antialiasing);
    g.scale(ratio, ratio);
    paintArc(g, fraction, color_);
    // The arc's own shading, in the colour at 60 %.
    QColor tint = color_;
    tint.setAlphaF(0.6f * color_.alphaF());
    // SourceIn keeps the arc's coverage and gives all of it the one tint.
    g.setCompositionMode(QPainter::CompositionMode_SourceIn);
    g.fillRect(QRectF(QPointF(0, 0), QSizeF(this->size())), tint);
  }
  // The radius is scaled so the blur looks the same at any device pixel ratio.
  gaussianBlur(image, glowRadius * ratio);
  image.setDevicePixelRatio(ratio);
  glow_ = image;
  glowFraction_ = fraction;
  glowColor_ = color_;
  return glow_;
}

void ScoreRing::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double inset = trackWidth / 2;
  p.setPen(QPen(Ink::surfaceSelected, trackWidth));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(ringRect().adjusted(inset, inset, -inset, -inset));

  const double fraction = std::clamp(shown_.value(), 0.0, 1.0);
  // At zero only the track is drawn, with no glow and no arc.
  if (fraction <= 0) return;
  p.drawImage(QPointF(0, 0), glow(fraction, devicePixelRatioF()));
  paintArc(p, fraction, color_);
}

}  // namespace sorvel::design

#include "moc_score_ring.cpp"
