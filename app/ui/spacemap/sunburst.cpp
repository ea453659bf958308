#include "ui/spacemap/sunburst.h"

#include <QCoreApplication>
#include <QMap>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPolygonF>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>

#include "kit/core/byte_format.h"
#include "kit/core/motion_preference.h"
#include "kit/core/run_switches.h"
#include "ui/design/drawing.h"
#include "ui/design/motion.h"
#include "ui/design/tokens.h"

namespace sorvel::spacemap {

namespace {

constexpr double hoveredOpacity = 1.0;
constexpr double restingOpacity = 0.88;
constexpr double tickedStroke = 2.5;

// Arcs are drawn as polylines with a point every this many radians: at
// the chart's outer radius the chord then strays less than a tenth of a
// pixel from the arc, and a polygon fills and strokes far faster than
// curves do, which matters with thousands of slices.
constexpr double arcStep = 0.05;

// The ring sector between `r0` and `r1` from `a0` to `a1` (radians,
// clockwise on screen from 3 o'clock).
void sector(QPolygonF& out, QPointF c, double r0, double r1, double a0, double a1) {
  out.clear();
  const int steps = std::max(1, static_cast<int>(std::ceil((a1 - a0) / arcStep)));
  const double step = (a1 - a0) / steps;
  for (int i = 0; i <= steps; ++i) {
    const double a = a0 + i * step;
    out << c + QPointF(r1 * std::cos(a), r1 * std::sin(a));
  }
  for (int i = steps; i >= 0; --i) {
    const double a = a0 + i * step;
    out << c + QPointF(r0 * std::cos(a), r0 * std::sin(a));
  }
}

}  // namespace

double Sunburst::margin() { return design::blurSpread(glowRadius); }

Sunburst::Sunburst(kit::LensNode node, QWidget* parent)
    : QWidget(parent),
      node_(std::make_shared<const kit::LensNode>(std::move(node))),
      layout_(std::make_shared<const kit::SunburstLayout>(*node_)),
      settled_(kit::MotionPreference::current().reduceMotion() || kit::RunSwitches::snapshotRequested()),
      unfolding_(0, [this] { tick(); }),
      presence_(1, [this] { presenceChanged(); }) {
  design::installKitAccessibility();
  setAttribute(Qt::WA_TranslucentBackground);
  setMouseTracking(true);
  setFixedSize(sizeHint());
}

QSize Sunburst::sizeHint() const {
  const int whole = static_cast<int>(std::ceil(side_ + 2 * margin()));
  return {whole, whole};
}

void Sunburst::setSide(double chartSide) {
  if (chartSide == side_) return;
  side_ = chartSide;
  setFixedSize(sizeHint());
  update();
}

QRectF Sunburst::chartRect() const {
  const QPointF c = QRectF(rect()).center();
  return {c.x() - side_ / 2, c.y() - side_ / 2, side_, side_};
}

QString Sunburst::accessibleText() const {
  return QStringLiteral("Mapa de %1: %2 elementos").arg(node_->name, kit::ByteFormat::count(node_->children.size()));
}

void Sunburst::setSelection(const QSet<QString>& selection) {
  if (selection == selection_) return;
  selection_ = selection;
  update();
}

// ---- Unfolding --------------------------------------------------------------------

double Sunburst::progress() const {
  if (settled_ || !appearedAt_) return settled_ ? 1.0 : 0.0;
  return kit::sunburstProgress(kit::kitClock().monotonicSeconds() - *appearedAt_);
}

void Sunburst::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (appearedAt_) return;
  appearedAt_ = kit::kitClock().monotonicSeconds();
  if (!settled_) unfolding_.animateTo(1, design::Motion::easeInOut(kit::sunburstSettleAfter));
}

void Sunburst::tick() {
  settleIfDue();
  update();
}

void Sunburst::settleIfDue() {
  if (settled_ || !appearedAt_) return;
  const bool over =
      unfolding_.value() >= 1 || kit::kitClock().monotonicSeconds() - *appearedAt_ >= kit::sunburstSettleAfter;
  if (!over) return;
  settled_ = true;
  unfolding_.jumpTo(1);
}

// ---- Coming and going -----------------------------------------------------------

void Sunburst::comeIn(const design::Animation& animation) {
  if (kit::RunSwitches::snapshotRequested()) return;
  presence_.jumpTo(0);
  presence_.animateTo(1, animation);
}

void Sunburst::goOut(const design::Animation& animation) {
  goingOut_ = true;
  setAttribute(Qt::WA_TransparentForMouseEvents);
  disconnect(this, &Sunburst::hoveredChanged, nullptr, nullptr);
  if (kit::RunSwitches::snapshotRequested())
    presence_.jumpTo(0);
  else
    presence_.animateTo(0, animation);
  presenceChanged();
}

