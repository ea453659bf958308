/*
 * Draws and drives the labelled switch row. Both ways the check state changes, setChecked through
 * checkStateSet and a click through nextCheckState, end in followCheck, which sends knob_ toward 0
 * or 1. Each step of knob_ calls update(), and paintEvent draws the label, the track and the knob
 * from knob_'s current value.
 */
#include "ui/settings/switch_row.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "kit/core/motion_preference.h"
#include "ui/design/drawing.h"
#include "ui/design/kit_type.h"

namespace sorvel::settings {

SwitchRow::SwitchRow(const QString& label, const design::WorldColors& world, QWidget* parent)
    : KitButton(parent), world_(world), knob_(0, [this] { update(); }) {
  setText(label);
  setCheckable(true);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SwitchRow::setOn(bool on) {
  // The blocker silences the button's signals for this scope only. checkStateSet still runs, so
  // the knob follows the new state without a toggle being announced.
  const QSignalBlocker quiet(this);
  setChecked(on);
}

void SwitchRow::setInk(const FormInk& ink) {
  ink_ = ink;
  update();
}

void SwitchRow::checkStateSet() {
  KitButton::checkStateSet();
  followCheck();
}

void SwitchRow::nextCheckState() {
  KitButton::nextCheckState();
  followCheck();
}

void SwitchRow::followCheck() {
  const double target = isChecked() ? 1 : 0;
  // A hidden row jumps instead of animating, so when it is shown it already sits at its state.
  if (kit::MotionPreference::current().reduceMotion() || !isVisible())
    knob_.jumpTo(target);
  else
    knob_.animateTo(target, design::Motion::selection);
}

QString SwitchRow::accessibleValue() const {
  return isChecked() ? QStringLiteral("Activado") : QStringLiteral("Desactivado");
}

QSize SwitchRow::sizeHint() const {
  const design::KitText line(text(), design::KitType::label);
  // Padding appears three times: left, between label and track, and right. A label 100 wide gives
  // 12*3+100+38 = 174.
  return {static_cast<int>(std::ceil(padding * 3 + line.width() + trackWidth)),
          static_cast<int>(std::ceil(padding * 2 + std::max(trackHeight, line.height())))};
}

// The label's width is dropped, so the row can shrink to its padding and track alone.
QSize SwitchRow::minimumSizeHint() const { return {static_cast<int>(padding * 3 + trackWidth), sizeHint().height()}; }

design::FocusRing SwitchRow::focusRing() const { return {QRectF(rect()), ringRadius, ink_.strokeStrong}; }

QRectF SwitchRow::trackRect() const {
  return {width() - padding - trackWidth, (height() - trackHeight) / 2, trackWidth, trackHeight};
}

void SwitchRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const design::KitText line(text(), design::KitType::label);
  p.setPen(isEnabled() ? ink_.textPrimary : ink_.textTertiary);
  line.draw(p, QPointF(padding, (height() - line.height()) / 2 + line.ascent()));

  const double t = std::clamp(knob_.value(), 0.0, 1.0);
  const QRectF track = trackRect();
  QColor on = world_.from;
  // The colour's alpha follows the knob, so at t = 0.5 it lies half-transparent over
  // surfaceSelected.
  on.setAlphaF(static_cast<float>(t));
  p.fillPath(design::capsule(track), ink_.surfaceSelected);
  p.fillPath(design::capsule(track), on);
  design::strokeInside(p, track, track.height() / 2, ink_.stroke, 1);
  const double inset = 2;
  const double d = track.height() - 2 * inset;
  // With a track 22 high, d is 18 and the knob travels 38-18-4 = 16: its left edge moves from
  // track.left+2 at t=0 to track.left+18 at t=1.
  const QRectF knob(track.left() + inset + t * (track.width() - d - 2 * inset), track.top() + inset, d, d);
  p.setPen(Qt::NoPen);
  p.setBrush(hovering() ? design::white(1) : design::white(0.92));
  p.drawEllipse(knob);
}

}  // namespace sorvel::settings

#include "moc_switch_row.cpp"
