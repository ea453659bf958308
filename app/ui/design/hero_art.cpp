#include "ui/design/hero_art.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QShowEvent>
#include <cmath>

#include "kit/core/kit_clock.h"
#include "ui/design/drawing.h"
#include "ui/design/icon_tile.h"
#include "ui/design/live_clock.h"

namespace sorvel::design {

namespace {

QColor withAlpha(QColor c, double alpha) {
  c.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
  return c;
}

struct ArtStore {
  std::optional<QString> root;
  QHash<QString, QImage> images;
};
ArtStore& store() {
  static ArtStore s;
  return s;
}

// A picture fitted into `box`, keeping its aspect ratio.
QRectF fitted(const QSizeF& image, const QRectF& box) {
  if (image.isEmpty()) return box;
  const QSizeF size = image.scaled(box.size(), Qt::KeepAspectRatio);
  return QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(),
                size.height());
}

// A soft blurred shape in one colour at full opacity, kept per key.
const QImage& softShape(const QString& key, const QPainterPath& shape, double radius, double ratio) {
  static QHash<QString, QImage> shapes;
  auto it = shapes.find(key);
  if (it != shapes.end()) return *it;
  const double spread = blurSpread(radius);
  const QRectF bounds = shape.boundingRect().adjusted(-spread, -spread, spread, spread);
  QImage image((bounds.size() * ratio).toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(ratio, ratio);
    p.translate(-bounds.topLeft());
    p.fillPath(shape, Qt::white);
  }
  image = blurred(image, radius * ratio);
  image.setDevicePixelRatio(ratio);
  // The offset of the image from the shape's own origin travels in its text.
  image.setText(QStringLiteral("x"), QString::number(bounds.left()));
  image.setText(QStringLiteral("y"), QString::number(bounds.top()));
  return *shapes.insert(key, image);
}

// Draws a soft shape tinted `color`.
void drawSoft(QPainter& painter, const QImage& white, const QColor& color, QPointF at) {
  QImage tinted = white;
  {
    QPainter t(&tinted);
    t.setCompositionMode(QPainter::CompositionMode_SourceIn);
    t.fillRect(QRectF(QPointF(0, 0), QSizeF(tinted.size()) / tinted.devicePixelRatio()), color);
  }
  painter.drawImage(at + QPointF(white.text(QStringLiteral("x")).toDouble(), white.text(QStringLiteral("y")).toDouble()),
                    tinted);
}

}  // namespace

QString Art::imageName() const {
  if (module_) return kit::modules::rawValue(*module_);
  switch (*topic_) {
    case Topic::device:
      return QStringLiteral("device");
    case Topic::diskAccess:
      return QStringLiteral("disk-access");
    case Topic::notifications:
      return QStringLiteral("notifications");
  }
  return {};
}

namespace ArtCache {

QString root() {
  if (store().root) return *store().root;
  return QCoreApplication::applicationDirPath() + QStringLiteral("/resources");
}

void setRoot(const QString& root) {
  store().root = root;
  store().images.clear();
}

QImage image(const QString& name) {
  if (auto it = store().images.constFind(name); it != store().images.constEnd()) return *it;
  if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.'))) return {};
  const QString folder = root();
  if (folder.isEmpty()) return {};
  QImage loaded(QDir(folder).filePath(QStringLiteral("art/") + name + QStringLiteral(".png")));
  if (loaded.isNull()) return {};  // not remembered: the next request reads again
  store().images.insert(name, loaded);
  return loaded;
}

}  // namespace ArtCache

double heroBob(double t) { return std::sin(2 * M_PI * t / 6); }

HeroPose heroPose(double t, bool busy) {
  return {-10 * heroBob(t), 1.6 * std::sin(2 * M_PI * t / 9.6), busy ? 1 + 0.025 * std::sin(2 * M_PI * t / 1.4) : 1.0};
}

