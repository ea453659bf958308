#include "ui/design/hero_art.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QSet>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QShowEvent>
#include <QThreadPool>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "kit/core/kit_clock.h"
#include "ui/design/bleed.h"
#include "ui/design/drawing.h"
#include "ui/design/icon_tile.h"
#include "ui/design/live_clock.h"

namespace sorvel::design {

namespace {

struct ArtStore {
  std::optional<QString> root;
  QHash<QString, QImage> images;
  QSet<QString> missing;  // names `scaled` found no picture for
  qint64 generation = 1;
  QImage scratch;  // where `scaled` reads a picture it does not keep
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

// A soft blurred shape in white at full opacity, and where its picture's
// top left lies from the shape's own origin.
struct Soft {
  QImage image;
  QPointF offset;
};

// The soft shape kept under a key (which names the shape, its size and the
// screen's density), made by `make` the first time.
const Soft& softShape(const std::tuple<int, double, double>& key, const std::function<QPainterPath()>& make,
                      double radius, double ratio) {
  static std::map<std::tuple<int, double, double>, Soft> shapes;
  auto it = shapes.find(key);
  if (it != shapes.end()) return it->second;
  const QPainterPath shape = make();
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
  return shapes.emplace(key, Soft{image, bounds.topLeft()}).first->second;
}

void drawSoft(QPainter& painter, const Soft& white, const QColor& color, QPointF at) {
  // Tinted once per shape and colour; the colour's alpha is the opacity it
  // is drawn at.
  static QHash<QPair<qint64, QRgb>, QImage> tinted;
  const QRgb rgb = color.rgb();
  auto it = tinted.find({white.image.cacheKey(), rgb});
  if (it == tinted.end()) {
    if (tinted.size() >= 64) tinted.clear();
    QImage image = white.image.copy();
    {
      QPainter t(&image);
      t.setCompositionMode(QPainter::CompositionMode_SourceIn);
      t.fillRect(QRectF(QPointF(0, 0), QSizeF(image.size()) / image.devicePixelRatio()), QColor(rgb));
    }
    it = tinted.insert({white.image.cacheKey(), rgb}, image);
  }
  painter.save();
  painter.setOpacity(painter.opacity() * color.alphaF());
  if (painter.worldTransform().type() <= QTransform::TxTranslate)
    drawImageInBands(painter, at + white.offset, *it);
  else
    painter.drawImage(at + white.offset, *it);
  painter.restore();
}

// The halo behind the artwork: a radial gradient filling a circle 1.3 ×
// `size` across about the painter's origin. Drawn once per size, world and
// place of the centre within a device pixel, so painting it is a copy; a
// painter that scales or turns (the entrance) draws it afresh.
void paintHalo(QPainter& painter, double size, const WorldColors& world) {
  auto draw = [&](QPainter& p) {
    QRadialGradient halo(QPointF(0, 0), 0.62 * size);
    halo.setColorAt(0, withAlpha(world.glow, 0.32));
    halo.setColorAt(0.5, withAlpha(world.from, 0.1));
    halo.setColorAt(1, withAlpha(world.from, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(halo);
    p.drawEllipse(QPointF(0, 0), 0.65 * size, 0.65 * size);
  };
  const QTransform& transform = painter.worldTransform();
  if (transform.type() > QTransform::TxTranslate) {
    draw(painter);
    return;
  }
  const double ratio = painter.device()->devicePixelRatioF();
  const QPointF centre(transform.dx() * ratio, transform.dy() * ratio);  // device pixels
  const QPoint whole(static_cast<int>(std::floor(centre.x())), static_cast<int>(std::floor(centre.y())));
  const QPointF within = centre - QPointF(whole);
  const int reach = static_cast<int>(std::ceil(0.65 * size * ratio)) + 2;
  static QHash<QString, QImage> halos;
  const QString key = QStringLiteral("%1:%2:%3:%4:%5:%6")
                          .arg(size)
                          .arg(ratio)
                          .arg(within.x())
                          .arg(within.y())
                          .arg(world.glow.rgba())
                          .arg(world.from.rgba());
  auto it = halos.find(key);
  if (it == halos.end()) {
    if (halos.size() >= 16) halos.clear();
    QImage image(QSize(2 * reach + 1, 2 * reach + 1), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      QPainter p(&image);
      p.setRenderHints(painter.renderHints());
      p.translate(reach + within.x(), reach + within.y());
      p.scale(ratio, ratio);
      draw(p);
    }
    it = halos.insert(key, image);
  }
  painter.save();
  painter.resetTransform();
  painter.scale(1 / ratio, 1 / ratio);
  drawImageInBands(painter, QPointF(whole.x() - reach, whole.y() - reach), *it);
  painter.restore();
}

// The smallest rectangle holding every pixel of `image` (premultiplied)
// that is not clear; an empty one for a clear image.
QRect inkBounds(const QImage& image) {
  int top = image.height(), bottom = -1, left = image.width(), right = -1;
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    int first = 0;
    while (first < image.width() && line[first] == 0) ++first;
    if (first == image.width()) continue;
    int last = image.width() - 1;
    while (line[last] == 0) --last;
    top = std::min(top, y), bottom = y;
    left = std::min(left, first), right = std::max(right, last);
  }
  return bottom < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// The prism a module's hero shows without its picture, as a picture of its
// own: drawn once per module and screen density, without its clear margin.
// Fitted into the art's square as a picture is, it is as large as it can be
// with all of it, its glow too, inside the square.
QImage prismPicture(kit::Module module, double ratio) {
  static std::map<std::pair<kit::Module, double>, QImage> pictures;
  auto it = pictures.find({module, ratio});
  if (it != pictures.end()) return it->second;
  HeroPrism prism(module, std::nullopt, false);
  const QSize side = prism.sizeHint();
  prism.resize(side);
  QImage drawn(side * ratio, QImage::Format_ARGB32_Premultiplied);
  drawn.setDevicePixelRatio(ratio);
  drawn.fill(Qt::transparent);
  prism.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
  QImage picture = drawn.copy(inkBounds(drawn));
  picture.setDevicePixelRatio(1);  // as a picture read from its file
  return pictures.emplace(std::pair{module, ratio}, picture).first->second;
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
  store().missing.clear();
  ++store().generation;
}

qint64 generation() { return store().generation; }

namespace {
// The file of a picture's name under `folder`, or none for a name that is
// no plain file name.
std::optional<QString> fileOf(const QString& folder, const QString& name) {
  if (folder.isEmpty() || name.isEmpty() || name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.')))
    return std::nullopt;
  return QDir(folder).filePath(QStringLiteral("art/") + name + QStringLiteral(".png"));
}

// A reader of the PNG picture in `file`, or none when there is no such
// file (a reader of a missing file would say so on the console at each
// try). Told the format and not to guess it, it reads at once rather than
// first loading every image plugin to ask whether one of them reads PNG.
std::unique_ptr<QImageReader> pngReader(const QString& file) {
  if (!QFileInfo(file).isFile()) return nullptr;
  auto reader = std::make_unique<QImageReader>(file, QByteArrayLiteral("png"));
  reader->setAutoDetectImageFormat(false);
  return reader;
}

void keep(const QString& name, const QImage& picture) {
  store().images.insert(name, picture);
  if (store().missing.remove(name)) ++store().generation;
}

// The picture in `file`, premultiplied where it was read: every use draws or
// scales it premultiplied, and a conversion at each use would copy it.
QImage readPicture(const QString& file) {
  const auto reader = pngReader(file);
  if (!reader) return {};
  QImage picture = reader->read();
  picture.convertTo(QImage::Format_ARGB32_Premultiplied);
  return picture;
}
}  // namespace

QImage image(const QString& name) {
  if (auto it = store().images.constFind(name); it != store().images.constEnd()) return *it;
  const auto file = fileOf(root(), name);
  if (!file) return {};
  QImage loaded = readPicture(*file);
  if (loaded.isNull()) return {};  // not remembered: the next request reads again
  keep(name, loaded);
  return loaded;
}

QSize size(const QString& name) {
  if (auto it = store().images.constFind(name); it != store().images.constEnd()) return it->size();
  const auto file = fileOf(root(), name);
  const auto reader = file ? pngReader(*file) : nullptr;
  const QSize found = reader ? reader->size() : QSize();
  if (found.isEmpty()) store().missing.insert(name);
  return found;
}

QImage scaled(const QString& name, QSize pixels) {
  const auto smooth = [&](const QImage& picture) {
    return picture.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  };
  if (auto it = store().images.constFind(name); it != store().images.constEnd()) return smooth(*it);
  const auto file = fileOf(root(), name);
  if (!file) return {};
  // Read into the same buffer each time, premultiplied in place and marked
  // back as read, so the next reading fills it again without new memory.
  QImage& scratch = store().scratch;
  const auto reader = pngReader(*file);
  if (!reader || !reader->read(&scratch)) {
    store().missing.insert(name);
    return {};
  }
  const QImage::Format read = scratch.format();
  scratch.convertTo(QImage::Format_ARGB32_Premultiplied);
  QImage result = smooth(scratch);
  if (read == QImage::Format_ARGB32) scratch.reinterpretAsFormat(read);
  return result;
}

void preload(const QStringList& names) {
  const QString folder = root();
  QList<QPair<QString, QString>> wanted;  // name, file
  for (const QString& name : names)
    if (!store().images.contains(name))
      if (const auto file = fileOf(folder, name)) wanted.append({name, *file});
  if (wanted.isEmpty()) return;
  QThreadPool::globalInstance()->start([folder, wanted] {
    QList<QPair<QString, QImage>> read;
    for (const auto& [name, file] : wanted) read.append({name, readPicture(file)});
    QMetaObject::invokeMethod(QCoreApplication::instance(), [folder, read] {
      if (root() != folder) return;  // the folder changed meanwhile: those are not its pictures
      for (const auto& [name, picture] : read)
        if (!picture.isNull() && !store().images.contains(name)) keep(name, picture);
    });
  });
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
  const double p = std::clamp(elapsed / sparkSeconds, 0.0, 1.0);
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

QPolygonF inkOutline(const QImage& picture) {
  constexpr int band = 16;
  constexpr int margin = 4;  // pixels: more than smooth scaling and a small turn reach
  const QImage argb = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const int bands = (argb.height() + band - 1) / band;
  // Each band's inked columns, [left, right); none: left > right.
  std::vector<std::pair<int, int>> ink(static_cast<std::size_t>(bands), {argb.width(), 0});
  for (int y = 0; y < argb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    int first = 0, last = argb.width() - 1;
    while (first <= last && qAlpha(line[first]) == 0) ++first;
    while (last >= first && qAlpha(line[last]) == 0) --last;
    if (first > last) continue;
    auto& [left, right] = ink[static_cast<std::size_t>(y / band)];
    left = std::min(left, first);
    right = std::max(right, last + 1);
  }
  int top = 0, bottom = bands - 1;
  while (top < bands && ink[static_cast<std::size_t>(top)].first >= ink[static_cast<std::size_t>(top)].second) ++top;
  while (bottom >= top && ink[static_cast<std::size_t>(bottom)].first >= ink[static_cast<std::size_t>(bottom)].second)
    --bottom;
  if (top > bottom) return {};
  // A band reaches its neighbours' columns too (the margin crosses into
  // them), and a clear band between inked ones spans the picture.
  std::vector<std::pair<double, double>> span;
  for (int b = top; b <= bottom; ++b) {
    auto [left, right] = ink[static_cast<std::size_t>(b)];
    if (left >= right) left = 0, right = argb.width();
    for (int n : {b - 1, b + 1}) {
      if (n < top || n > bottom) continue;
      const auto [l, r] = ink[static_cast<std::size_t>(n)];
      if (l < r) left = std::min(left, l), right = std::max(right, r);
    }
    span.emplace_back(left - margin, right + margin);
  }
  // Down the left edges, up the right ones.
  QPolygonF outline;
  const auto rowOf = [&](int b) { return static_cast<double>(std::min(b * band, argb.height())); };
  for (int b = top; b <= bottom; ++b) {
    const double y0 = b == top ? rowOf(b) - margin : rowOf(b);
    const double y1 = b == bottom ? rowOf(b + 1) + margin : rowOf(b + 1);
    outline << QPointF(span[static_cast<std::size_t>(b - top)].first, y0)
            << QPointF(span[static_cast<std::size_t>(b - top)].first, y1);
  }
  for (int b = bottom; b >= top; --b) {
    const double y0 = b == top ? rowOf(b) - margin : rowOf(b);
    const double y1 = b == bottom ? rowOf(b + 1) + margin : rowOf(b + 1);
    outline << QPointF(span[static_cast<std::size_t>(b - top)].second, y1)
            << QPointF(span[static_cast<std::size_t>(b - top)].second, y0);
  }
  return outline;
}

QImage artIconPicture(const Art& art, const WorldColors& world, double size, QSizeF box, double ratio) {
  QImage picture((box * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  picture.setDevicePixelRatio(ratio);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF frame(QRectF(QPointF(0, 0), box).center() - QPointF(size / 2, size / 2), QSizeF(size, size));
  // Enlarged by 1.25 about the centre, overhanging the frame by an eighth.
  const QSize imageSize = ArtCache::size(art.imageName());
  const QRectF fit = fitted(QSizeF(imageSize), frame);
  const QRectF grown(fit.center() - QPointF(fit.width() * 0.625, fit.height() * 0.625), fit.size() * 1.25);
  // The artwork is brought down to the pixels it covers first: its glow
  // is blurred there, not over the full-sized picture.
  const QSize pixels = (grown.size() * ratio).toSize().expandedTo(QSize(1, 1));
  const QImage scaled = imageSize.isEmpty() ? QImage() : ArtCache::scaled(art.imageName(), pixels);
  if (!scaled.isNull()) {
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
      calmStep_(LiveClock::calmStep),
      appear_(0, [this] { update(); }) {
  installKitAccessibility();
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  clock_->setOnTick([this] {
    followPace();
    update();
  });
  followPace();
}

void HeroArt::followPace() {
  // Rings, orbiting dots and flying sparks move fast; the bob and the tilt
  // drift.
  const bool sparksFlying =
      mode_ == Mode::done && doneAt_ && kit::kitClock().wallSeconds() - *doneAt_ < sparkSeconds;
  clock_->setTickStep(mode_ == Mode::busy || sparksFlying ? 1 : calmStep_);
}

QSize HeroArt::sizeHint() const {
  const int side = static_cast<int>(std::ceil(1.3 * size_ * std::max(1.0, shownScale_)));
  return {side, side};
}

QSize HeroArt::minimumSizeHint() const {
  const int side = static_cast<int>(std::ceil(size_));
  return {side, side};
}

void HeroArt::keepBleed() {
  const int across = width() - static_cast<int>(std::ceil(size_));
  const int down = height() - static_cast<int>(std::ceil(size_));
  setBleed(this, QMargins(across / 2, down / 2, across - across / 2, down - down / 2));
}

void HeroArt::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  keepBleed();
}

bool HeroArt::moving() const { return clock_->moving(); }

void HeroArt::setTickStep(int step) {
  calmStep_ = step;
  followPace();
}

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
  followPace();
  update();
}

void HeroArt::setSize(double size) {
  if (size == size_) return;
  size_ = size;
  keepBleed();
  updateGeometry();
  update();
}

void HeroArt::setShownScale(double scale) {
  if (scale == shownScale_) return;
  shownScale_ = scale;
  updateGeometry();
  update();
}

void HeroArt::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (appeared_) return;
  appeared_ = true;
  if (mode_ == Mode::done) doneAt_ = kit::kitClock().wallSeconds();
  followPace();
  if (LiveClock::reduceMotion())
    appear_.jumpTo(1);
  else
    appear_.animateTo(1, Motion::spring(0.7, 0.78));
}

const QImage& HeroArt::artwork() {
  if (artworkLoaded_) return artwork_;
  artworkLoaded_ = true;
  artwork_ = ArtCache::image(art_.imageName());
  if (artwork_.isNull() && art_.module()) artwork_ = prismPicture(*art_.module(), devicePixelRatioF());
  artworkInk_ = artwork_.isNull() ? QPolygonF() : inkOutline(artwork_);
  return artwork_;
}

QRectF HeroArt::artRect(const QImage& art) const {
  return fitted(art.size(), QRectF(-size_ / 2, -size_ / 2, size_, size_));
}

bool HeroArt::paintTurned(QPainter& p, const QImage& art, const HeroPose& pose) {
  const double ratio = p.device()->devicePixelRatioF();
  const QRectF to = artRect(art);
  const TurnedKey key{art.cacheKey(), to, ratio};
  if (!(key == turnedKey_)) {
    // A new picture or size (a glide changes it at every frame): kept
    // pictures pay once it holds.
    turned_.clear();
    turnedKey_ = key;
    return false;
  }
  const int step = static_cast<int>(std::lround(pose.degrees / turnStep));
  auto it = turned_.find(step);
  if (it == turned_.end()) {
    // The picture as the painter would draw it turned by this step about its
    // centre, on the device's pixels.
    QTransform turn;
    turn.scale(ratio, ratio);
    turn.rotate(step * turnStep);
    const QRect bounds = turn.mapRect(to).toAlignedRect().adjusted(-1, -1, 1, 1);
    QImage image(bounds.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      QPainter q(&image);
      q.setRenderHint(QPainter::SmoothPixmapTransform);
      q.translate(-bounds.topLeft());
      q.setTransform(turn, true);
      q.drawImage(to, art);
    }
    // Kept without its clear margins: some thirty of them are kept.
    const QRect ink = inkBounds(image);
    image = image.copy(ink);
    image.setDevicePixelRatio(ratio);
    it = turned_.emplace(step, Turned{image, QPointF(bounds.topLeft() + ink.topLeft()) / ratio}).first;
  }
  // Only the bob moves it now, down by a whole number of device pixels and
  // a part of one: the part is the mix of each row with the row above, as
  // the painter's smooth drawing makes it.
  const QImage& image = it->second.image;
  if (image.isNull()) return true;
  const QPointF at = (p.worldTransform().map(QPointF(0, pose.offsetY)) + it->second.at) * ratio;
  const double top = std::floor(at.y());
  const int share = static_cast<int>(std::lround((at.y() - top) * 256));
  const int width = image.width(), bytes = width * 4;
  if (shifted_.width() < width || shifted_.height() < image.height() + 1) {
    shifted_ = QImage(std::max(width, shifted_.width()), std::max(image.height() + 1, shifted_.height()),
                      QImage::Format_ARGB32_Premultiplied);
    clearRow_.assign(static_cast<std::size_t>(shifted_.width()) * 4, 0);
  }
  // This frame's rows, at the top left of the kept buffer.
  QImage frame(shifted_.bits(), width, image.height() + 1, shifted_.bytesPerLine(),
               QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < frame.height(); ++y)
    mixBytes(y < image.height() ? image.constScanLine(y) : clearRow_.data(),
             y > 0 ? image.constScanLine(y - 1) : clearRow_.data(), frame.scanLine(y), bytes, share);
  p.save();
  p.resetTransform();
  p.scale(1 / ratio, 1 / ratio);
  drawImageInBands(p, QPointF(std::lround(at.x()), top), frame);
  p.restore();
  return true;
}

void HeroArt::paintContent(QPainter& p, double t, double now) {
  const double s = size_;
  const double b = heroBob(t);
  const double ratio = p.device()->devicePixelRatioF();
  // Floor glow.
  {
    const Soft& glow = softShape(
        {0, s, ratio},
        [s] {
          QPainterPath ellipse;
          ellipse.addEllipse(QPointF(0, 0), 0.31 * s, 0.07 * s);
          return ellipse;
        },
        26, ratio);
    drawSoft(p, glow, withAlpha(world_.glow, 0.3 - 0.08 * b), QPointF(0, 0.46 * s));
  }
  paintHalo(p, s, world_);
  if (mode_ == Mode::busy) {
    std::vector<CircleStroke> rings;
    for (const PulseRing& ring : pulseRings(t, s))  // each stroked inside its edge
      rings.push_back({QPointF(0, 0), ring.diameter / 2 - 1, 2, withAlpha(world_.glow, ring.opacity)});
    paintCircleStrokes(p, rings);
    for (const Orbiter& dot : orbiters(t, s)) {
      p.save();
      p.setOpacity(p.opacity() * std::clamp(dot.opacity, 0.0, 1.0));
      const double d = dot.diameter;
      const Soft& shadow = softShape(
          {1, d, ratio},
          [d] {
            QPainterPath disc;
            disc.addEllipse(QPointF(0, 0), d / 2, d / 2);
            return disc;
          },
          6, ratio);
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
    if (clock_->moving() && pose.scale == 1 && p.worldTransform().type() <= QTransform::TxTranslate &&
        paintTurned(p, art, pose))
      return;
    p.save();
    p.translate(0, pose.offsetY);
    p.rotate(pose.degrees);
    p.scale(pose.scale, pose.scale);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF to = artRect(art);
    // The pictures' edges are clear, so their outline needs no smoothing:
    // each band of rows is then one span a row (see `drawInBands`).
    p.setRenderHint(QPainter::Antialiasing, false);
    // Only where the picture has ink: its clear parts would blend nothing.
    if (!artworkInk_.isEmpty()) {
      QTransform pixels = QTransform::fromTranslate(to.x(), to.y());
      pixels.scale(to.width() / art.width(), to.height() / art.height());
      QPainterPath ink;
      ink.addPolygon(pixels.map(artworkInk_));
      p.setClipPath(ink, Qt::IntersectClip);
    }
    drawInBands(p, to, [&] { p.drawImage(to, art); });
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
  const double scale = entranceScale() * shownScale_;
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

#include "moc_hero_art.cpp"
