/*
 * Animates widgets' entrances, exits, swaps, slides and staggered rows by putting a graphics
 * effect on them that draws the widget offset, blurred and faded. A LookAnimation runs one
 * transition per widget: it installs a StepEffect, mixes the look from start to end on each step
 * of an animated value, and at the end removes the effect or keeps the end look and calls the
 * caller back. ReachingEffect works out the window area an effect paints, through its ancestors'
 * effects, and repaints old and new areas on each change. Exits hand the focus on before they
 * animate; StaggerIn and ListEntrance hold row entrances until they are first shown.
 */
#include "ui/design/choreography.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "ui/design/drawing.h"
#include "ui/design/leaving_focus.h"
#include "ui/design/live_clock.h"
#include "ui/design/travel_layer.h"

namespace sorvel::design {

namespace {
constexpr double stepTravel = 44, stepBlur = 12;
// Each row's entrance starts staggerStep later than the one before: index 3 adds 0.18 to the
// entrance delay.
constexpr double staggerTravel = 14, staggerBlur = 4, staggerStep = 0.06;
const Animation staggerSpring = Motion::spring(0.5, 0.85);

// Each field is mixed linearly, with blur kept at 0 or more and opacity in [0, 1], so a progress
// outside [0, 1] gives no out-of-range look. E.g. offsetY 44 to 0 at t 0.25 gives 33.
StepLook mix(const StepLook& a, const StepLook& b, double t) {
  return {a.offsetY + (b.offsetY - a.offsetY) * t, std::max(0.0, a.blur + (b.blur - a.blur) * t),
          std::clamp(a.opacity + (b.opacity - a.opacity) * t, 0.0, 1.0), a.offsetX + (b.offsetX - a.offsetX) * t};
}

// Moves one widget's look from `from` to `to`, then leaves it in place (the
// effect removed) or hands it to `done`. Owned by the widget; one at a time.
class LookAnimation : public QObject {
 public:
  // The effect is set to `from` before the first step, so the widget never shows a frame at its
  // resting look first; installing it replaces any effect already on the widget.
  LookAnimation(QWidget* widget, StepLook from, StepLook to, const Animation& animation, bool keepEffect,
                std::function<void()> done)
      : QObject(widget),
        widget_(widget),
        from_(from),
        to_(to),
        keepEffect_(keepEffect),
        done_(std::move(done)),
        progress_(0, [this] { stepped(); }) {
    setObjectName(QStringLiteral("sorvelLookAnimation"));
    effect_ = new StepEffect(widget);
    effect_->setLook(from);
    widget->setGraphicsEffect(effect_);  // takes ownership
    progress_.animateTo(1, animation);
  }

  // Found by object name among direct children only. Deleting it stops its steps but leaves its
  // effect on the widget, where the next animation's effect replaces it.
  static void cancelOn(QWidget* widget) {
    if (auto* running =
            widget->findChild<LookAnimation*>(QStringLiteral("sorvelLookAnimation"), Qt::FindDirectChildrenOnly))
      delete running;
  }

 private:
  // The step that finds the value no longer running is the end.
  void stepped() {
    if (progress_.running()) {
      effect_->setLook(mix(from_, to_, progress_.value()));
      return;
    }
    // Finished: leave the widget as it rests, then let the caller act.
    std::function<void()> done = std::move(done_);
    QPointer<QWidget> widget = widget_;
    // An exit keeps its end look, which has opacity 0 for every exit here, so the widget stays
    // unseen until `done` acts; an entrance drops the effect so the widget draws plainly.
    if (keepEffect_)
      effect_->setLook(to_);
    else
      widget_->setGraphicsEffect(nullptr);
    deleteLater();
    if (done && widget) done();
  }

