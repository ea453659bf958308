#include "ui/spacemap/sunburst.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

#include "kit/byte_format.h"
#include "kit/motion_preference.h"
#include "kit/run_switches.h"
#include "ui/design/drawing.h"
#include "ui/design/motion.h"
#include "ui/design/tokens.h"

namespace sorvel::spacemap {

namespace {

constexpr double frameInterval = 1000.0 / 60.0;  // milliseconds
constexpr double hoveredOpacity = 1.0;
constexpr double restingOpacity = 0.88;
constexpr double tickedStroke = 2.5;

double degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

// The ring sector between `r0` and `r1` from `a0` to `a1` (radians, clockwise
// on screen from 3 o'clock). Qt's arcs run counter-clockwise from 3 o'clock,
// so the angles are negated.
QPainterPath sector(QPointF c, double r0, double r1, double a0, double a1) {
  QPainterPath path;
  path.moveTo(c + QPointF(r1 * std::cos(a0), r1 * std::sin(a0)));
  path.arcTo(QRectF(c.x() - r1, c.y() - r1, 2 * r1, 2 * r1), -degrees(a0), -degrees(a1 - a0));
  path.lineTo(c + QPointF(r0 * std::cos(a1), r0 * std::sin(a1)));
  path.arcTo(QRectF(c.x() - r0, c.y() - r0, 2 * r0, 2 * r0), -degrees(a1), degrees(a1 - a0));
  path.closeSubpath();
  return path;
}

}  // namespace

double Sunburst::margin() { return design::blurSpread(glowRadius); }

Sunburst::Sunburst(kit::LensNode node, QWidget* parent)
    : QWidget(parent),
      node_(std::make_shared<const kit::LensNode>(std::move(node))),
      layout_(*node_),
      settled_(kit::MotionPreference::current().reduceMotion() || kit::RunSwitches::snapshotRequested()) {
  design::installKitAccessibility();
  setAttribute(Qt::WA_TranslucentBackground);
  setMouseTracking(true);
  setFixedSize(sizeHint());
  frames_.setInterval(static_cast<int>(frameInterval));
  connect(&frames_, &QTimer::timeout, this, &Sunburst::tick);
}

QSize Sunburst::sizeHint() const {
  const int whole = static_cast<int>(std::ceil(side + 2 * margin()));
  return {whole, whole};
}

QRectF Sunburst::chartRect() const {
  const QPointF c = QRectF(rect()).center();
  return {c.x() - side / 2, c.y() - side / 2, side, side};
}

QString Sunburst::accessibleText() const {
  return QStringLiteral("Mapa de %1: %2 elementos").arg(node_->name, kit::ByteFormat::count(node_->children.size()));
}

void Sunburst::setSelection(const QSet<QString>& selection) {
  if (selection == selection_) return;
  selection_ = selection;
  chartStale_ = true;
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
  if (!settled_) frames_.start();
}

void Sunburst::tick() {
  settleIfDue();
  update();
}

void Sunburst::settleIfDue() {
  if (settled_ || !appearedAt_) return;
  if (kit::kitClock().monotonicSeconds() - *appearedAt_ < kit::sunburstSettleAfter) return;
  settled_ = true;
  frames_.stop();
}

// ---- Drawing ----------------------------------------------------------------------

void Sunburst::render(double progress) {
  const double dpr = devicePixelRatioF();
  const QSize pixels = (QSizeF(size()) * dpr).toSize();
  if (chart_.size() != pixels) chart_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
  chart_.setDevicePixelRatio(dpr);
  chart_.fill(Qt::transparent);

  QPainter p(&chart_);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF c = chartRect().center();
  const kit::SunburstRadii radii = kit::SunburstRadii::forSide(std::min(chartRect().width(), chartRect().height()));
  const QPen plain(QColor::fromRgbF(0, 0, 0, 0.25f), 1);
  const QPen ticked(design::white(1), tickedStroke);
  const QString hoveredId = hovered_ ? hovered_->id() : QString();

  for (const kit::SunburstSlice& s : layout_.slices()) {
    const double a0 = s.start * progress - std::numbers::pi / 2;
    const double a1 = s.end * progress - std::numbers::pi / 2;
    if (a1 - a0 <= kit::SunburstLayout::thinnest) continue;
    const QPainterPath path = s.ring == 1 ? sector(c, radii.innerRingFrom(), radii.middle, a0, a1)
                                          : sector(c, radii.outerRingFrom(), radii.outer, a0, a1);
    QColor fill = QColor::fromRgb(s.rgb);
    const bool isHovered = hovered_ && s.node->id() == hoveredId;
    fill.setAlphaF(static_cast<float>(s.opacity * (isHovered ? hoveredOpacity : restingOpacity)));
    p.fillPath(path, fill);
    p.strokePath(path, selection_.contains(s.node->path) ? ticked : plain);
  }

  p.setPen(QPen(design::white(0.18), 1));
  p.setBrush(design::white(0.08));
  p.drawEllipse(c, radii.inner, radii.inner);
  chartProgress_ = progress;
  chartStale_ = false;
}

void Sunburst::renderGlow() {
  // The glow follows the chart's own shape: its coverage, tinted, blurred on
  // a coarser grid (a Gaussian this wide hides it) and drawn enlarged.
  const double dpr = chart_.devicePixelRatio();
  const double coarse = std::max(1.0, std::floor(glowRadius * dpr / 12));
  const QSize small = (QSizeF(chart_.size()) / coarse).toSize();
  glow_ = QImage(small, QImage::Format_ARGB32_Premultiplied);
  glow_.fill(Qt::transparent);
  {
    QPainter p(&glow_);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(QPointF(0, 0), QSizeF(small)), chart_);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    QColor tint = design::WorldPalette::spacemap.glow;
    tint.setAlphaF(static_cast<float>(glowOpacity));
    p.fillRect(glow_.rect(), tint);
  }
  design::gaussianBlur(glow_, glowRadius * dpr / coarse);
  glowProgress_ = chartProgress_;
}

void Sunburst::paintEvent(QPaintEvent*) {
  settleIfDue();
  const double now = progress();
  if (chartStale_ || now != chartProgress_ || chart_.size() != (QSizeF(size()) * devicePixelRatioF()).toSize())
    render(now);
  // A hover or a tick hardly changes the coverage: the glow is redrawn only
  // as the chart unfolds.
  if (glowProgress_ != chartProgress_ || glow_.isNull()) renderGlow();
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(QRectF(rect()), glow_);
  p.drawImage(QPointF(0, 0), chart_);
}

// ---- Pointer ----------------------------------------------------------------------

QPointF Sunburst::fromCentre(QPointF at) const { return at - chartRect().center(); }

bool Sunburst::takesPointer(QPointF at) const {
  const QPointF d = fromCentre(at);
  return std::hypot(d.x(), d.y()) <= side / 2;
}

void Sunburst::setHovered(const kit::LensNode* node) {
  if (node != hovered_) {
    hovered_ = node;
    chartStale_ = true;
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
  const kit::SunburstHit hit = layout_.hit(fromCentre(event->position()), kit::SunburstRadii::forSide(side));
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
  const kit::SunburstHit hit = layout_.hit(fromCentre(event->position()), kit::SunburstRadii::forSide(side));
  if (hit.slice) {
    emit openRequested(*hit.slice->node);
  } else if (hit.where == kit::SunburstHit::Where::hole) {
    emit upRequested();
  }
}

}  // namespace sorvel::spacemap
