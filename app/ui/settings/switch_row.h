#pragma once
// A labelled switch: the label on the left, filling the row, and a
// switch-style toggle on the right, padded by 12 on every side. The whole
// row is the button: a click anywhere on it flips the switch. The label is
// plain text. Says "Activado" or "Desactivado". It draws in the kit's ink
// unless given another (a form window's).
#include "ui/design/controls.h"
#include "ui/settings/form_ink.h"

namespace sorvel::settings {

class SwitchRow : public design::KitButton {
  Q_OBJECT
 public:
  SwitchRow(const QString& label, const design::WorldColors& world, QWidget* parent = nullptr);
  // Shows `on` without announcing a toggle (the row follows a value kept elsewhere).
  void setOn(bool on);
  void setInk(const FormInk& ink);
  // Where the knob is now: 0 off … 1 on.
  double knob() const { return knob_.value(); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  QAccessible::Role accessibleRole() const override { return QAccessible::CheckBox; }
  QString accessibleValue() const override;

  static constexpr double padding = 12;
  static constexpr double trackWidth = 38;
  static constexpr double trackHeight = 22;
  // The switch's track, in the row's coordinates.
  QRectF trackRect() const;
  // The row's rounded rectangle, in its ink.
  design::FocusRing focusRing() const override;
  static constexpr double ringRadius = 10;

 protected:
  void paintEvent(QPaintEvent* event) override;
  // A click changes the state without calling checkStateSet: both move the knob.
  void checkStateSet() override;
  void nextCheckState() override;

 private:
  void followCheck();
  design::WorldColors world_;
  FormInk ink_ = FormInk::kit();
  design::AnimatedValue knob_;
};

}  // namespace sorvel::settings
