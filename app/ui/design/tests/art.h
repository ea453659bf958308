#pragma once
// The artwork in tests: an art folder of the test's own (empty, so that
// modules fall back to their prism, or holding pictures it writes), and
// where a hero draws its artwork, read from its pixels.
//
//   ArtFolder empty;                        // no pictures: the prisms
//   ArtworkInk ink(WorldPalette::speed);    // after the heroes have entered
//   QRect drawn = ink.of(hero);             // the prism's pixels, in the hero
#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QImage>
#include <QRect>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <string>

#include "ui/design/hero_art.h"
#include "ui/design/tests/widget_grab.h"

namespace sorvel::design::testing {

// An art folder of the test's own; the cache forgets it afterwards.
class ArtFolder {
 public:
  ArtFolder() : before_(ArtCache::root()) {
    QDir(dir_.path()).mkpath(QStringLiteral("art"));
    ArtCache::setRoot(dir_.path());
  }
  // The other tests of the program find the pictures where they were.
  ~ArtFolder() { ArtCache::setRoot(before_); }
  ArtFolder(const ArtFolder&) = delete;
  ArtFolder& operator=(const ArtFolder&) = delete;
  QString file(const QString& name) const { return dir_.filePath(QStringLiteral("art/") + name + QStringLiteral(".png")); }
  void write(const QString& name, QColor color) const {
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(color);
    ASSERT_TRUE(image.save(file(name)));
  }
  // A translucent picture that differs from pixel to pixel, so a wrong
  // premultiplication or a mixed-up picture shows.
  void writeGradient(const QString& name, int seed) const {
    QImage image(64, 64, QImage::Format_ARGB32);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        image.setPixelColor(x, y, QColor((x * 4 + seed) % 256, (y * 4) % 256, (x + y + seed) % 256, (x * y + seed) % 256));
    ASSERT_TRUE(image.save(file(name)));
  }

 private:
  QTemporaryDir dir_;
  QString before_;
};

// The pixels a hero's artwork adds to what it draws around it: the hero
// drawn beside a plain one (a topic, which draws no artwork without its
// picture: use it with an empty `ArtFolder`) in the same world, mode, size,
// scale and widget size, at the same moment; the glows, the halo, the rings
// and the dots are alike in both and cancel out.
class ArtworkInk {
 public:
  // The plain hero enters here, at once: make it before the heroes it reads
  // start to move.
  explicit ArtworkInk(const WorldColors& world)
      : plain_(Art::topic(Art::Topic::notifications), world, HeroArt::Mode::idle, 100) {
    plain_.show();
    Animator::instance().finishAll();
  }

  // The rectangle, in `hero`'s coordinates, of the pixels its artwork
  // changes by more than `threshold` on a channel; empty when none. The
  // hero must have entered; sparks fly alike in both when the plain hero is
  // read in the frame the hero turned done.
  QRect of(HeroArt& hero, int threshold = 8) {
    if (hero.mode() == HeroArt::Mode::done && plain_.doneAt() != hero.doneAt()) plain_.setMode(HeroArt::Mode::idle);
    plain_.setMode(hero.mode());
    if (hero.mode() == HeroArt::Mode::done && plain_.doneAt() != hero.doneAt())
      ADD_FAILURE() << "read a hero first in the frame it turned done";
    plain_.setSize(hero.artSize());
    plain_.setShownScale(hero.shownScale());
    plain_.resize(hero.size());
    const QImage drawn = grabPartWay(hero), plain = grabPartWay(plain_);
    QRect ink;
    for (int y = 0; y < drawn.height(); ++y) {
      const auto* a = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
      const auto* b = reinterpret_cast<const QRgb*>(plain.constScanLine(y));
      for (int x = 0; x < drawn.width(); ++x)
        if (std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                      std::abs(qBlue(a[x]) - qBlue(b[x]))}) > threshold)
          ink |= QRect(x, y, 1, 1);
    }
    return ink;
  }

 private:
  HeroArt plain_;
};

// "x,y w×h", for failure messages.
inline std::string rectText(const QRect& r) {
  return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// Where the hero draws a picture of its size (the square it fills) at hero
// time `t`, about `centre`, the hero drawn at `scale` (see
// `HeroArt::setShownScale`): moved by the bob, grown by the pulse and by
// the tilt (a turned square reaches past its sides), in whole pixels with
// one more on every side for smoothing.
inline QRect artSquare(QPointF centre, double size, double scale, double t, bool busy) {
  const HeroPose pose = heroPose(t, busy);
  const double turn = pose.degrees * M_PI / 180;
  const double side = scale * size * pose.scale * (std::abs(std::cos(turn)) + std::abs(std::sin(turn)));
  const QPointF at = centre + QPointF(0, scale * pose.offsetY);
  return QRectF(at.x() - side / 2, at.y() - side / 2, side, side).toAlignedRect().adjusted(-1, -1, 1, 1);
}

}  // namespace sorvel::design::testing
