#pragma once
// The kit's one small indeterminate progress indicator, for a row, a button
// or a panel that is working: a faint ring and a quarter arc turning once a
// second, 16 px by default. It turns on the kit's shared ticker, so it
// stands still wherever decorations do (hidden, inactive window, reduced
// motion, a snapshot run, a grab), and draws in white inks, for the dark
// pages and the menu-bar widget's dark panel.
//
// To assistive technology it is decoration beside a text that says what
// runs ("Midiendo…"); standing in the place of an action whose work runs (a
// "Quitar", a tool's button) it is a progress indicator that says "En
// curso", or names that work ("Quitar Spotify: en curso").
#include <QWidget>

#include "ui/design/accessibility.h"

namespace sorvel::design {

class LiveClock;

class SmallSpinner : public QWidget, public KitAccessible {
  Q_OBJECT
 public:
  enum class Speech { decoration, inFlight };
  static inline const QString inFlightText = QStringLiteral("En curso");

  explicit SmallSpinner(double side = 16, QWidget* parent = nullptr);
  SmallSpinner(double side, Speech speech, QWidget* parent = nullptr);
  // Degrees the arc has turned at a wall time, clockwise, 0 … 360.
  static double turn(double wallSeconds);
  // The spinner's picture moves now.
  bool turning() const;
  // The action whose work it stands for ("Quitar Spotify"), for its name.
  void setWork(const QString& action);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  QAccessible::Role accessibleRole() const override;
  QString accessibleText() const override;
  bool decorative() const override { return speech_ == Speech::decoration; }

  static constexpr double turnSeconds = 1.0;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double side_;
  Speech speech_;
  QString work_;
  LiveClock* clock_;
};

}  // namespace sorvel::design
