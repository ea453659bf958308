/*
 * Draws the module emblems. paintIconTile fits a square tile into any rect with the world's
 * gradient, a faint rim and a white glyph, and IconTile repaints through it from its kept icon,
 * colours, size and opacity. HeroPrism draws its still group once into a cached image at the
 * screen's pixel ratio; changing the module clears that cache. Each paint then scales the cached
 * image about the widget's centre by an animated value. setBreathing starts a swell to
 * breathScale, and scaleChanged turns it back to 1 once the top is reached.
 */
#include "ui/design/icon_tile.h"

#include <QLinearGradient>
#include <QPainter>
#include <cmath>

#include "kit/core/motion_preference.h"
#include "ui/design/drawing.h"

namespace sorvel::design {

namespace {
constexpr double plateRadius = 64;
constexpr double breathScale = 1.035;
}  // namespace

// IconTile

void paintIconTile(QPainter& painter, const QRectF& rect, const KitIcon& icon, const WorldColors& world) {
  // The tile's side is the rect's shorter side, centred on both axes: a 100×60 rect gives a 60×60
  // tile spanning x 20 to 80.
  const double size = std::min(rect.width(), rect.height());
  const QRectF tile(rect.center().x() - size / 2, rect.center().y() - size / 2, size, size);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient fill(tile.topLeft(), tile.bottomRight());
  fill.setColorAt(0, world.from);
  fill.setColorAt(1, world.to);
  painter.fillPath(continuousRect(tile, IconTile::cornerRadius(size)), fill);
  strokeInside(painter, tile, IconTile::cornerRadius(size), white(0.25), 1);
  paintGlyph(painter, tile, icon.symbol(), IconTile::glyphSize(size), QFont::Medium, Qt::white);
  painter.restore();
}

IconTile::IconTile(KitIcon icon, const WorldColors& world, double size, QWidget* parent)
    : QWidget(parent), icon_(std::move(icon)), world_(world), size_(size) {
  installKitAccessibility();
  setAttribute(Qt::WA_TranslucentBackground);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void IconTile::setIcon(KitIcon icon) {
  icon_ = std::move(icon);
  update();
}

void IconTile::setWorld(const WorldColors& world) {
  world_ = world;
  update();
}

QSize IconTile::sizeHint() const {
  const int side = static_cast<int>(std::ceil(size_));
  return {side, side};
}

void IconTile::setOpacity(double opacity) {
  // An unchanged opacity returns before update(), so setting the same value again schedules no
  // repaint.
  if (opacity == opacity_) return;
  opacity_ = opacity;
  update();
}

void IconTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Only below full opacity is the same painting handed to paintFaded, as a callback drawing on
  // the layer painter it gives.
  if (opacity_ >= 1) {
    paintIconTile(p, QRectF(0, 0, size_, size_), icon_, world_);
    return;
  }
  paintFaded(p, opacity_, [this](QPainter& layer) { paintIconTile(layer, QRectF(0, 0, size_, size_), icon_, world_); });
}

// HeroPrism

HeroPrism::HeroPrism(kit::Module module, std::optional<KitIcon> icon, bool breathing, QWidget* parent)
    : QWidget(parent), module_(module), icon_(std::move(icon)), breathing_(false), scale_(1, [this] {
        // breathing_ starts false so that the setBreathing call below sees "not breathing before"
        // and starts the swell when breathing is asked for.
        scaleChanged();
      }) {
  installKitAccessibility();
  setAttribute(Qt::WA_TranslucentBackground);
  setBreathing(breathing);
}

KitIcon HeroPrism::symbol() const { return icon_ ? *icon_ : KitIcon::module(module_); }

void HeroPrism::setModule(kit::Module module) {
  if (module == module_) return;
  module_ = module;
  // Clearing the cache makes the next paint redraw the group with the new module's colours and
  // symbol.
  cache_ = {};
  update();
}

void HeroPrism::setBreathing(bool breathing) {
  const bool reduce = kit::MotionPreference::current().reduceMotion();
  // Both states count only when motion is not reduced, so the swell starts only when the effective
  // state turns on; a repeated setBreathing(true) does not restart it.
  const bool trigger = breathing && !reduce, before = breathing_ && !reduce;
  breathing_ = breathing;
  if (!breathing) {
    // Turning breathing off snaps the scale back to 1 at once, whether or not motion is reduced.
    scale_.jumpTo(1);
    return;
  }
  if (trigger != before) scale_.animateTo(breathScale, Motion::easeInOut(2.1));
}

void HeroPrism::scaleChanged() {
  // The swell is played through once: having reached its top, it settles
  // back. Its last step may land on the top before it ends, and its end then
  // changes nothing and says nothing.
  if (scale_.target() == breathScale && scale_.value() == breathScale) scale_.animateTo(1, Motion::easeInOut(2.1));
  update();
}

void HeroPrism::paintGroup(QPainter& p) const {
  const WorldColors& w = world(module_);
  p.setRenderHint(QPainter::Antialiasing);
  p.rotate(-8);  // the whole group leans left

  // Glow under everything.
  QPainterPath glow = continuousRect(QRectF(-120, -120, 240, 240), plateRadius);
  paintBlurredShape(p, glow, withAlpha(w.glow, 0.45), 60, QPointF(0, 30));

  // Back plate, turned 14° the other way and set up and to the right.
  p.save();
  p.translate(34, -22);
  p.rotate(14);
  const QRectF back(-118, -118, 236, 236);
  p.fillPath(continuousRect(back, plateRadius), withAlpha(w.from, 0.18));
  strokeInside(p, back, plateRadius, white(0.14), 1);
  p.restore();

  // Front plate with its shadow, sheen, rim and the upright symbol.
  const QRectF front(-130, -130, 260, 260);
  const QPainterPath plate = continuousRect(front, plateRadius);
  paintBlurredShape(p, plate, withAlpha(w.to, 0.55), 36, QPointF(0, 24));
  QLinearGradient fill(front.topLeft(), front.bottomRight());
  fill.setColorAt(0, w.from);
  fill.setColorAt(1, w.to);
  p.fillPath(plate, fill);
  QLinearGradient sheen(front.topLeft(), QPointF(front.left(), 0));
  sheen.setColorAt(0, white(0.38));
  sheen.setColorAt(1, white(0));
  p.fillPath(plate, sheen);
  strokeInside(p, front, plateRadius, white(0.35), 1);

  p.save();
  // This undoes the group's 8° lean so that the symbol stands upright on the tilted front plate.
  p.rotate(8);
  const QRectF box(-72, -72, 144, 144);
  const QString glyph = symbol().symbol();
  // The symbol's shadow: the glyph itself in the world's second colour, blurred.
  QImage shade(QSize(144, 144) * 2, QImage::Format_ARGB32_Premultiplied);
  shade.fill(Qt::transparent);
  {
    QPainter s(&shade);
    s.scale(2, 2);
    paintGlyph(s, QRectF(0, 0, 144, 144), glyph, 96, QFont::Light, withAlpha(w.to, 0.6));
  }
  gaussianBlur(shade, 12 * 2);
  p.drawImage(box.translated(0, 6), shade);
  paintGlyph(p, box, glyph, 96, QFont::Light, Qt::white);
  p.restore();
}

void HeroPrism::paintEvent(QPaintEvent*) {
  const double ratio = devicePixelRatioF();
  // The cache covers twice the reach on each axis: 500×500, or 1000×1000 device pixels at a ratio
  // of 2.
  const QSize side = QSize(2 * static_cast<int>(reach), 2 * static_cast<int>(reach));
  if (cache_.isNull() || cache_.devicePixelRatio() != ratio) {
    cache_ = QImage(side * ratio, QImage::Format_ARGB32_Premultiplied);
    cache_.setDevicePixelRatio(ratio);
    cache_.fill(Qt::transparent);
    QPainter c(&cache_);
    // The origin moves to the cache's centre (250, 250), so the group drawn around (0, 0) sits in
    // the middle.
    c.translate(reach, reach);
    paintGroup(c);
  }
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // The cache is scaled about the widget's centre, so breathing swells it in place.
  p.translate(QRectF(rect()).center());
  p.scale(scale_.value(), scale_.value());
  p.drawImage(QPointF(-reach, -reach), cache_);
}

}  // namespace sorvel::design

#include "moc_icon_tile.cpp"
