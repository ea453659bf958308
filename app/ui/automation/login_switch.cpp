/*
 * Gives the switch an empty visible label, the automation tint and a fixed size, as wide as its
 * track plus padding and as tall as the track, each rounded up.
 */
#include "ui/automation/login_switch.h"

#include <cmath>

namespace sorvel::automation {

LoginSwitch::LoginSwitch(QString name, QWidget* parent)
    : settings::SwitchRow(QString(), design::WorldPalette::automation, parent), name_(std::move(name)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize LoginSwitch::sizeHint() const {
  return {static_cast<int>(std::ceil(trackWidth + padding)), static_cast<int>(std::ceil(trackHeight))};
}

}  // namespace sorvel::automation

#include "moc_login_switch.cpp"