void Sunburst::presenceChanged() {
  if (goingOut_ && !presence_.running()) {
    hide();
    deleteLater();
    return;
  }
  update();
}

// ---- Drawing ----------------------------------------------------------------------

namespace {

// Draws the slices and the hole of one frame; then, unless the frame reuses
// an earlier glow, the glow: the chart's own coverage, tinted, blurred on a
// grid four times coarser (a Gaussian this wide hides it) and enlarged. The
// result is the whole picture, glow under chart. Touches nothing shared:
// it runs on a worker thread.
Sunburst::Frame drawFrame(const Sunburst::FrameInput& in) {
  Sunburst::Frame out;
  out.input = in;
  QImage chart(in.pixels, QImage::Format_ARGB32_Premultiplied);
  chart.setDevicePixelRatio(in.dpr);
  chart.fill(Qt::transparent);
  {
    QPainter p(&chart);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = in.chart.center();
    const kit::SunburstRadii radii = kit::SunburstRadii::forSide(std::min(in.chart.width(), in.chart.height()));
    const QPen plain(QColor::fromRgbF(0, 0, 0, 0.25f), 1);
    const QPen ticked(design::white(1), tickedStroke);

    // Slices never overlap, so they are gathered by colour and drawn as a
    // few paths: one fill per colour, then every separating stroke at once
    // and the ticked outlines over them. A drawing call costs far more than
    // its size, which thousands of slices would otherwise pay thousands of
    // times. The fills go in a fixed order (by colour): where two colours
    // meet, the antialiased edge blends the later over the earlier, and a
    // hash's order changes from process to process.
    QMap<QRgb, QPainterPath> fills;
    QPainterPath separators;
    QPainterPath outlines;
    QPolygonF shape;
    for (const kit::SunburstSlice& s : in.layout->slices()) {
      const double a0 = s.start * in.progress - std::numbers::pi / 2;
      const double a1 = s.end * in.progress - std::numbers::pi / 2;
      if (a1 - a0 <= kit::SunburstLayout::thinnest) continue;
      if (s.ring == 1)
        sector(shape, c, radii.innerRingFrom(), radii.middle, a0, a1);
      else
        sector(shape, c, radii.outerRingFrom(), radii.outer, a0, a1);
      QColor fill = QColor::fromRgb(s.rgb);
      const bool isHovered = !in.hoveredId.isEmpty() && s.node->id() == in.hoveredId;
      fill.setAlphaF(static_cast<float>(s.opacity * (isHovered ? hoveredOpacity : restingOpacity)));
      QPainterPath& group = fills[fill.rgba()];
      group.addPolygon(shape);
      group.closeSubpath();
      QPainterPath& edge = in.selection.contains(s.node->path) ? outlines : separators;
      edge.addPolygon(shape);
      edge.closeSubpath();
    }
    for (auto it = fills.cbegin(); it != fills.cend(); ++it) p.fillPath(*it, QColor::fromRgba(it.key()));
    p.strokePath(separators, plain);
    p.strokePath(outlines, ticked);

    p.setPen(QPen(design::white(0.18), 1));
    p.setBrush(design::white(0.08));
    p.drawEllipse(c, radii.inner, radii.inner);
  }

  out.glow = in.glow;
  if (out.glow.isNull()) {
    const double coarse = std::max(1.0, std::floor(Sunburst::glowRadius * in.dpr / 6));
    const QSize small = (QSizeF(in.pixels) / coarse).toSize();
    QImage glow(small, QImage::Format_ARGB32_Premultiplied);
    glow.fill(Qt::transparent);
    {
      QPainter p(&glow);
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.drawImage(QRectF(QPointF(0, 0), QSizeF(small)), chart);
      p.setCompositionMode(QPainter::CompositionMode_SourceIn);
      QColor tint = design::WorldPalette::spacemap.glow;
      tint.setAlphaF(static_cast<float>(Sunburst::glowOpacity));
      p.fillRect(glow.rect(), tint);
    }
    design::gaussianBlur(glow, Sunburst::glowRadius * in.dpr / coarse);
    out.glow = glow;
  }

  out.picture = QImage(in.pixels, QImage::Format_ARGB32_Premultiplied);
  out.picture.setDevicePixelRatio(in.dpr);
  out.picture.fill(Qt::transparent);
  QPainter p(&out.picture);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(QRectF(QPointF(0, 0), QSizeF(in.pixels) / in.dpr), out.glow);
  p.drawImage(QPointF(0, 0), chart);
  return out;
}

std::atomic<bool> drawsInline{false};

}  // namespace

void Sunburst::setDrawsInline(bool inlineFrames) { drawsInline = inlineFrames; }

