/*
 * Drives the action orb from the model. refresh reads the module's OrbSpec and whether the page
 * stage shows the orb, then sets the button's world, label, progress and enabled state. Arrival
 * and departure run through presence_, an animated value from 0 to 1. Each step of it re-takes a
 * picture of the orb, and paintEvent draws that picture faded and scaled until presence reaches 1.
 * The orb hides once presence and its target both reach 0.
 */
#include "ui/shell/module_orb.h"

#include <QKeyEvent>
#include <QPainter>

#include "kit/core/motion_preference.h"
#include "kit/shell/app_model.h"
#include "kit/shell/page_stage.h"
#include "ui/design/accessibility.h"
#include "ui/design/leaving_focus.h"
#include "ui/design/tokens.h"

namespace sorvel::shell {

ModuleOrb::ModuleOrb(kit::AppModel& model, QWidget* parent)
    : OrbButton(design::world(kit::Module::tuneup), std::nullopt, parent),
      model_(model),
      presence_(1, [this] {
        // Each step below full presence takes the picture again, so the faded image keeps the
        // orb's current label and ring.
        if (presence_.value() < 1) takePicture();
        update();
        // Hidden only once the value has reached 0 with a target of 0: an arrival begun mid-fade
        // keeps the orb shown.
        if (presence_.value() <= 0 && presence_.target() <= 0) hide();
      }) {
  setFixedSize(side, side);
  setFocusPolicy(Qt::TabFocus);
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
  // Compared before spec_ and present_ are overwritten, so the announcement at the end comes only
  // on a real change.
  const bool changed = spec != spec_ || present != present_;
  // Leaving (or disabled) under the focus: it goes on to the page before Qt
  // hands it to whatever comes next in the window.
  if ((!present || !spec.enabled) && design::holdsFocus(this) && focusAfter_)
    design::handFocus(this, focusAfter_());
  if (present != present_) {
    if (present) show();
    // A hidden orb has nothing to animate and reduced motion asks for none, so presence jumps
    // straight to its end.
    if (kit::MotionPreference::current().reduceMotion() || !isVisible())
      presence_.jumpTo(present ? 1 : 0);
    else
      presence_.animateTo(present ? 1 : 0, design::Motion::hover);
    // After a jump to 0 no animation step will come to hide the orb, so it is hidden here.
    if (!present && presence_.value() <= 0) hide();
  }
  spec_ = spec;
  present_ = present;
  setWorld(design::world(module_));
  setLabel(spec_.label);
  setProgress(spec_.progress);
  setEnabled(spec_.enabled);
  if (changed) design::announceChange(this);
}

bool ModuleOrb::press() {
  if (!present_ || !spec_.enabled) return false;
  kit::OrbSpec::perform(model_, module_, spec_.action);
  // Refreshed at once, so the label and ring follow the action without waiting for the model's
  // signals.
  refresh();
  return true;
}

void ModuleOrb::keyPressEvent(QKeyEvent* event) {
  // Not a button's way of moving the focus on: the window's module steps.
  switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    // Ignored arrows go on to the parent, where the window's Up and Down step the module.
    case Qt::Key_Right: event->ignore(); return;
    default: OrbButton::keyPressEvent(event);
  }
}

void ModuleOrb::takePicture() {
  const double ratio = devicePixelRatioF();
  picture_ = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
  picture_.setDevicePixelRatio(ratio);
  picture_.fill(Qt::transparent);
  // While this is set, paintEvent draws the real button, so the picture shows the orb itself and
  // not its earlier picture.
  takingPicture_ = true;
  render(&picture_, {}, {}, QWidget::DrawChildren);
  takingPicture_ = false;
}

void ModuleOrb::paintEvent(QPaintEvent* event) {
  const double presence = presence_.value();
  if (presence >= 1 || takingPicture_ || picture_.isNull()) {
    OrbButton::paintEvent(event);
    return;
  }
  // Arriving or leaving: the orb's picture, faded and grown from 0.8 about
  // its centre.
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setOpacity(presence);
  const QPointF c = QRectF(rect()).center();
  // At presence 0.5 the picture is drawn at half opacity, scaled to 0.9 (0.8 + 0.2 × 0.5) about
  // the centre.
  const double grow = 0.8 + 0.2 * presence;
  p.translate(c);
  p.scale(grow, grow);
  p.translate(-c);
  p.drawImage(QRectF(rect()), picture_);
}

}  // namespace sorvel::shell

#include "moc_module_orb.cpp"
