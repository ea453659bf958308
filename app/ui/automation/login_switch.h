#pragma once
// The switch of a login item's row: a switch without a visible label,
// tinted with the automation world, that tells assistive technology the
// item's name. It shows the value it is given and never keeps a position
// of its own: a click only asks for the other value.
#include "ui/design/controls.h"

namespace sorvel::automation {

class LoginSwitch : public design::KitButton {
  Q_OBJECT
 public:
  explicit LoginSwitch(QString name, QWidget* parent = nullptr);
  void setOn(bool on);
  QString accessibleText() const override { return name_; }
  QAccessible::Role accessibleRole() const override { return QAccessible::CheckBox; }
  QString accessibleValue() const override;
  QSize sizeHint() const override { return {38, 22}; }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString name_;
};

}  // namespace sorvel::automation