  QWidget* widget_;
  StepEffect* effect_;
  StepLook from_, to_;
  bool keepEffect_;
  std::function<void()> done_;
  AnimatedValue progress_;
};

// With reduced motion travel and blur are 0, so only the fade in from opacity 0 plays.
void stepIn(QWidget* content, std::optional<double> direction, const Animation& animation) {
  takeWaitingFocus(content);
  LookAnimation::cancelOn(content);
  const bool reduce = LiveClock::reduceMotion();
  new LookAnimation(content, stepLook(StepPhase::willAppear, direction, reduce),
                    stepLook(StepPhase::identity, direction, reduce), animation, false, {});
}

// Content that goes out hands the focus on first: to what comes in its
// place, else to what holds it, where it waits.
void giveUpFocus(QWidget* content, QWidget* comes = nullptr) {
  markLeaving(content);
  QWidget* place = comes ? arrivalPlace(comes) : nullptr;
  handFocus(content, place ? place : content->parentWidget());
}

// Focus leaves before the animation starts, and the effect is kept at the end so the content is
// still invisible when `removed` runs.
void stepOut(QWidget* content, std::optional<double> direction, const Animation& animation,
             std::function<void()> removed, QWidget* comes = nullptr) {
  giveUpFocus(content, comes);
  LookAnimation::cancelOn(content);
  const bool reduce = LiveClock::reduceMotion();
  new LookAnimation(content, stepLook(StepPhase::identity, direction, reduce),
                    stepLook(StepPhase::didDisappear, direction, reduce), animation, true, std::move(removed));
}

// enteredKey marks an element whose entrance has played or been skipped, so staggerIn adds nothing
// more; entranceKey lets showAtOnce tell an entrance from other running looks.
constexpr const char* enteredKey = "sorvelStaggerEntered";
constexpr const char* entranceKey = "sorvelStaggerEntrance";  // on a LookAnimation that is one

// Waits for an element's first showing, then plays its entrance once.
class StaggerIn : public QObject {
 public:
  // Parented to the element, so it goes with it; an element already visible enters at once instead
  // of waiting for a Show.
  StaggerIn(QWidget* element, int index) : QObject(element), element_(element), index_(index) {
    setObjectName(QStringLiteral("sorvelStaggerIn"));
    element->installEventFilter(this);
    if (element->isVisible()) enter();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Returns false so the Show still reaches the element.
    if (watched == element_ && event->type() == QEvent::Show) enter();
    return false;
  }

 private:
  // Runs once: the filter comes off and the element is marked entered before anything else; with
  // reduced motion nothing animates and the element shows at rest.
  void enter() {
    element_->removeEventFilter(this);
    element_->setProperty(enteredKey, true);
    if (!LiveClock::reduceMotion()) {
      const StepLook hidden{staggerTravel, staggerBlur, 0};
      // Starts 14 lower, blurred by 4 and transparent, and springs to rest after the element's
      // entrance delay plus 0.06 per index.
      auto* entrance = new LookAnimation(element_, hidden, StepLook{},
                                         staggerSpring.delayed(staggerStart(entranceDelay(element_), index_)),
                                         false, {});
      entrance->setProperty(entranceKey, true);
    }
    deleteLater();
  }

