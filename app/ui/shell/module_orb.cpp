#include "ui/shell/module_orb.h"

#include <QPainter>
#include <cmath>

#include "kit/app_model.h"
#include "kit/motion_preference.h"
#include "kit/page_stage.h"
#include "ui/design/accessibility.h"
#include "ui/design/motion.h"
#include "ui/design/tokens.h"
#include "ui/shell/stage_art.h"

namespace sorvel::shell {

ModuleOrb::ModuleOrb(kit::AppModel& model, QWidget* parent) : KitButton(parent), model_(model) {
  setFixedSize(frame, frame);
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_TranslucentBackground);
  spinner_.setInterval(1000 / 30);
  connect(&spinner_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
  connect(this, &QAbstractButton::clicked, this, [this] { press(); });
  refresh();
}

void ModuleOrb::setModule(kit::Module module) {
  module_ = module;
  refresh();
}

void ModuleOrb::refresh() {
  const kit::OrbSpec spec = kit::OrbSpec::of(model_, module_);
  const bool present = kit::PageStage::showsOrb(model_, module_);
  const bool changed = spec != spec_ || present != present_;
  spec_ = spec;
  present_ = present;
  setVisible(present_);
  setEnabled(spec_.enabled);
  const bool endless = spec_.progress && *spec_.progress < 0;
  if (endless && !kit::MotionPreference::current().reduceMotion())
    spinner_.start();
  else
    spinner_.stop();
  if (changed) {
    update();
    design::announceChange(this);
  }
}

bool ModuleOrb::press() {
  if (!present_ || !spec_.enabled) return false;
  kit::OrbSpec::perform(model_, module_, spec_.action);
  refresh();
  return true;
}

bool ModuleOrb::hitButton(const QPoint& pos) const {
  const QPointF d = QPointF(pos) - QRectF(rect()).center();
  return std::hypot(d.x(), d.y()) <= orbDisc / 2;
}

void ModuleOrb::paintEvent(QPaintEvent*) {
  QPainter p(this);
  OrbLook look;
  look.label = spec_.label;
  look.progress = spec_.progress;
  look.enabled = spec_.enabled;
  look.pressed = isDown();
  look.hovered = hovering();
  look.spin = std::fmod(design::kitClock().monotonicSeconds() * 300.0, 360.0);
  paintOrb(p, rect(), design::world(module_), look);
}

}  // namespace sorvel::shell