std::array<PulseRing, 3> pulseRings(double t, double size) {
  std::array<PulseRing, 3> rings{};
  for (int i = 0; i < 3; ++i) {
    double p = std::fmod(i / 3.0 + t / 2.4, 1.0);
    if (p < 0) p += 1;
    rings[i] = {p, (0.55 + 0.75 * p) * size, 0.55 * (1 - p)};
  }
  return rings;
}

std::array<Orbiter, 7> orbiters(double t, double size) {
  std::array<Orbiter, 7> dots{};
  for (int i = 0; i < 7; ++i) {
    const double a = 0.9 * i + (0.6 + 0.07 * i) * t;
    const double r = (0.48 + 0.05 * (i % 3)) * size;
    dots[i] = {QPointF(r * std::cos(a), 0.42 * r * std::sin(a)), i % 3 == 0 ? 6.0 : 4.0, i % 2 == 1,
               0.5 + 0.5 * std::sin(2 * a)};
  }
  return dots;
}

std::array<Spark, 16> sparks(double elapsed, double size) {
  const double p = std::clamp(elapsed / 1.4, 0.0, 1.0);
  std::array<Spark, 16> out{};
  for (int i = 0; i < 16; ++i) {
    const double g = 2 * M_PI * i / 16;
    const double R = (0.3 + 0.45 * p) * size;
    out[i] = {QPointF(R * std::cos(g), R * std::sin(g)), 12 * (1 - p) + 2, g + M_PI / 2, i % 2 == 1, 1 - p};
  }
  return out;
}

// ArtIcon

