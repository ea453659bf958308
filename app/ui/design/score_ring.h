#pragma once
// The animated score ring of the result headers: an 8 px track in the
// selected-surface ink and, over it, an arc from the top clockwise to the
// shown value with round ends, shaded from the colour at 60 % opacity to
// the colour. On its first showing it grows from 0 to its value (ease-out
// 1.1 s after 0.2 s; at once when motion is reduced); a new value is
// reached in an ease-out of 0.6 s. It says "Salud N %".
#include <QColor>
#include <QWidget>

#include "ui/design/accessibility.h"
#include "ui/design/motion.h"

namespace sorvel::design {

class ScoreRing : public QWidget, public KitAccessible {
  Q_OBJECT
 public:
  static constexpr double trackWidth = 8;

  ScoreRing(double value, QColor color, QWidget* parent = nullptr);
  // Values are kept within 0…1.
  void setValue(double value);
  void setColor(const QColor& color);
  double value() const { return value_; }
  // The whole percent the ring announces: the whole part of value × 100.
  static int percent(double value);
  // The value drawn now.
  double shown() const { return shown_.value(); }

  QSize sizeHint() const override { return {64, 64}; }
  QAccessible::Role accessibleRole() const override { return QAccessible::ProgressBar; }
  QString accessibleText() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  double value_;
  QColor color_;
  bool appeared_ = false;
  AnimatedValue shown_;
};

}  // namespace sorvel::design
