#include "ui/design/orb_button.h"

#include <QHash>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "ui/design/bleed.h"
#include "ui/design/drawing.h"
#include "ui/design/focus_ring.h"
#include "ui/design/kit_type.h"
#include "ui/design/live_clock.h"

namespace sorvel::design {

namespace {
constexpr double labelShrink = 0.7;
}  // namespace

OrbRing orbRing(std::optional<double> progress) {
  if (!progress) return {};
  if (*progress < 0) return {OrbRingKind::spinning, 0.22};
  return {OrbRingKind::filling, std::max(std::min(*progress, 1.0), 0.02)};
}

double spinnerDegrees(double wallSeconds) {
  // Whole turns every 1.5 s: reduce first, so late dates keep their precision.
  double t = std::fmod(wallSeconds, 1.5);
  if (t < 0) t += 1.5;
  return t * 240;
}

PartState orbState(std::optional<PartState> forced, bool enabled, bool pressed, bool focused, bool hovering) {
  if (forced) return *forced;
  if (!enabled) return PartState::disabled;
  if (pressed) return PartState::pressed;
  // The ring stays while the pointer passes: it shows where the keys go.
  if (focused) return PartState::focused;
  return hovering ? PartState::hover : PartState::rest;
}

OrbLook orbLook(PartState state) {
  switch (state) {
    case PartState::rest:
      return {1.0, 1.0, true, false, false};
    case PartState::hover:
      return {1.04, 1.0, true, true, false};
    case PartState::pressed:
      return {0.96, 1.0, true, false, false};
    case PartState::selected:
      return {1.0, 1.0, true, false, false};
    case PartState::focused:
      return {1.0, 1.0, true, true, true};
    case PartState::disabled:
      return {1.0, 0.4, false, false, false};
  }
  return {1.0, 1.0, true, false, false};
}

OrbButton::OrbButton(const WorldColors& world, std::optional<double> progress, QWidget* parent)
    : QAbstractButton(parent),
      world_(world),
      progress_(progress),
      clock_(new LiveClock(this)),
      aura_(this, clock_, discDiameter),
      scale_(1, [this] { update(); }),
      opacity_(1, [this] { update(); }),
      sweep_(orbRing(progress).sweep, [this] { update(); }),
      labelFade_(1, [this] { update(); }) {
  setAttribute(Qt::WA_TranslucentBackground);
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setBleed(this, QMargins(overhang, overhang, overhang, overhang));
  setFocusPolicy(Qt::StrongFocus);
  watchFocusRings();
  clock_->setOnTick([this] {
    // At the display's rate (a spinning arc) the aura keeps the ticker's
    // pace, and the frames between its ticks repaint the arc alone.
    const int perAuraTick =
        std::max(1, static_cast<int>(std::lround(double(LiveClock::tickMilliseconds) /
                                                 LiveClock::frameMilliseconds(this))));
    const bool auraDue = !clock_->displayRate() || ++frames_ % perAuraTick == 0;
    if (auraShown() && auraDue) aura_.tick();
    followPace();
    if (auraDue)
      update();
    else
      update(ringBounds());
  });
  connect(this, &QAbstractButton::pressed, this, &OrbButton::stateMaybeChanged);
  connect(this, &QAbstractButton::released, this, &OrbButton::stateMaybeChanged);
  const OrbLook look = orbLook(state());
  shownState_ = state();
  scale_.jumpTo(look.scale);
  opacity_.jumpTo(look.opacity);
  aura_.setTarget(world_, progress_.has_value(), look.lifted);
  stateMaybeChanged();
}

QPointF OrbButton::centre() const { return QRectF(rect()).center(); }

bool OrbButton::moving() const { return clock_->moving(); }

PartState OrbButton::state() const {
  return orbState(forcedPartState(this), isEnabled(), isDown(), showsFocusRing(this), hovering_);
}

void OrbButton::setWorld(const WorldColors& world) {
  if (world == world_) return;
  world_ = world;
  disc_ = {};
  stateMaybeChanged();
  update();
}

void OrbButton::setProgress(std::optional<double> progress) {
  if (progress == progress_) return;
  const OrbRing before = orbRing(progress_), after = orbRing(progress);
  progress_ = progress;
  // A filling arc eases to its new share; a new kind of ring shows at once.
  if (before.kind == OrbRingKind::filling && after.kind == OrbRingKind::filling && !LiveClock::reduceMotion())
    sweep_.animateTo(after.sweep, Motion::easeOut(0.25));
  else
    sweep_.jumpTo(after.sweep);
  stateMaybeChanged();
  update();
}

void OrbButton::setLabel(const QString& label) {
  if (label == text()) return;
  previousLabel_ = text();
  setText(label);
  if (LiveClock::reduceMotion() || !isVisible() || previousLabel_.isEmpty()) {
    labelFade_.jumpTo(1);
  } else {
    labelFade_.jumpTo(0);
    labelFade_.animateTo(1, Motion::hover);
  }
}

void OrbButton::setHovering(bool hovering) {
  if (hovering == hovering_) return;
  hovering_ = hovering;
  stateMaybeChanged();
}

void OrbButton::stateMaybeChanged() {
  const PartState now = state();
  const OrbLook look = orbLook(now);
  if (now != shownState_) {
    shownState_ = now;
    // A spring: with less motion (or nothing to see) the new look shows at once.
    animateIfShown(scale_, look.scale, Motion::press, this);
    animateIfShown(opacity_, look.opacity, Motion::press, this);
  }
  aura_.setTarget(world_, progress_.has_value(), look.lifted);
  // The clock runs for a moving aura or a spinning arc.
  const bool auraMoves = look.aura && aura_.kind() != OrbAura::Kind::still;
  clock_->setWanted(auraMoves || orbRing(progress_).kind == OrbRingKind::spinning);
  followPace();
  update();
}

void OrbButton::followPace() {
  // The arc spins and a busy aura drifts three times faster, and colours and
  // brightness ease quickly toward a new target; a resting aura drifts.
  // The arc follows the display's frame rate.
  const bool spinning = orbRing(progress_).kind == OrbRingKind::spinning;
  const bool fast = spinning || aura_.target().busy || !aura_.settled();
  clock_->setTickStep(fast ? 1 : LiveClock::calmStep);
  clock_->setDisplayRate(spinning);
}

QRect OrbButton::ringBounds() const {
  const double r = ringSide / 2 * std::max(1.0, scale_.value()) + 4;  // the pen and its smoothing
  const QPointF c = centre();
  return QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r).toAlignedRect();
}