  QWidget* element_;
  int index_;
};
}  // namespace

// Appearing content starts `travel` along its direction and leaving content ends the opposite way:
// direction 1 appears from +44 and leaves to −44, direction −1 the reverse, and no direction
// counts as 1. Every phase but identity has opacity 0.
StepLook stepLook(StepPhase phase, std::optional<double> direction, bool reduceMotion) {
  if (phase == StepPhase::identity) return {};
  const double s = direction.value_or(1.0);
  const double travel = reduceMotion ? 0 : stepTravel * s;
  const double blur = reduceMotion ? 0 : stepBlur;
  return {phase == StepPhase::willAppear ? travel : -travel, blur, 0};
}

// ReachingEffect

ReachingEffect::ReachingEffect(QObject* parent) : QGraphicsEffect(parent) {}

ReachingEffect::~ReachingEffect() {
  // Going with its widget or taken off it: what it last drew is painted again.
  repaint(reached_);
}

QWidget* ReachingEffect::widget() const { return qobject_cast<QWidget*>(parent()); }

// Puts its event filter on the widget it belongs to, moving it when that widget changes, so moves,
// resizes and hides repaint the area.
QRect ReachingEffect::reach() {
  QWidget* w = widget();
  if (!w) return {};
  if (w != watched_) {
    if (watched_) watched_->removeEventFilter(this);
    watched_ = w;
    w->installEventFilter(this);
  }
  QWidget* window = w->window();
  if (window == w) return {};  // not in a window yet
  // top_ is the window's direct child that holds the widget, which repaint asks to update.
  top_ = w;
  while (top_->parentWidget() != window) top_ = top_->parentWidget();
  // Drawn inside the effects of its ancestors too (a card entering on a
  // page that enters), it lands wherever they move it.
  QRectF area = boundingRectFor(QRectF(w->rect()));
  // Each step up moves the area into the parent's coordinates and widens it by the parent's
  // enabled effect, except the window's own.
  for (QWidget* inner = w; inner != window; inner = inner->parentWidget()) {
    area.translate(inner->pos());
    const QGraphicsEffect* above = inner->parentWidget()->graphicsEffect();
    if (above && above->isEnabled() && inner->parentWidget() != window) area = above->boundingRectFor(area);
  }
  // A pixel more on every side: the drawn picture's edges are smoothed.
  return area.toAlignedRect().adjusted(-1, -1, 1, 1);
}

void ReachingEffect::repaint(const QRegion& area) {
  // Asked of the window's child that holds the widget: asked of the window
  // itself, Qt would leave out the window's opaque children, which is all of
  // it (the canvas).
  if (!top_ || !top_->isVisible() || area.isEmpty()) return;
  // update takes top_'s coordinates, so the window-space area is shifted by top_'s position.
  top_->update(area.translated(-top_->pos()));
}

// Repaints the union of the old and new areas so nothing of the last look is left, then asks for
// the effect itself to be drawn again.
void ReachingEffect::lookChanged() {
  const QRect before = reached_;
  reached_ = reach();
  repaint(QRegion(before) + reached_);
  update();
}

// Called from each draw, so the next repaint covers where this drawing reaches.
void ReachingEffect::drawing() { reached_ = reach(); }

void ReachingEffect::drawAsItIs(QPainter* painter) {
  QWidget* w = widget();
  if (!w) return;
  if (holdsEffects(w)) {
    // Drawn straight, a descendant's own effect would be clipped where the
    // widget would stand at the window's origin, not where it stands: it is
    // drawn from the widget's picture.
    QPoint at;
    const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &at, QGraphicsEffect::NoPad);
    if (source.isNull()) return;
    painter->save();
    clipToMask(painter);
    painter->setWorldTransform(QTransform());
    painter->drawPixmap(at, source);
    painter->restore();
    return;
  }
  // The painter maps the widget's coordinates where they are drawn, as it
  // does for `sourcePixmap`; the effect is left out while the widget draws.
  QRegion clip = painter->hasClipping() ? painter->clipRegion() & w->rect() : QRegion(w->rect());
  if (!w->mask().isEmpty()) clip &= w->mask();
  if (clip.isEmpty()) return;
  w->render(painter, QPoint(), clip, QWidget::DrawChildren);
}

void ReachingEffect::clipToMask(QPainter* painter) const {
  const QWidget* w = widget();
  if (w && !w->mask().isEmpty()) painter->setClipRegion(w->mask(), Qt::IntersectClip);
}

// Only enabled effects of visible descendants count, at any depth.
bool ReachingEffect::holdsEffects(const QWidget* w) {
  const QList<QWidget*> below = w->findChildren<QWidget*>();
  return std::any_of(below.begin(), below.end(), [](const QWidget* child) {
    return child->graphicsEffect() && child->graphicsEffect()->isEnabled() && child->isVisible();
  });
}

bool ReachingEffect::eventFilter(QObject* watched, QEvent* event) {
  if (watched == watched_) {
    switch (event->type()) {
      // Where it was last drawn is repainted, so the widget's picture is cleared from there.
      case QEvent::Hide: repaint(reached_); break;
      case QEvent::Move:
      case QEvent::Resize: {
        const QRect before = reached_;
        reached_ = reach();
        repaint(QRegion(before) + reached_);
        break;
      }
      default: break;
    }
  }
  return false;
}

// StepEffect

