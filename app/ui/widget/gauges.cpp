/*
 * Draws the widget's gauges (a scrolling sparkline, a level bar and a health ring) and the two
 * image caches they paint through. GlowCache keeps the blurred glow of one shape and rebuilds it
 * only when the shape, colour, radius or device ratio changes. PictureCache keeps a whole widget's
 * picture, keyed by caller values plus the widget's size and ratio. Each gauge holds an animated
 * value (the scroll shift, the drawn fraction, the drawn score) whose per-frame callback asks for
 * a repaint. Paint events read that value and record what they drew, so the callbacks can skip
 * repaints that would look the same. Setters jump straight to the target when motion is instant or
 * the widget is hidden, and hide events finish any running animation.
 */
#include "ui/widget/gauges.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>

#include "kit/monitor/widget_texts.h"
#include "ui/design/drawing.h"
#include "ui/widget/content_motion.h"

namespace sorvel::widget {

namespace {

// `c` with `share` of its own alpha.
QColor faded(QColor c, double share) {
  // Multiplies the existing alpha rather than replacing it: share 0.5 on an alpha of 0.6 gives
  // 0.3.
  c.setAlphaF(static_cast<float>(c.alphaF() * share));
  return c;
}

// Blur radii of each gauge's glow, passed to GlowCache::paint and, for the bar and ring, used to
// size the margins that keep the glow inside the widget.
constexpr double sparkGlow = 3;
constexpr double barGlow = 4;
constexpr double ringGlow = 6;

}  // namespace

// GlowCache

void GlowCache::paint(QPainter& painter, const QPainterPath& shape, const QColor& color, double radius) {
  // A transparent colour or empty shape draws nothing and leaves the cached image untouched.
  if (color.alpha() == 0 || shape.isEmpty()) return;
  // A painter with no device counts as ratio 1, and ratios below 1 are raised to 1.
  const double device = std::max(1.0, painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
  if (image_.isNull() || device != device_ || radius != radius_ || color != color_ || shape != shape_) {
    shape_ = shape;
    color_ = color;
    radius_ = radius;
    device_ = device;
    image_ = QImage();
    const double spread = design::blurSpread(radius);
    // The bounds grow by the blur spread on every side so the glow is not cut off; the image is
    // later drawn at the bounds' top-left.
    bounds_ = shape.boundingRect().adjusted(-spread, -spread, spread, spread);
    // The same picture as the design kit's blurred shape, drawn once into an image.
    QImage layer((bounds_.size() * device).toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(device);
    layer.fill(Qt::transparent);
    QPainter p(&layer);
    // The shape is moved so the bounds' top-left becomes the image's origin.
    design::paintBlurredShape(p, shape.translated(-bounds_.topLeft()), color, radius, {});
    p.end();
    image_ = std::move(layer);
  }
  painter.drawImage(bounds_.topLeft(), image_);
}

// PictureCache

void PictureCache::paint(QPainter& painter, const QWidget& widget, std::vector<double> key,
                         const std::function<void(QPainter&)>& draw) {
  const double ratio = std::max(1.0, widget.devicePixelRatioF());
  // Width, height and ratio join the caller's key, so a resize or a move to another screen's ratio
  // rebuilds the picture.
  key.insert(key.end(), {static_cast<double>(widget.width()), static_cast<double>(widget.height()), ratio});
  if (image_.isNull() || key != key_) {
    key_ = std::move(key);
    image_ = QImage((QSizeF(widget.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    // If the image cannot be made, nothing is drawn; the next call tries again because a null
    // image always rebuilds.
    if (image_.isNull()) return;
    image_.setDevicePixelRatio(ratio);
    image_.fill(Qt::transparent);
    QPainter p(&image_);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
  }
  painter.drawImage(QPointF(0, 0), image_);
}

// Sparkline

double sparkTop(const std::vector<double>& values, std::optional<double> ceiling) {
  // A fixed ceiling is floored at 0.0001 so sparkPoint never divides by zero.
  if (ceiling) return std::max(*ceiling, 0.0001);
  // Without a ceiling the top is the largest value, but never below 1, so a run of small values
  // does not fill the whole height.
  double top = 1;
  for (double v : values) top = std::max(top, v);
  return top;
}

double sparkStep(double width, std::size_t count) {
  // With four or more values, index 0 sits at x = -step and the last at (count-2)·step = width: 10
  // values on 160 px give step 20, from -20 to 160. The hidden first point is what slides in
  // during a scroll.
  return count >= 4 ? width / static_cast<double>(count - 2) : width;
}

QPointF sparkPoint(std::size_t i, double value, double top, double step, double height) {
  // Share is clamped to 0–1 and maps y from height-2 down to 2, leaving 2 px at each edge: height
  // 40 and share 0.5 give y = 40-2-18 = 20.
  const double share = std::min(std::max(value, 0.0) / top, 1.0);
  return {step * (static_cast<double>(i) - 1), height - 2 - (height - 4) * share};
}

SparkPath sparkPath(const std::vector<double>& values, double top, double step, QSizeF size) {
  SparkPath p;
  if (values.empty()) return p;
  const double h = size.height();
  const QPointF first = sparkPoint(0, values[0], top, step, h);
  p.line.moveTo(first);
  QPointF previous = first;
  for (std::size_t i = 1; i < values.size(); ++i) {
    const QPointF next = sparkPoint(i, values[i], top, step, h);
    // Both control points sit at the horizontal midpoint, at the previous and next heights, so
    // each segment leaves and enters flat and the curve never overshoots a sample.
    const double mid = (previous.x() + next.x()) / 2;
    p.line.cubicTo(QPointF(mid, previous.y()), QPointF(mid, next.y()), next);
    previous = next;
  }
  // The fill area follows the line, then drops to the bottom edge at the last point and returns
  // along it to the first.
  p.area = p.line;
  p.area.lineTo(previous.x(), h);
  p.area.lineTo(first.x(), h);
  p.area.closeSubpath();
  return p;
}

Sparkline::Sparkline(QColor tint, std::optional<double> ceiling, bool filled, QWidget* parent)
    : QWidget(parent), tint_(std::move(tint)), ceiling_(ceiling), filled_(filled), shift_(0, [this] {
        // Repaints only when the rounded shift differs from the one last painted.
        if (drawnShift() != paintedShift_) update();
      }) {
  design::installKitAccessibility();
  setAttribute(Qt::WA_TranslucentBackground);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Sparkline::setValues(std::vector<double> values) {
  // Equal values neither repaint nor restart the scroll.
  if (values == values_) return;
  const bool first = values_.empty();
  values_ = std::move(values);
  update();
  // The first values are where the chart starts; only later ones scroll.
  if (first || !isVisible() || instantMotion()) return;
  // The new values start one step to the right, where the old points stood, and slide back to 0,
  // so the newest sample seems to enter from the right.
  shift_.jumpTo(sparkStep(width(), values_.size()));
  shift_.animateTo(0, design::Motion::linear(2));
}

void Sparkline::setCeiling(std::optional<double> ceiling) {
  if (ceiling == ceiling_) return;
  ceiling_ = ceiling;
  update();
}

void Sparkline::hideEvent(QHideEvent*) { shift_.finish(); }

double Sparkline::drawnShift() const {
  // The ratio of the last paint: asking the widget costs a look-up of its
  // screen at every animation frame, and a new ratio repaints anyway.
  const double quarters = 4 * std::max(1.0, paintedRatio_);
  // Rounded to a quarter of a device pixel: at ratio 2 the shift moves in steps of 0.125 logical
  // pixels.
  return std::round(shift_.value() * quarters) / quarters;
}

void Sparkline::paintEvent(QPaintEvent*) {
  if (values_.empty()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The first point lies left of the widget and the shift pushes the curve past the right edge, so
  // both are clipped.
  p.setClipRect(rect());
  const SparkPath path = sparkPath(values_, sparkTop(values_, ceiling_), sparkStep(width(), values_.size()), size());
  // Recorded for the shift callback's comparison.
  paintedRatio_ = devicePixelRatioF();
  paintedShift_ = drawnShift();
  p.translate(paintedShift_, 0);
  if (filled_) {
    QLinearGradient fill(0, 0, 0, height());
    fill.setColorAt(0, faded(tint_, 0.38));
    fill.setColorAt(1, faded(tint_, 0));
    p.fillPath(path.area, fill);
  }
  QPainterPathStroker stroker;
  stroker.setWidth(1.6);
  stroker.setCapStyle(Qt::RoundCap);
  stroker.setJoinStyle(Qt::RoundJoin);
  const QPainterPath stroke = stroker.createStroke(path.line);
  glow_.paint(p, stroke, faded(tint_, 0.6), sparkGlow);
  p.fillPath(stroke, tint_);
}

// LevelBar

double levelWidth(double fraction, double height, double width) {
  // A non-finite fraction counts as 0, and the width never drops below the height, so the level is
  // at least a round dot: fraction 0.02 on 200 px with height 8 gives 4, raised to 8.
  if (!std::isfinite(fraction)) fraction = 0;
  return std::max(height, std::clamp(fraction, 0.0, 1.0) * width);
}

LevelBar::LevelBar(double fraction, QColor tint, double height, QWidget* parent)
    : QWidget(parent),
      fraction_(fraction),
      tint_(std::move(tint)),
      height_(height),
      drawn_(std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0, [this] {
        // The tail of a spring moves the level by slivers of a pixel: only a
        // move of a quarter device pixel, or the end, is drawn.
        const double moved = std::abs(drawnWidth() - paintedWidth_) * std::max(1.0, paintedRatio_);
        // While the animation runs, a repaint needs a move of a quarter device pixel or more; the
        // final frame always repaints.
        if (!drawn_.running() || moved >= 0.25) update();
      }) {
  design::installKitAccessibility();
  setAttribute(Qt::WA_TranslucentBackground);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QMarginsF LevelBar::glowMargins() {
  const double m = design::blurSpread(barGlow);
  return {m, m, m, m};
}

QSize LevelBar::sizeHint() const {
  const QMarginsF m = glowMargins();
  // A preferred track of 60 px plus the glow margins on both sides.
  return {static_cast<int>(std::ceil(60 + m.left() + m.right())),
          static_cast<int>(std::ceil(height_ + m.top() + m.bottom()))};
}

QSize LevelBar::minimumSizeHint() const {
  const QMarginsF m = glowMargins();
  // The narrowest useful bar holds one full capsule, as wide as it is tall.
  return {static_cast<int>(std::ceil(height_ + m.left() + m.right())), sizeHint().height()};
}

QRectF LevelBar::gaugeRect() const {
  const QMarginsF m = glowMargins();
  const QRectF inner = QRectF(rect()).marginsRemoved(m);
  // The track keeps its fixed height, centred vertically inside the margins.
  return {inner.left(), inner.center().y() - height_ / 2, inner.width(), height_};
}

double LevelBar::drawnWidth() const {
  const QRectF g = gaugeRect();
  return levelWidth(drawn_.value(), g.height(), g.width());
}

void LevelBar::setFraction(double fraction) {
  if (fraction == fraction_) return;
  // Taken before the change so an announcement is made only when the spoken percent changes.
  const QString before = accessibleValue();
  fraction_ = fraction;
  const double target = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
  if (instantMotion() || !isVisible())
    drawn_.jumpTo(target);
  else
    drawn_.animateTo(target, spring_);
  if (accessibleValue() != before) design::announceChange(this);
}

// The spring is used by the next setFraction that animates.
void LevelBar::setSpring(double response, double damping) { spring_ = design::Motion::spring(response, damping); }

void LevelBar::setTint(const QColor& tint) {
  if (tint == tint_) return;
  tint_ = tint;
  update();
}

QString LevelBar::accessibleValue() const {
  return kit::WidgetTexts::percent(std::isfinite(fraction_) ? fraction_ : 0);
}

std::optional<design::AccessibleRange> LevelBar::accessibleRange() const {
  const double percent = std::round((std::isfinite(fraction_) ? fraction_ : 0) * 100);
  // The maximum grows past 100 when the percent does, so the value always lies within the range.
  return design::AccessibleRange{percent, 0, std::max(100.0, percent)};
}

void LevelBar::hideEvent(QHideEvent*) { drawn_.finish(); }

void LevelBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF track = gaugeRect();
  p.fillPath(design::capsule(track), design::Ink::surfaceSelected);
  paintedWidth_ = drawnWidth();
  paintedRatio_ = devicePixelRatioF();
  const QRectF level(track.left(), track.top(), std::min(paintedWidth_, std::max(track.width(), track.height())),
                     track.height());
  const QPainterPath shape = design::capsule(level);
  glow_.paint(p, shape, faded(tint_, 0.5), barGlow);
  QLinearGradient fill(level.topLeft(), level.topRight());
  fill.setColorAt(0, faded(tint_, 0.75));
  fill.setColorAt(1, tint_);
  p.fillPath(shape, fill);
}

// HealthRing

HealthRing::HealthRing(kit::HealthStatus status, int score, double size, QWidget* parent)
    : QWidget(parent), status_(status), score_(score), size_(size), drawn_(score, [this] { update(); }) {
  design::installKitAccessibility();
  setAttribute(Qt::WA_TranslucentBackground);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QMarginsF HealthRing::glowMargins() {
  // The stroke reaches half its width outside the ring's square.
  const double m = std::ceil(design::blurSpread(ringGlow) + lineWidth / 2);
  return {m, m, m, m};
}

QSize HealthRing::sizeHint() const {
  const QMarginsF m = glowMargins();
  const int side = static_cast<int>(std::ceil(size_ + m.left() + m.right()));
  return {side, side};
}

QRectF HealthRing::gaugeRect() const {
  const QPointF c = QRectF(rect()).center();
  return {c.x() - size_ / 2, c.y() - size_ / 2, size_, size_};
}

void HealthRing::set(kit::HealthStatus status, int score) {
  const bool statusChanged = status != status_;
  // A change of status alone still updates, repaints and announces, even with an equal score.
  if (!statusChanged && score == score_) return;
  status_ = status;
  score_ = score;
  if (instantMotion() || !isVisible())
    drawn_.jumpTo(score);
  else
    drawn_.animateTo(score, design::Motion::spring(0.8, 0.8));
  update();
  design::announceChange(this);
}

void HealthRing::setArtwork(QWidget* artwork) {
  // The ring owns its artwork: the previous one is deleted, and passing null just removes it.
  delete artwork_;
  artwork_ = artwork;
  if (artwork_) {
    artwork_->setParent(this);
    artwork_->show();
  }
  // Called directly so the new artwork is placed at once, without waiting for a resize.
  resizeEvent(nullptr);
}

QString HealthRing::accessibleText() const { return kit::WidgetTexts::healthLabel(status_, score_); }

void HealthRing::resizeEvent(QResizeEvent*) {
  if (!artwork_) return;
  // The artwork's own frame (0.8 of the ring) may be outgrown by its
  // decorations: it takes the size it asks for, centred.
  const QPointF c = QRectF(rect()).center();
  const QSize hint = artwork_->sizeHint().isValid() ? artwork_->sizeHint() : QSize(int(size_ * 0.8), int(size_ * 0.8));
  artwork_->setGeometry(
      QRectF(c.x() - hint.width() / 2.0, c.y() - hint.height() / 2.0, hint.width(), hint.height()).toRect());
}

void HealthRing::hideEvent(QHideEvent*) { drawn_.finish(); }

void HealthRing::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const double share = std::clamp(drawn_.value() / 100.0, 0.0, 1.0);
  // Status and share form the cache key, so the picture rebuilds on each animation frame and is
  // reused while the ring is still.
  picture_.paint(painter, *this, {share, static_cast<double>(status_)}, [&](QPainter& p) {
    const QRectF ring = gaugeRect();
    const QColor colour = design::Palette::healthColor(status_);
    p.setPen(QPen(design::Ink::surfaceSelected, lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(ring);
    // A share of 0 draws only the track.
    if (share <= 0) return;
    // Clockwise from the top, as a clock hand runs.
    QPainterPath arc;
    const QPointF top(ring.center().x(), ring.top());
    arc.moveTo(top);
    // Qt angles run counter-clockwise, so a start of 90° (the top) and a negative sweep run
    // clockwise: share 0.25 sweeps -90° and ends at the right.
    arc.arcTo(ring, 90, -360 * share);
    QPainterPathStroker stroker;
    stroker.setWidth(lineWidth);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::MiterJoin);
    const QPainterPath stroke = stroker.createStroke(arc);
    glow_.paint(p, stroke, faded(colour, 0.7), ringGlow);
    // The angular gradient starts at the top and runs clockwise: half, full, half.
    QConicalGradient gradient(ring.center(), 90);
    gradient.setColorAt(0, faded(colour, 0.5));
    gradient.setColorAt(0.5, colour);
    gradient.setColorAt(1, faded(colour, 0.5));
    p.fillPath(stroke, gradient);
  });
}

}  // namespace sorvel::widget

#include "moc_gauges.cpp"
