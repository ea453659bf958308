#pragma once
// The animated score ring of the result headers: an 8 px track in the
// selected-surface ink and, over it, an arc from the top clockwise to the
// shown value with round ends. The arc is shaded by a gradient that goes
// once round the whole circle, clockwise from the top, from the colour at
// 60 % opacity to the colour, so a short arc stays faint and a full one
// ends in the colour; it glows in the colour at 60 % (blur radius 6). On
// its first showing it grows from 0 to its value (ease-out 1.1 s after
// 0.2 s; at once when motion is reduced); a new value is reached in an
// ease-out of 0.6 s. It says "Salud N %".
//
// The widget keeps `glowRoom` on every side for the glow: the ring is the
// widget less that room, and a caller lines it up by placing it with
// `design::addBleeding(layout, ring, ScoreRing::glowMargins())`.
#include <QColor>
#include <QImage>
#include <QMargins>
#include <QWidget>

#include "ui/design/accessibility.h"
#include "ui/design/motion.h"

namespace sorvel::design {

class ScoreRing : public QWidget, public KitAccessible {
  Q_OBJECT
 public:
  static constexpr double trackWidth = 8;
  static constexpr double glowRadius = 6;
  static constexpr int glowRoom = 9;  // how far the glow reaches past the ring
  static QMargins glowMargins() { return {glowRoom, glowRoom, glowRoom, glowRoom}; }

  ScoreRing(double value, QColor color, QWidget* parent = nullptr);
  // Values are kept within 0…1.
  void setValue(double value);
  void setColor(const QColor& color);
  double value() const { return value_; }
  // The whole percent the ring announces: the whole part of value × 100.
  static int percent(double value);
  // The value drawn now.
  double shown() const { return shown_.value(); }
  // The square the ring's track fills: the widget less the glow's room.
  QRectF ringRect() const;

  QSize sizeHint() const override { return {64 + 2 * glowRoom, 64 + 2 * glowRoom}; }
  QAccessible::Role accessibleRole() const override { return QAccessible::ProgressBar; }
  QString accessibleText() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void paintArc(QPainter& painter, double fraction, const QColor& color) const;
  const QImage& glow(double fraction, double ratio);

  double value_;
  QColor color_;
  bool appeared_ = false;
  AnimatedValue shown_;
  // The glow as last drawn, and what it was drawn for.
  QImage glow_;
  double glowFraction_ = -1;
  QColor glowColor_;
};

}  // namespace sorvel::design