bool Sunburst::FrameInput::sameAs(const FrameInput& other) const {
  return layout == other.layout && progress == other.progress && hoveredId == other.hoveredId &&
         selection == other.selection && pixels == other.pixels && dpr == other.dpr;
}

Sunburst::FrameInput Sunburst::wantedFrame() const {
  FrameInput in;
  in.node = node_;
  in.layout = layout_;
  in.progress = progress();
  in.hoveredId = hovered_ ? hovered_->id() : QString();
  in.selection = selection_;
  in.dpr = devicePixelRatioF();
  in.pixels = (QSizeF(size()) * in.dpr).toSize();
  in.chart = chartRect();
  // A hover or a tick hardly changes the coverage: the glow is drawn again
  // only as the chart unfolds or changes size.
  if (frame_ && frame_->input.progress == in.progress && frame_->input.pixels == in.pixels) in.glow = frame_->glow;
  return in;
}

bool Sunburst::frameCurrent() const { return !drawing_ && frame_ && frame_->input.sameAs(wantedFrame()); }

void Sunburst::requestFrame() {
  if (drawing_) {
    again_ = true;
    return;
  }
  const FrameInput in = wantedFrame();
  if (frame_ && frame_->input.sameAs(in)) return;
  if (drawsInline || kit::RunSwitches::snapshotRequested()) {
    frame_ = drawFrame(in);
    return;
  }
  // Drawn on a worker of the shared pool: the window goes on while a big
  // tree's frame is made, and the raster engine does not split the work
  // of a pool thread into further threads (on the main thread it would,
  // at a cost that outweighs the drawing).
  drawing_ = true;
  QPointer<Sunburst> self(this);
  QThreadPool::globalInstance()->start([self, in] {
    Frame frame = drawFrame(in);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, frame = std::move(frame)]() mutable {
          if (self) self->frameDrawn(std::move(frame));
        },
        Qt::QueuedConnection);
  });
}

void Sunburst::frameDrawn(Frame frame) {
  drawing_ = false;
  frame_ = std::move(frame);
  update();
  if (again_) {
    again_ = false;
    requestFrame();
  }
}

void Sunburst::paintEvent(QPaintEvent*) {
  settleIfDue();
  requestFrame();
  if (!frame_) return;
  QPainter p(this);
  const double shown = presence_.value();
  if (shown != 1) {
    p.setOpacity(std::clamp(shown, 0.0, 1.0));
    if (!kit::MotionPreference::current().reduceMotion()) {
      const double scale = awayScale + (1 - awayScale) * shown;
      const QPointF c = QRectF(rect()).center();
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.translate(c);
      p.scale(scale, scale);
      p.translate(-c);
    }
  }
  p.drawImage(QPointF(0, 0), frame_->picture);
}

// ---- Pointer ----------------------------------------------------------------------

QPointF Sunburst::fromCentre(QPointF at) const { return at - chartRect().center(); }

bool Sunburst::takesPointer(QPointF at) const {
  const QPointF d = fromCentre(at);
  return std::hypot(d.x(), d.y()) <= side_ / 2;
}

void Sunburst::setHovered(const kit::LensNode* node) {
  if (node != hovered_) {
    hovered_ = node;
    update();
  }
  // Every pointer move tells the page, also when the node stays: the page
  // keeps what an earlier chart hovered until the pointer moves here.
  emit hoveredChanged(node);
}

void Sunburst::mouseMoveEvent(QMouseEvent* event) {
  if (!takesPointer(event->position())) {
    setHovered(nullptr);
    event->ignore();
    return;
  }
  const kit::SunburstHit hit = layout_->hit(fromCentre(event->position()), kit::SunburstRadii::forSide(side_));
  setHovered(hit.slice ? hit.slice->node : nullptr);
}

void Sunburst::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  setHovered(nullptr);
}

void Sunburst::mousePressEvent(QMouseEvent* event) {
  pressedInside_ = event->button() == Qt::LeftButton && takesPointer(event->position());
  if (!pressedInside_) event->ignore();
}

void Sunburst::mouseReleaseEvent(QMouseEvent* event) {
  if (!pressedInside_ || event->button() != Qt::LeftButton || !takesPointer(event->position())) {
    pressedInside_ = false;
    event->ignore();
    return;
  }
  pressedInside_ = false;
  const kit::SunburstHit hit = layout_->hit(fromCentre(event->position()), kit::SunburstRadii::forSide(side_));
  if (hit.slice) {
    emit openRequested(*hit.slice->node);
  } else if (hit.where == kit::SunburstHit::Where::hole) {
    emit upRequested();
  }
}

}  // namespace sorvel::spacemap

#include "moc_sunburst.cpp"