ArtIcon::ArtIcon(Art art, const WorldColors& world, double size, QWidget* parent)
    : QWidget(parent), art_(art), world_(world), size_(size) {
  installKitAccessibility();
  setAttribute(Qt::WA_TranslucentBackground);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ArtIcon::sizeHint() const {
  const int side = static_cast<int>(std::ceil(size_));
  return {side, side};
}

void ArtIcon::paintEvent(QPaintEvent*) {
  const double ratio = devicePixelRatioF();
  const QSize pixels = (QSizeF(size()) * ratio).toSize();
  if (pixels.isEmpty()) return;
  const qint64 art = ArtCache::image(art_.imageName()).cacheKey();
  if (picture_.size() != pixels || picture_.devicePixelRatio() != ratio || art != pictureArt_) {
    pictureArt_ = art;
    picture_ = artIconPicture(art_, world_, size_, QSizeF(size()), ratio);
  }
  QPainter p(this);
  p.drawImage(QPointF(0, 0), picture_);
}

QImage artIconPicture(const Art& art, const WorldColors& world, double size, QSizeF box, double ratio) {
  QImage picture((box * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  picture.setDevicePixelRatio(ratio);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF frame(QRectF(QPointF(0, 0), box).center() - QPointF(size / 2, size / 2), QSizeF(size, size));
  const QImage image = ArtCache::image(art.imageName());
  if (!image.isNull()) {
    // Enlarged by 1.25 about the centre, overhanging the frame by an eighth.
    const QRectF fit = fitted(image.size(), frame);
    const QRectF grown(fit.center() - QPointF(fit.width() * 0.625, fit.height() * 0.625), fit.size() * 1.25);
    // The artwork is brought down to the pixels it covers first: its glow
    // is blurred there, not over the full-sized picture.
    const QSize pixels = (grown.size() * ratio).toSize().expandedTo(QSize(1, 1));
    const QImage scaled = image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int spread = static_cast<int>(std::ceil(blurSpread(4) * ratio));
    QImage shadow(pixels + QSize(2, 2) * spread, QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    {
      QPainter s(&shadow);
      s.drawImage(spread, spread, scaled);
      s.setCompositionMode(QPainter::CompositionMode_SourceIn);
      s.fillRect(shadow.rect(), withAlpha(world.glow, 0.35));
    }
    gaussianBlur(shadow, 4 * ratio);
    const double pad = spread / ratio;
    p.drawImage(grown.adjusted(-pad, -pad, pad, pad), shadow);
    p.drawImage(grown, scaled);
  } else if (const auto module = art.module()) {
    const double tile = 0.86 * size;
    paintIconTile(p, QRectF(frame.center() - QPointF(tile / 2, tile / 2), QSizeF(tile, tile)), KitIcon::module(*module),
                  world);
  }
  p.end();
  return picture;
}

// HeroArt

HeroArt::HeroArt(Art art, const WorldColors& world, Mode mode, double size, QWidget* parent)
    : QWidget(parent),
      art_(art),
      world_(world),
      mode_(mode),
      size_(size),
      clock_(new LiveClock(this)),
      appear_(0, [this] { update(); }) {
  installKitAccessibility();
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize HeroArt::sizeHint() const {
  const int side = static_cast<int>(std::ceil(1.3 * size_));
  return {side, side};
}

int HeroArt::paintExtent() {
  const QImage& art = artwork();
  const int own = art.text(QStringLiteral("prism")).isEmpty()
                      ? 0
                      : static_cast<int>(std::ceil(art.width() / art.devicePixelRatio()));
  return std::max(sizeHint().width(), own);
}

bool HeroArt::moving() const { return clock_->moving(); }

void HeroArt::setTickStep(int step) { clock_->setTickStep(step); }

void HeroArt::setArt(Art art, const WorldColors& world) {
  if (art == art_ && world == world_) return;
  art_ = art;
  world_ = world;
  artwork_ = {};
  artworkLoaded_ = false;
  update();
}

void HeroArt::setMode(Mode mode) {
  if (mode == mode_) return;
  mode_ = mode;
  if (mode == Mode::done) doneAt_ = kit::kitClock().wallSeconds();
  update();
}

void HeroArt::setSize(double size) {
  if (size == size_) return;
  size_ = size;
  updateGeometry();
  update();
}

void HeroArt::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (appeared_) return;
  appeared_ = true;
  if (mode_ == Mode::done) doneAt_ = kit::kitClock().wallSeconds();
  if (LiveClock::reduceMotion())
    appear_.jumpTo(1);
  else
    appear_.animateTo(1, Motion::spring(0.7, 0.78));
}

const QImage& HeroArt::artwork() {
  if (artworkLoaded_) return artwork_;
  artworkLoaded_ = true;
  artwork_ = ArtCache::image(art_.imageName());
  if (artwork_.isNull() && art_.module()) {
    // The prism at its own fixed size, drawn once.
    HeroPrism prism(*art_.module(), std::nullopt, false);
    const int side = prism.sizeHint().width();
    prism.resize(side, side);
    const double ratio = devicePixelRatioF();
    artwork_ = QImage(QSize(side, side) * ratio, QImage::Format_ARGB32_Premultiplied);
    artwork_.setDevicePixelRatio(ratio);
    artwork_.fill(Qt::transparent);
    prism.render(&artwork_, QPoint(), QRegion(), QWidget::DrawChildren);
    artwork_.setText(QStringLiteral("prism"), QStringLiteral("1"));
  }
  return artwork_;
}

void HeroArt::paintContent(QPainter& p, double t, double now) {
  const double s = size_;
  const double b = heroBob(t);
  const double ratio = p.device()->devicePixelRatioF();
  // Floor glow.
  {
    QPainterPath ellipse;
    ellipse.addEllipse(QPointF(0, 0), 0.31 * s, 0.07 * s);
    const QImage& glow = softShape(QStringLiteral("floor:%1:%2").arg(s).arg(ratio), ellipse, 26, ratio);
    drawSoft(p, glow, withAlpha(world_.glow, 0.3 - 0.08 * b), QPointF(0, 0.46 * s));
  }
  // Halo.
  {
    QRadialGradient halo(QPointF(0, 0), 0.62 * s);
    halo.setColorAt(0, withAlpha(world_.glow, 0.32));
    halo.setColorAt(0.5, withAlpha(world_.from, 0.1));
    halo.setColorAt(1, withAlpha(world_.from, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(halo);
    p.drawEllipse(QPointF(0, 0), 0.65 * s, 0.65 * s);
  }
  if (mode_ == Mode::busy) {
    for (const PulseRing& ring : pulseRings(t, s)) {
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(withAlpha(world_.glow, ring.opacity), 2));
      const double r = ring.diameter / 2 - 1;  // stroked inside its edge
      p.drawEllipse(QPointF(0, 0), r, r);
    }
    for (const Orbiter& dot : orbiters(t, s)) {
      QPainterPath disc;
      disc.addEllipse(QPointF(0, 0), dot.diameter / 2, dot.diameter / 2);
      p.save();
      p.setOpacity(p.opacity() * std::clamp(dot.opacity, 0.0, 1.0));
      const QImage& shadow = softShape(QStringLiteral("dot:%1:%2").arg(dot.diameter).arg(ratio), disc, 6, ratio);
      drawSoft(p, shadow, world_.glow, dot.offset);
      p.setPen(Qt::NoPen);
      p.setBrush(dot.white ? QColor(Qt::white) : world_.glow);
      p.drawEllipse(dot.offset, dot.diameter / 2, dot.diameter / 2);
      p.restore();
    }
  }
  if (mode_ == Mode::done && doneAt_) {
    for (const Spark& spark : sparks(now - *doneAt_, s)) {
      if (spark.opacity <= 0) continue;
      p.save();
      p.translate(spark.offset);
      p.rotate(spark.radians * 180 / M_PI);
      p.setOpacity(p.opacity() * spark.opacity);
      p.fillPath(capsule(QRectF(-1.5, -spark.length / 2, 3, spark.length)),
                 spark.white ? QColor(Qt::white) : world_.glow);
      p.restore();
    }
  }
  const QImage& art = artwork();
  if (!art.isNull()) {
    const HeroPose pose = heroPose(t, mode_ == Mode::busy);
    p.save();
    p.translate(0, pose.offsetY);
    p.rotate(pose.degrees);
    p.scale(pose.scale, pose.scale);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (art.text(QStringLiteral("prism")).isEmpty()) {
      p.drawImage(fitted(art.size(), QRectF(-s / 2, -s / 2, s, s)), art);
    } else {
      const QSizeF own = QSizeF(art.size()) / art.devicePixelRatio();
      p.drawImage(QRectF(-own.width() / 2, -own.height() / 2, own.width(), own.height()), art);
    }
    p.restore();
  }
}

void HeroArt::paintEvent(QPaintEvent*) {
  const double now = clock_->wallTime();
  const double t = LiveClock::reduceMotion() ? 0 : now;
  shownTime_ = t;
  const double a = appear_.value();
  if (a <= 0) return;  // not entered yet: fully transparent
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF c = QRectF(rect()).center();
  const double scale = entranceScale();
  const double blur = 12 * (1 - a);
  if (blur < 0.05) {
    p.setOpacity(std::min(a, 1.0));
    p.translate(c);
    p.scale(scale, scale);
    paintContent(p, t, now);
    return;
  }
  // Entering: drawn on a layer, blurred, then placed.
  const double ratio = devicePixelRatioF();
  QImage layer(size() * ratio, QImage::Format_ARGB32_Premultiplied);
  layer.setDevicePixelRatio(ratio);
  layer.fill(Qt::transparent);
  {
    QPainter l(&layer);
    l.setRenderHint(QPainter::Antialiasing);
    l.translate(c);
    l.scale(scale, scale);
    paintContent(l, t, now);
  }
  layer = blurred(layer, blur * ratio);
  layer.setDevicePixelRatio(ratio);
  p.setOpacity(std::clamp(a, 0.0, 1.0));
  p.drawImage(QPointF(0, 0), layer);
}

}  // namespace sorvel::design
