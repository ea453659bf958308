/*
 * Paints a faint full ring and a quarter arc whose angle comes from a LiveClock's wall time, and
 * presents itself to assistive technology either as decoration or as a progress indicator. The
 * angle is a pure function of time through turn(), so each repaint draws the arc where the clock
 * says, however many frames were missed. The Speech given at construction sets the role, whether
 * the spinner is decorative, and whether accessibleText() says anything.
 */
#include "ui/design/small_spinner.h"

#include <QPainter>
#include <cmath>

#include "ui/design/live_clock.h"
#include "ui/design/tokens.h"

namespace sorvel::design {

// Delegates, making the spinner decoration unless the caller asks otherwise.
SmallSpinner::SmallSpinner(double side, QWidget* parent) : SmallSpinner(side, Speech::decoration, parent) {}

SmallSpinner::SmallSpinner(double side, Speech speech, QWidget* parent)
    : QWidget(parent), side_(side), speech_(speech), clock_(new LiveClock(this)) {
  installKitAccessibility();
  // Mouse events pass through to what lies beneath, so the spinner never takes a click meant for
  // its row or button.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

double SmallSpinner::turn(double wallSeconds) {
  // fmod keeps the sign of its argument, so a negative time gives a negative fraction, which is
  // shifted into 0…1: -0.25 s gives 0.75, or 270 degrees.
  const double t = std::fmod(wallSeconds / turnSeconds, 1.0);
  return (t < 0 ? t + 1 : t) * 360;
}

bool SmallSpinner::turning() const { return clock_->moving(); }

QAccessible::Role SmallSpinner::accessibleRole() const {
  return speech_ == Speech::inFlight ? QAccessible::ProgressBar : QAccessible::Animation;
}

void SmallSpinner::setWork(const QString& action) {
  // Setting the same action again is not announced again.
  if (action == work_) return;
  work_ = action;
  announceChange(this);
}

QString SmallSpinner::accessibleText() const {
  if (speech_ != Speech::inFlight) return {};
  // Empty work gives the plain text; otherwise the action, a colon, and the text in lower case.
  return work_.isEmpty() ? inFlightText : work_ + QStringLiteral(": ") + inFlightText.toLower();
}

QSize SmallSpinner::sizeHint() const {
  const int side = static_cast<int>(std::ceil(side_));
  return {side, side};
}

void SmallSpinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The stroke width grows with the side but is at least 1.5 px: a 16 px side gives 2.
  const double line = std::max(1.5, side_ / 8);
  // The box is centred in the widget and shrunk by half the line width, so the whole stroke stays
  // inside the side_ square.
  const QRectF box = QRectF(QPointF(0, 0), QSizeF(side_, side_))
                         .translated((width() - side_) / 2, (height() - side_) / 2)
                         .adjusted(line / 2, line / 2, -line / 2, -line / 2);
  p.setPen(QPen(white(0.18), line));
  p.drawEllipse(box);
  p.setPen(QPen(Ink::textSecondary, line, Qt::SolidLine, Qt::RoundCap));
  // Qt's angles run counter-clockwise from three o'clock in sixteenths.
  const double start = 90 - turn(clock_->wallTime());
  // A negative span of a quarter turn draws clockwise from start; subtracting turn from 90 moves
  // the start clockwise from twelve o'clock as time passes.
  p.drawArc(box, static_cast<int>(std::lround(start * 16)), -90 * 16);
}

}  // namespace sorvel::design

#include "moc_small_spinner.cpp"