bool OrbButton::hitButton(const QPoint& pos) const {
  const QPointF d = QPointF(pos) + QPointF(0.5, 0.5) - centre();
  return std::hypot(d.x(), d.y()) <= discDiameter / 2;
}

void OrbButton::mouseMoveEvent(QMouseEvent* event) {
  QAbstractButton::mouseMoveEvent(event);
  setHovering(hitButton(event->position().toPoint()));
  stateMaybeChanged();  // a press dragged off the disc lets go of it
}

void OrbButton::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  setHovering(false);
}

void OrbButton::changeEvent(QEvent* event) {
  QAbstractButton::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) stateMaybeChanged();
}

bool OrbButton::event(QEvent* event) {
  const bool handled = QAbstractButton::event(event);
  // The forced look is inherited: a page may set it on an ancestor. The
  // keyboard focus coming or going shows or takes away the focused look, as
  // do keys and clicks that show or hide the focus where it stays.
  if (event->type() == QEvent::DynamicPropertyChange || event->type() == QEvent::ParentChange ||
      event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut || event->type() == focusRingChange())
    stateMaybeChanged();
  return handled;
}

OrbButton::LabelFit OrbButton::labelFit() const {
  if (!fit_ || fitText_ != text()) {
    fitText_ = text();
    fit_ = measureLabel();
  }
  return *fit_;
}

OrbButton::LabelFit OrbButton::measureLabel() const {
  const double full = typeStyle(KitType::headline).size;
  QFont font = kitFont(KitType::headline);
  const double width = QFontMetricsF(font).horizontalAdvance(text());
  if (width <= labelWidth) return {full, text()};
  double size = full * std::max(labelShrink, labelWidth / width);
  font.setPixelSize(std::max(1, static_cast<int>(std::floor(size))));
  QFontMetricsF metrics(font);
  if (metrics.horizontalAdvance(text()) <= labelWidth) return {size, text()};
  size = full * labelShrink;
  return {size, elidedText(text(), font, labelWidth)};
}

const QImage& OrbButton::disc(double ratio) {
  if (disc_.isNull() || disc_.devicePixelRatio() != ratio) {
    // Drawn once per world and density for the whole run: a module change
    // shows its orb without blurring a new shadow.
    static QHash<QString, QImage> drawn;
    const QString key = world_.from.name(QColor::HexArgb) + world_.to.name(QColor::HexArgb) + QString::number(ratio);
    if (auto it = drawn.constFind(key); it != drawn.constEnd()) {
      disc_ = *it;
    } else {
      disc_ = QImage(QSize(side, side) * ratio, QImage::Format_ARGB32_Premultiplied);
      disc_.setDevicePixelRatio(ratio);
      disc_.fill(Qt::transparent);
      QPainter p(&disc_);
      p.setRenderHint(QPainter::Antialiasing);
      const double r = discDiameter / 2;
      const QRectF disc(side / 2.0 - r, side / 2.0 - r, discDiameter, discDiameter);
      QPainterPath circle;
      circle.addEllipse(disc);
      paintBlurredShape(p, circle, withAlpha(world_.to, 0.5), 18, QPointF(0, 10));
      QLinearGradient fill(disc.topLeft(), disc.bottomRight());
      fill.setColorAt(0, world_.from);
      fill.setColorAt(1, world_.to);
      p.fillPath(circle, fill);
      QLinearGradient gloss(QPointF(disc.center().x(), disc.top()), disc.center());
      gloss.setColorAt(0, white(0.28));
      gloss.setColorAt(1, white(0));
      p.fillPath(circle, gloss);
      p.setPen(QPen(white(0.35), 1));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
      p.end();
      if (drawn.size() >= 24) drawn.clear();
      drawn.insert(key, disc_);
    }
  }
  return disc_;
}