StepEffect::StepEffect(QObject* parent) : ReachingEffect(parent) {}

StepEffect::~StepEffect() {
  if (layer_) layer_->forget(*this);
}

// An equal look returns early, so repeated steps cost no repaint; a travelling effect also has its
// layer follow the new look.
void StepEffect::setLook(const StepLook& look) {
  if (look == look_) return;
  look_ = look;
  lookChanged();
  if (travels_ && layer_) layer_->follow(*this);
}

// Turning travel on needs a TravelLayer for the widget; without one, travels_ stays false, nothing
// is repainted and it goes on drawing in place.
void StepEffect::setTravels(bool travels) {
  if (travels == travels_) return;
  if (travels) {
    layer_ = TravelLayer::of(qobject_cast<QWidget*>(parent()));
    if (!layer_) return;  // not in a window yet: drawn in place
    travels_ = true;
    layer_->follow(*this);
  } else {
    travels_ = false;
    if (layer_) layer_->forget(*this);
    layer_ = nullptr;
  }
  // What it drew in place, or now draws there again.
  lookChanged();
}

// While takingPicture_ is set, draw() falls through to drawAsItIs, so the picture shows the widget
// without the look. E.g. 100 × 30 at ratio 1.5 gives a 150 × 45 image.
QImage StepEffect::pictureAsItIs() {
  auto* w = qobject_cast<QWidget*>(parent());
  if (!w || w->size().isEmpty()) return {};
  const double ratio = w->devicePixelRatioF();
  QImage picture(QSize(static_cast<int>(std::ceil(w->width() * ratio)), static_cast<int>(std::ceil(w->height() * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
  picture.setDevicePixelRatio(ratio);
  picture.fill(Qt::transparent);
  // Rendered through this effect, which then draws it as it is.
  takingPicture_ = true;
  w->render(&picture, QPoint(), QRegion(w->rect()), QWidget::DrawChildren);
  takingPicture_ = false;
  return picture;
}

// Grows by the blur's spread on every side and by each offset on its own side only: offsetY 44
// with spread s reaches s above and 44 + s below.
QRectF StepEffect::boundingRectFor(const QRectF& rect) const {
  const double spread = blurSpread(look_.blur);
  return rect.adjusted(-spread + std::min(0.0, look_.offsetX), -spread + std::min(0.0, look_.offsetY),
                       spread + std::max(0.0, look_.offsetX), spread + std::max(0.0, look_.offsetY));
}

void StepEffect::draw(QPainter* painter) {
  if (takingPicture_) {
    drawAsItIs(painter);
    return;
  }
  // Recorded even while travelling, so later repaints cover where it last reached.
  drawing();
  // Its travel area's top layer draws it.
  if (travels_) return;
  if (look_.opacity <= 0) return;
  // At rest it draws straight, with no pixmap or blur.
  if (look_ == StepLook{}) {
    drawAsItIs(painter);
    return;
  }
  QPoint at;
  const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &at, QGraphicsEffect::PadToEffectiveBoundingRect);
  if (source.isNull()) return;
  const double ratio = source.devicePixelRatio();
  painter->save();
  clipToMask(painter);
  painter->setWorldTransform(QTransform());
  painter->setOpacity(painter->opacity() * look_.opacity);
  // Offsets and blur are in widget pixels, scaled by the pixmap's ratio since the painter now
  // works in device pixels.
  const QPointF to = QPointF(at) + QPointF(look_.offsetX * ratio, look_.offsetY * ratio);
  if (look_.blur > 0)
    painter->drawImage(to, blurred(source.toImage(), look_.blur * ratio));
  else
    painter->drawPixmap(to, source);
  painter->restore();
}

// ScaleEffect

ScaleEffect::ScaleEffect(QObject* parent) : ReachingEffect(parent) {}

void ScaleEffect::setScale(double scale) {
  if (scale == scale_) return;
  scale_ = scale;
  lookChanged();
}

// Half the extra size on each side, plus a pixel: a 100-wide rectangle at scale 1.1 gains 6 on the
// left and the right. Scales below 1 add only the pixel.
QRectF ScaleEffect::boundingRectFor(const QRectF& rect) const {
  const double grow = std::max(0.0, scale_ - 1);
  return rect.adjusted(-rect.width() * grow / 2 - 1, -rect.height() * grow / 2 - 1, rect.width() * grow / 2 + 1,
                       rect.height() * grow / 2 + 1);
}

void ScaleEffect::draw(QPainter* painter) {
  drawing();
  if (scale_ == 1) {
    drawAsItIs(painter);
    return;
  }
  QPoint at;
  const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &at, QGraphicsEffect::NoPad);
  if (source.isNull()) return;
  painter->save();
  clipToMask(painter);
  painter->setWorldTransform(QTransform());
  const QRectF to(QPointF(at), QSizeF(source.size()) / source.devicePixelRatio());
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  const QPointF centre = to.center();
  // Scaled about the picture's centre, so it grows evenly on all sides.
  painter->translate(centre);
  painter->scale(scale_, scale_);
  painter->translate(-centre);
  painter->drawPixmap(to, source, QRectF(source.rect()));
  painter->restore();
}

// HoverGrowth

HoverGrowth::HoverGrowth(QWidget* widget, double scale)
    : QObject(widget), widget_(widget), scale_(scale), amount_(0, [this] { apply(); }) {}

void HoverGrowth::setOn(bool on) { animateOrJump(amount_, on ? 1 : 0, Motion::hover); }

void HoverGrowth::apply() {
  auto* effect = qobject_cast<ScaleEffect*>(widget_->graphicsEffect());
  if (!effect && widget_->graphicsEffect()) return;  // its entrance is still playing
  const double scale = 1 + (scale_ - 1) * amount_.value();
  if (scale == 1) {
    if (effect) widget_->setGraphicsEffect(nullptr);
    return;
  }
  if (!effect) {
    effect = new ScaleEffect(widget_);
    widget_->setGraphicsEffect(effect);
  }
  effect->setScale(scale);
}

// Transitions

void pageIn(QWidget* page, const kit::StepDirection& direction) { stepIn(page, direction.value, Motion::pageEnter); }

void pageOut(QWidget* page, const kit::StepDirection& direction, std::function<void()> removed, QWidget* comes) {
  stepOut(page, direction.value, Motion::pageExit, std::move(removed), comes);
}

void phaseIn(QWidget* content) { stepIn(content, std::nullopt, Motion::phaseEnter); }

void phaseOut(QWidget* content, std::function<void()> removed, QWidget* comes) {
  stepOut(content, std::nullopt, Motion::phaseExit, std::move(removed), comes);
}

// E.g. an entrance delay of 0.2 and index 2 give 0.32.
double staggerStart(double entranceDelay, int index) { return entranceDelay + index * staggerStep; }

// Clears any running or waiting entrance and the entered mark, so staggerIn sets up a fresh one.
void staggerAgain(QWidget* element, int index) {
  LookAnimation::cancelOn(element);
  if (auto* waiting = element->findChild<QObject*>(QStringLiteral("sorvelStaggerIn"), Qt::FindDirectChildrenOnly))
    delete waiting;
  element->setProperty(enteredKey, false);
  staggerIn(element, index);
}

// Marks the element entered so no later stagger plays; a running LookAnimation is cut short only
// when it is an entrance, and its effect removed so the element shows at rest. Other animations go
// on.
void showAtOnce(QWidget* element) {
  if (auto* waiting = element->findChild<QObject*>(QStringLiteral("sorvelStaggerIn"), Qt::FindDirectChildrenOnly))
    delete waiting;
  element->setProperty(enteredKey, true);
  auto* running =
      element->findChild<LookAnimation*>(QStringLiteral("sorvelLookAnimation"), Qt::FindDirectChildrenOnly);
  if (!running || !running->property(entranceKey).toBool()) return;
  delete running;
  element->setGraphicsEffect(nullptr);
}

// ListEntrance

ListEntrance::ListEntrance(QWidget* list) : QObject(list), list_(list) {
  list->installEventFilter(this);
}

// A new generation makes any end already queued return without effect; the filter goes back on
// since the end removes it.
void ListEntrance::restart() {
  ++generation_;
  entering_ = true;
  shown_ = false;
  ending_ = false;
  list_->installEventFilter(this);
}

// Outside an entrance rows show at once; during one each row is staggered by its index and the
// entrance ends once the list is seen.
void ListEntrance::enter(QWidget* row, int index) {
  if (!entering_) {
    showAtOnce(row);
    return;
  }
  staggerAgain(row, index);
  shown_ = true;
  endWhenSeen();
}

void ListEntrance::markShown() {
  if (!entering_) return;
  shown_ = true;
  endWhenSeen();
}

bool ListEntrance::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_ && event->type() == QEvent::Show) endWhenSeen();
  return false;
}

