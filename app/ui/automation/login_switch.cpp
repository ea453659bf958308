#include "ui/automation/login_switch.h"

#include <QPainter>
#include <QSignalBlocker>

#include "ui/design/drawing.h"

namespace sorvel::automation {

LoginSwitch::LoginSwitch(QString name, QWidget* parent) : design::KitButton(parent), name_(std::move(name)) {
  setCheckable(true);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void LoginSwitch::setOn(bool on) {
  const QSignalBlocker quiet(this);
  setChecked(on);
}

QString LoginSwitch::accessibleValue() const {
  return isChecked() ? QStringLiteral("Activado") : QStringLiteral("Desactivado");
}

void LoginSwitch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF track(0, (height() - 22) / 2.0, 38, 22);
  p.fillPath(design::capsule(track), isChecked() ? design::WorldPalette::automation.from : design::Ink::surfaceSelected);
  design::strokeInside(p, track, track.height() / 2, design::Ink::stroke, 1);
  const double d = track.height() - 4;
  const QRectF knob(isChecked() ? track.right() - 2 - d : track.left() + 2, track.top() + 2, d, d);
  p.setPen(Qt::NoPen);
  p.setBrush(hovering() ? design::white(1) : design::white(0.92));
  p.drawEllipse(knob);
}

}  // namespace sorvel::automation