void OrbButton::paintDisc(QPainter& painter) {
  const QImage& picture = disc(painter.device()->devicePixelRatioF());
  if (painter.worldTransform().type() <= QTransform::TxTranslate)
    drawImageInBands(painter, QPointF(0, 0), picture);
  else
    painter.drawImage(QRectF(0, 0, side, side), picture);
}

const QImage& OrbButton::discWithLabel(const QPainter& painter) {
  const QImage& plain = disc(painter.device()->devicePixelRatioF());
  const LabelFit fit = labelFit();
  if (discLabel_.isNull() || discLabelKey_.disc != plain.cacheKey() || discLabelKey_.text != fit.text ||
      discLabelKey_.size != fit.size) {
    discLabel_ = plain.copy();
    QPainter l(&discLabel_);
    l.setRenderHints(painter.renderHints());
    paintLabel(l, text(), 1);
    discLabelKey_ = {plain.cacheKey(), fit.text, fit.size};
  }
  return discLabel_;
}

void OrbButton::paintRing(QPainter& painter) {
  const OrbRing ring = orbRing(progress_);
  if (ring.kind == OrbRingKind::none) return;
  const QPointF c = centre();
  const double r = ringSide / 2;
  // Angles as Qt's arcs take them, in whole sixteenths of a degree.
  const auto sixteenths = [](double degrees) { return std::lround(degrees * 16) / 16.0; };
  if (ring.kind == OrbRingKind::spinning) {
    paintCircleStrokes(painter, {{c, r, 4, Qt::white, sixteenths(spinnerDegrees(clock_->wallTime())), ring.sweep}});
  } else {
    paintCircleStrokes(painter, {{c, r, 4, white(0.16)}, {c, r, 4, Qt::white, -90, sweep_.value()}});
  }
}

void OrbButton::paintLabel(QPainter& painter, const QString& text, double opacity) {
  if (text.isEmpty() || opacity <= 0) return;
  QFont font = kitFont(KitType::headline);
  const QString full = this->text();
  // The fit of the current label; a fading old label keeps its full size.
  double size = typeStyle(KitType::headline).size;
  QString shown = text;
  if (text == full) {
    const LabelFit fit = labelFit();
    size = fit.size;
    shown = fit.text;
  }
  font.setPixelSize(std::max(1, static_cast<int>(std::floor(size))));
  painter.save();
  painter.setOpacity(painter.opacity() * opacity);
  painter.setFont(font);
  painter.setPen(Qt::white);
  const QPointF c = centre();
  painter.drawText(QRectF(c.x() - labelWidth / 2, c.y() - 30, labelWidth, 60), Qt::AlignCenter | Qt::TextSingleLine,
                   shown);
  painter.restore();
}

void OrbButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const OrbLook look = orbLook(state());
  const QPointF c = centre();
  p.translate(c);
  p.scale(scale_.value(), scale_.value());
  p.translate(-c);
  paintFaded(p, opacity_.value(), [&](QPainter& q) {
    if (look.aura) aura_.paint(q, c);
    const double fade = labelFade_.value();
    if (moving() && fade >= 1 && q.worldTransform().type() <= QTransform::TxTranslate) {
      // While the aura moves the orb paints at every tick: its still label
      // is laid out and drawn once, onto a copy of the disc (the ring
      // around the disc never reaches it).
      drawImageInBands(q, QPointF(0, 0), discWithLabel(q));
      paintRing(q);
    } else {
      paintDisc(q);
      paintRing(q);
      if (fade < 1) paintLabel(q, previousLabel_, 1 - fade);
      paintLabel(q, text(), fade);
    }
    if (look.focusRing) {
      q.setPen(QPen(Ink::strokeStrong, 2));
      q.setBrush(Qt::NoBrush);
      const double r = focusSide / 2 - 1;
      q.drawEllipse(c, r, r);
    }
  });
}

}  // namespace sorvel::design

#include "moc_orb_button.cpp"