// Ends on a later turn of the event loop, so rows entered in the same turn still stagger; ending_
// keeps to one queued end at a time.
void ListEntrance::endWhenSeen() {
  if (!entering_ || !shown_ || ending_ || !list_->isVisible()) return;
  ending_ = true;
  QMetaObject::invokeMethod(
      this,
      [this, generation = generation_] {
        if (generation != generation_) return;  // started again meanwhile: ends on its own turn
        entering_ = false;
        ending_ = false;
        list_->removeEventFilter(this);
      },
      Qt::QueuedConnection);
}

namespace {
// Fields go offsetY, blur, opacity, offsetX, so travel's y comes first; with reduced motion only
// the fade is left.
StepLook awayBy(QPointF travel) {
  if (LiveClock::reduceMotion()) return {0, 0, 0};
  return {travel.y(), 0, 0, travel.x()};
}
}  // namespace

void swapIn(QWidget* content, QPointF travel, const Animation& animation) {
  LookAnimation::cancelOn(content);
  const StepLook away = awayBy(travel);
  new LookAnimation(content, away, StepLook{}, animation, false, {});
}

void swapOut(QWidget* content, QPointF travel, const Animation& animation, std::function<void()> removed,
             QWidget* comes) {
  giveUpFocus(content, comes);
  LookAnimation::cancelOn(content);
  const StepLook away = awayBy(travel);
  new LookAnimation(content, StepLook{}, away, animation, true, std::move(removed));
}

