#pragma once
// The small indeterminate spinner of a row or a button that is working: a
// faint ring and a quarter arc turning once a second, 16 px by default. It
// turns on the kit's shared ticker, so it stands still wherever decorations
// do (hidden, inactive window, reduced motion, a snapshot run, a grab).
// Decoration for assistive technology: the row's own text says what runs.
#include <QWidget>

#include "ui/design/accessibility.h"

namespace sorvel::design {

class LiveClock;

class SmallSpinner : public QWidget, public KitAccessible {
  Q_OBJECT
 public:
  explicit SmallSpinner(double side = 16, QWidget* parent = nullptr);
  // Degrees the arc has turned at a wall time, clockwise, 0 … 360.
  static double turn(double wallSeconds);
  // The spinner's picture moves now.
  bool turning() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  QAccessible::Role accessibleRole() const override { return QAccessible::Animation; }
  bool decorative() const override { return true; }

  static constexpr double turnSeconds = 1.0;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double side_;
  LiveClock* clock_;
};

}  // namespace sorvel::design
