#pragma once
// The switch of a login item's row: the settings window's switch without a
// visible label, tinted with the automation world, that tells assistive
// technology the item's name. The row shows the session's value with
// `setOn`; a click only asks for the other value.
#include "ui/settings/switch_row.h"

namespace sorvel::automation {

class LoginSwitch : public settings::SwitchRow {
  Q_OBJECT
 public:
  explicit LoginSwitch(QString name, QWidget* parent = nullptr);
  QString accessibleText() const override { return name_; }
  // The track and the room the row keeps at its end.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 private:
  QString name_;
};

}  // namespace sorvel::automation