void slideIn(QWidget* content, const Animation& animation) {
  LookAnimation::cancelOn(content);
  // Comes from one full width to the left; with reduced motion only the fade plays.
  const StepLook away{0, 0, 0, LiveClock::reduceMotion() ? 0 : -double(content->width())};
  new LookAnimation(content, away, StepLook{}, animation, false, {});
}

void slideOut(QWidget* content, const Animation& animation, std::function<void()> removed) {
  giveUpFocus(content);
  LookAnimation::cancelOn(content);
  const StepLook away{0, 0, 0, LiveClock::reduceMotion() ? 0 : -double(content->width())};
  new LookAnimation(content, StepLook{}, away, animation, true, std::move(removed));
}

// Moves from the offset to rest at opacity 1 throughout, so nothing fades; a null offset or
// reduced motion plays nothing and leaves any running transition alone.
void glideFrom(QWidget* content, QPointF from, const Animation& animation) {
  if (LiveClock::reduceMotion() || from.isNull()) return;
  LookAnimation::cancelOn(content);
  new LookAnimation(content, StepLook{from.y(), 0, 1, from.x()}, StepLook{}, animation, false, {});
}

// Does nothing for an element already entered or already waiting, so repeated calls add nothing.
void staggerIn(QWidget* element, int index) {
  if (element->property(enteredKey).toBool()) return;
  if (element->findChild<StaggerIn*>(QStringLiteral("sorvelStaggerIn"), Qt::FindDirectChildrenOnly)) return;
  new StaggerIn(element, index);
}

// Focus goes on before the hide; unparented at once, the widget leaves its parent's children now
// and is deleted later.
void retire(QWidget* widget, QWidget* stays) {
  handFocus(widget, stays ? stays : widget->parentWidget());
  widget->hide();
  widget->setParent(nullptr);
  widget->deleteLater();
}

}  // namespace sorvel::design

#include "moc_choreography.cpp"
