#include "ui/design/hero_art.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <QPainterPath>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <cmath>

#include "kit/core/motion_preference.h"
#include "ui/design/live_clock.h"
#include "ui/design/tests/art.h"
#include "ui/design/tests/widget_grab.h"

namespace sorvel::design {
namespace {

using testing::distance;
using testing::grabAt;

using testing::testClock;

using testing::ArtFolder;
using testing::ArtworkInk;

TEST(HeroMotion, BobTiltRingsOrbitersAndSparks) {
  EXPECT_NEAR(heroBob(1.5), 1, 1e-12);
  EXPECT_NEAR(heroPose(1.5, false).offsetY, -10, 1e-12);
  EXPECT_NEAR(heroPose(2.4, false).degrees, 1.6, 1e-12);
  EXPECT_EQ(heroPose(0.35, false).scale, 1);
  EXPECT_NEAR(heroPose(0.35, true).scale, 1.025, 1e-12);  // ±2.5 % every 1.4 s

  // Rings a third of a cycle apart at any time; each grows and fades.
  for (double t : {0.0, 0.7, 1.9, 12345.6}) {
    const auto rings = pulseRings(t, 100);
    for (int i = 0; i < 3; ++i) {
      const double gap = std::fmod(rings[(i + 1) % 3].phase - rings[i].phase + 1, 1.0);
      EXPECT_NEAR(gap, 1.0 / 3, 1e-9) << t;
      EXPECT_NEAR(rings[i].diameter, (0.55 + 0.75 * rings[i].phase) * 100, 1e-9);
      EXPECT_NEAR(rings[i].opacity, 0.55 * (1 - rings[i].phase), 1e-9);
    }
  }
  EXPECT_NEAR(pulseRings(0, 100)[0].diameter, 55, 1e-9);

  const auto dots = orbiters(0, 100);
  EXPECT_NEAR(dots[0].offset.x(), 48, 1e-9);
  EXPECT_NEAR(dots[0].offset.y(), 0, 1e-9);
  EXPECT_EQ(dots[0].diameter, 6);
  EXPECT_FALSE(dots[0].white);
  EXPECT_NEAR(dots[0].opacity, 0.5, 1e-12);
  EXPECT_NEAR(dots[1].offset.x(), 53 * std::cos(0.9), 1e-9);
  EXPECT_NEAR(dots[1].offset.y(), 0.42 * 53 * std::sin(0.9), 1e-9);  // a flattened orbit
  EXPECT_EQ(dots[1].diameter, 4);
  EXPECT_TRUE(dots[1].white);
  EXPECT_EQ(dots[3].diameter, 6);

  const auto start = sparks(0, 100), end = sparks(1.4, 100), later = sparks(5, 100);
  EXPECT_NEAR(std::hypot(start[3].offset.x(), start[3].offset.y()), 30, 1e-9);
  EXPECT_NEAR(start[3].length, 14, 1e-12);
  EXPECT_EQ(start[3].opacity, 1);
  EXPECT_NEAR(std::hypot(end[3].offset.x(), end[3].offset.y()), 75, 1e-9);
  EXPECT_NEAR(end[3].length, 2, 1e-12);
  EXPECT_EQ(end[3].opacity, 0);
  EXPECT_EQ(later[3].opacity, 0);
  EXPECT_NEAR(start[4].offset.x(), 0, 1e-9);  // a quarter of the way round: straight down
  EXPECT_GT(start[4].offset.y(), 0);
}

TEST(HeroArt, InkOutlineKeepsEveryPixelOfThePictureDrawnScaledAndTurned) {
  // A disc, a clear band, a bar against the right edge and one pixel in the
  // last row: clipped to the outline, the picture drawn as the hero draws
  // it (smoothly, scaled and turned a little) gives the pixels it gives
  // without a clip.
  QImage picture(120, 100, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  {
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 120, 40));
    p.drawEllipse(QPointF(30, 25), 14, 14);
    p.fillRect(QRect(90, 56, 30, 8), QColor(40, 160, 220, 180));
  }
  picture.setPixel(5, 99, qRgba(255, 255, 255, 255));
  const QPolygonF outline = inkOutline(picture);
  EXPECT_FALSE(outline.containsPoint(QPointF(80, 5), Qt::WindingFill));   // beside the disc
  EXPECT_FALSE(outline.containsPoint(QPointF(110, 20), Qt::WindingFill));  // beside the disc too
  for (double turn : {-1.6, 0.0, 1.6})
    for (double scale : {0.58, 1.0, 1.7}) {
      SCOPED_TRACE(turn * 10 + scale);
      const QRectF to(-60 * scale, -50 * scale, 120 * scale, 100 * scale);
      auto draw = [&](bool clipped) {
        QImage target(260, 240, QImage::Format_ARGB32_Premultiplied);
        target.fill(qRgb(30, 40, 50));
        QPainter p(&target);
        p.translate(130.3, 120.6);
        p.rotate(turn);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (clipped) {
          QTransform pixels = QTransform::fromTranslate(to.x(), to.y());
          pixels.scale(to.width() / picture.width(), to.height() / picture.height());
          QPainterPath ink;
          ink.addPolygon(pixels.map(outline));
          p.setClipPath(ink, Qt::IntersectClip);
        }
        p.drawImage(to, picture);
        return target;
      };
      // Smooth sampling steps along each run of pixels from where the run
      // starts, which the clip moves: a few edge pixels may round a few
      // levels apart. A lost piece of ink is a whole pixel's colour.
      const QImage clipped = draw(true), whole = draw(false);
      int worst = 0, apart = 0;
      for (int y = 0; y < whole.height(); ++y)
        for (int x = 0; x < whole.width(); ++x) {
          const int d = distance(clipped.pixelColor(x, y), whole.pixelColor(x, y));
          worst = std::max(worst, d);
          apart += d > 0;
        }
      EXPECT_LE(worst, 16);
      EXPECT_LE(apart, 40);
    }
  QImage clear(40, 40, QImage::Format_ARGB32_Premultiplied);
  clear.fill(Qt::transparent);
  EXPECT_TRUE(inkOutline(clear).isEmpty());
}

TEST(ArtCache, KeepsWhatItLoadedAndRetriesWhatWasMissing) {
  ArtFolder folder;
  folder.write(QStringLiteral("cleanup"), Qt::red);
  EXPECT_FALSE(ArtCache::image(QStringLiteral("cleanup")).isNull());
  // Read once: the file can go, the picture stays.
  ASSERT_TRUE(QFile::remove(folder.file(QStringLiteral("cleanup"))));
  EXPECT_FALSE(ArtCache::image(QStringLiteral("cleanup")).isNull());
  // A miss is not remembered: once the file appears, it is found.
  EXPECT_TRUE(ArtCache::image(QStringLiteral("speed")).isNull());
  folder.write(QStringLiteral("speed"), Qt::blue);
  EXPECT_FALSE(ArtCache::image(QStringLiteral("speed")).isNull());
  // Names never leave the art folder.
  EXPECT_TRUE(ArtCache::image(QStringLiteral("../art/speed")).isNull());
  // A missing picture is tried again each time without a word on the console.
  static QStringList said;
  said.clear();
  const QtMessageHandler before =
      qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { said << text; });
  for (int again = 0; again < 2; ++again) {
    EXPECT_TRUE(ArtCache::image(QStringLiteral("tools")).isNull());
    EXPECT_TRUE(ArtCache::size(QStringLiteral("tools")).isEmpty());
    EXPECT_TRUE(ArtCache::scaled(QStringLiteral("tools"), QSize(8, 8)).isNull());
  }
  qInstallMessageHandler(before);
  EXPECT_TRUE(said.isEmpty()) << said.join(QLatin1Char('\n')).toStdString();

  EXPECT_EQ(Art::module(kit::Module::spacemap).imageName(), QStringLiteral("spacemap"));
  EXPECT_EQ(Art::topic(Art::Topic::diskAccess).imageName(), QStringLiteral("disk-access"));
  EXPECT_EQ(Art::topic(Art::Topic::notifications).imageName(), QStringLiteral("notifications"));
}

TEST(ArtCache, PreloadedPicturesAreKeptAndMissesStillRetried) {
  ArtFolder folder;
  folder.write(QStringLiteral("apps"), Qt::green);
  ArtCache::preload({QStringLiteral("apps"), QStringLiteral("cloud"), QStringLiteral("../apps")});
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::processEvents();  // the pictures are kept on this thread
  // Read ahead: the file can go, the picture stays.
  ASSERT_TRUE(QFile::remove(folder.file(QStringLiteral("apps"))));
  EXPECT_EQ(ArtCache::image(QStringLiteral("apps")).pixelColor(5, 5), QColor(Qt::green));
  // Missing when read ahead, found once it appears.
  folder.write(QStringLiteral("cloud"), Qt::blue);
  EXPECT_EQ(ArtCache::image(QStringLiteral("cloud")).pixelColor(5, 5), QColor(Qt::blue));
}

TEST(ArtCache, ScaledPicturesAreTheKeptOnesScaledWithoutBeingKept) {
  ArtFolder folder;
  folder.writeGradient(QStringLiteral("cleanup"), 0);
  folder.writeGradient(QStringLiteral("speed"), 77);
  const QSize icon(20, 20);
  const auto expected = [&](const QString& name) {
    return QImage(folder.file(name))
        .convertToFormat(QImage::Format_ARGB32_Premultiplied)
        .scaled(icon, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  };
  EXPECT_EQ(ArtCache::size(QStringLiteral("cleanup")), QSize(64, 64));
  // Read one after the other through the same buffer: each is its own.
  const QImage cleanup = ArtCache::scaled(QStringLiteral("cleanup"), icon);
  const QImage speed = ArtCache::scaled(QStringLiteral("speed"), icon);
  EXPECT_EQ(cleanup, expected(QStringLiteral("cleanup")));
  EXPECT_EQ(speed, expected(QStringLiteral("speed")));
  EXPECT_EQ(ArtCache::scaled(QStringLiteral("cleanup"), icon), cleanup);
  // Kept later (a page's hero, the read-ahead): the same icon from the kept picture.
  const qint64 generation = ArtCache::generation();
  ASSERT_FALSE(ArtCache::image(QStringLiteral("speed")).isNull());
  EXPECT_EQ(ArtCache::scaled(QStringLiteral("speed"), icon), speed);
  EXPECT_EQ(ArtCache::generation(), generation);  // nothing missing became present
  // Scaled pictures were not kept: gone with their file.
  ASSERT_TRUE(QFile::remove(folder.file(QStringLiteral("cleanup"))));
  EXPECT_TRUE(ArtCache::scaled(QStringLiteral("cleanup"), icon).isNull());
  EXPECT_TRUE(ArtCache::size(QStringLiteral("cleanup")).isEmpty());
  // A missing picture that is kept once it appears tells views to draw again.
  folder.writeGradient(QStringLiteral("cleanup"), 5);
  ASSERT_FALSE(ArtCache::image(QStringLiteral("cleanup")).isNull());
  EXPECT_NE(ArtCache::generation(), generation);
}

TEST(ArtIcon, MissingPicturesFallBackToTheTileOrNothing) {
  ArtFolder empty;
  ArtIcon module(Art::module(kit::Module::cleanup), WorldPalette::cleanup, 100);
  QImage image = grabAt(module, QSize(100, 100));
  // The tile is 86 px: the frame's edge stays clear, its inside is coloured.
  EXPECT_LE(distance(image.pixelColor(3, 50), Palette::night950), 2);
  EXPECT_LT(distance(image.pixelColor(12, 50), WorldPalette::cleanup.from), 70);
  ArtIcon topic(Art::topic(Art::Topic::notifications), WorldPalette::cleanup, 100);
  image = grabAt(topic, QSize(100, 100));
  EXPECT_LE(distance(image.pixelColor(50, 50), Palette::night950), 0);

  empty.write(QStringLiteral("notifications"), Qt::red);
  image = grabAt(topic, QSize(100, 100));
  EXPECT_LE(distance(image.pixelColor(50, 50), Qt::red), 2);
  EXPECT_LE(distance(image.pixelColor(2, 50), Qt::red), 2);  // enlarged by 1.25 over its frame
}

TEST(HeroArt, EntersFromSmallAndClearThenShowsItsArtwork) {
  ArtFolder empty;
  HeroArt hero(Art::module(kit::Module::cleanup), WorldPalette::cleanup, HeroArt::Mode::idle, 340);
  EXPECT_EQ(hero.sizeHint(), QSize(442, 442));
  EXPECT_DOUBLE_EQ(hero.entranceScale(), 0.86);
  const QImage before = grabAt(hero, hero.sizeHint());
  EXPECT_LE(distance(before.pixelColor(221, 221), Palette::night950), 0);  // transparent before it entered

  hero.show();
  EXPECT_TRUE(hero.entrance() < 1);
  const QImage after = grabAt(hero);
  EXPECT_DOUBLE_EQ(hero.entranceScale(), 1.0);
  // No picture: the prism, its front plate in the world's colours.
  EXPECT_LT(distance(after.pixelColor(221 - 90, 221 - 60 - 10 * heroBob(hero.clockTime())), WorldPalette::cleanup.from), 100);

  // A topic without a picture shows only its glow and halo.
  HeroArt topic(Art::topic(Art::Topic::device), WorldPalette::cleanup, HeroArt::Mode::idle, 340);
  topic.show();
  const QImage glow = grabAt(topic, topic.sizeHint());
  const QColor centre = glow.pixelColor(221, 221);
  EXPECT_GT(distance(centre, Palette::night950), 5);
  EXPECT_LT(distance(centre, Palette::night950), 90);

  kit::MotionPreference* previous = &kit::MotionPreference::current();
  kit::FixedMotionPreference reduce(true);
  kit::MotionPreference::install(&reduce);
  HeroArt still(Art::module(kit::Module::speed), WorldPalette::speed, HeroArt::Mode::busy, 200);
  still.show();
  EXPECT_DOUBLE_EQ(still.entrance(), 1.0);  // at full size at once
  grabAt(still, still.sizeHint());
  EXPECT_EQ(still.clockTime(), 0);  // no bob, no tilt, no pulse
  EXPECT_FALSE(still.moving());
  kit::MotionPreference::install(previous);
}

// Without its picture a module's hero draws its prism where the picture
// would be: fitted into the art's square, glow and all, at every size (a
// hero row's narrowed art's too) and in every mode, on its way between two
// sizes as at rest, moving as a picture moves; and as large as the square
// lets it be, the same share of it at every size.
TEST(HeroArt, AMissingPictureIsAPrismInThePicturesSquare) {
  ArtFolder empty;
  testing::ActiveWindow active(true);
  ArtworkInk ink(WorldPalette::protection);
  struct Case {
    double size;
    double scale;  // shown on its way between two sizes
  };
  std::optional<double> filled;  // the share of the square the prism spans
  for (const HeroArt::Mode mode : {HeroArt::Mode::idle, HeroArt::Mode::busy, HeroArt::Mode::done}) {
    for (const Case c : {Case{340, 1}, Case{300, 1}, Case{200, 1}, Case{113, 1}, Case{340, 200.0 / 340}}) {
      SCOPED_TRACE(::testing::Message() << "mode " << static_cast<int>(mode) << ", size " << c.size << " at "
                                      << c.scale);
      testClock().advance(0.83);  // another pose each time
      HeroArt hero(Art::module(kit::Module::protection), WorldPalette::protection, mode, c.size);
      hero.setShownScale(c.scale);
      hero.resize(hero.sizeHint());
      hero.show();
      grabAt(hero);  // entered
      const QRect drawn = ink.of(hero);
      const QRect square = testing::artSquare(QRectF(hero.rect()).center(), c.size, c.scale, hero.clockTime(),
                                              mode == HeroArt::Mode::busy);
      EXPECT_TRUE(square.contains(drawn)) << "drawn " << testing::rectText(drawn) << " outside "
                                           << testing::rectText(square);
      const double share = std::max(drawn.width(), drawn.height()) / (c.size * c.scale);
      if (!filled) filled = share;
      EXPECT_NEAR(share, *filled, 0.05);
    }
  }
  ASSERT_TRUE(filled);
  EXPECT_GT(*filled, 0.8);
}

TEST(HeroArt, FinishingRecordsTheTimeAndTheSparksFlyOut) {
  ArtFolder empty;
  LiveClock::setActiveOverride(true);
  HeroArt hero(Art::topic(Art::Topic::device), WorldPalette::speed, HeroArt::Mode::busy, 200);
  hero.show();
  EXPECT_TRUE(hero.moving());
  EXPECT_FALSE(hero.doneAt());
  hero.setMode(HeroArt::Mode::done);
  ASSERT_TRUE(hero.doneAt());
  EXPECT_EQ(*hero.doneAt(), kitClock().wallSeconds());
  // A spark straight right of the centre, at 0.3 × size early on; gone after 1.4 s.
  testClock().advance(0.02);
  QImage image = grabAt(hero, hero.sizeHint());
  const QPoint spark(130 + 60 + 1, 130);
  EXPECT_GT(image.pixelColor(spark).lightness(), image.pixelColor(130 + 40, 130).lightness());
  testClock().advance(1.5);
  image = grabAt(hero);
  EXPECT_LT(distance(image.pixelColor(spark), image.pixelColor(130, 130 - 61)), 12);

  // Inactive: frozen at the last picture.
  LiveClock::setActiveOverride(false);
  EXPECT_FALSE(hero.moving());
  const double frozen = hero.clockTime();
  testClock().advance(2);
  grabAt(hero);
  EXPECT_EQ(hero.clockTime(), frozen);
  LiveClock::setActiveOverride(std::nullopt);
}

// A moving hero draws its artwork from pictures turned once per step of
// the tilt and shifts them by the bob: it must stand where a still hero at
// the same moment draws it, turned the same way. A picture of hard-edged
// squares shows any shift or turn as a band of differing pixels.
TEST(HeroArt, MovingArtworkStandsWhereTheStillOneDoes) {
  ArtFolder folder;
  // As large as the real pictures, which the hero brings down: its edges
  // stay sharp.
  QImage squares(512, 512, QImage::Format_ARGB32);
  squares.fill(Qt::transparent);
  for (int y = 64; y < 448; ++y)
    for (int x = 64; x < 448; ++x)
      squares.setPixelColor(x, y, (x / 64 + y / 64) % 2 ? QColor(Qt::white) : QColor(20, 40, 200));
  ASSERT_TRUE(squares.save(folder.file(QStringLiteral("tuneup"))));
  testing::ActiveWindow active(true);
  HeroArt hero(Art::module(kit::Module::tuneup), WorldPalette::tuneup, HeroArt::Mode::idle, 340);
  hero.show();
  grabAt(hero, hero.sizeHint());
  // Tilted either way, bobbing up and down, between whole pixels.
  for (double step : {0.37, 1.9, 2.55, 3.1, 4.45}) {
    testClock().advance(step);
    LiveClock::setActiveOverride(true);
    ASSERT_TRUE(hero.moving());
    const QImage moving = grabAt(hero);
    const double t = hero.clockTime();
    LiveClock::setActiveOverride(false);
    const QImage still = grabAt(hero);
    ASSERT_EQ(hero.clockTime(), t);
    int far = 0;
    for (int y = 0; y < still.height(); ++y)
      for (int x = 0; x < still.width(); ++x) far += distance(moving.pixelColor(x, y), still.pixelColor(x, y)) > 60;
    // The squares' edges run some 3000 pixels long: a whole pixel's shift
    // changes most of them, a turn the wrong way far more. The turned
    // picture is drawn a tenth of a degree at most from the tilt, and the
    // part of a pixel of the bob mixes two of its rows, which softens an
    // edge a little: a few hundred of them.
    EXPECT_LT(far, 1500) << "tilt " << heroPose(t, false).degrees << ", bob " << heroPose(t, false).offsetY;
  }
}

// The bob and the tilt drift: calm ticks. Rings and orbiting dots, and the
// sparks while they fly, move fast: every tick.
TEST(HeroArt, TicksCalmlyUnlessSomethingFlies) {
  ArtFolder empty;
  LiveClock::setActiveOverride(true);
  HeroArt hero(Art::topic(Art::Topic::device), WorldPalette::speed, HeroArt::Mode::idle, 200);
  hero.show();
  const LiveClock* clock = hero.findChild<LiveClock*>();
  ASSERT_NE(clock, nullptr);
  EXPECT_EQ(clock->tickStep(), LiveClock::calmStep);
  hero.setMode(HeroArt::Mode::busy);
  EXPECT_EQ(clock->tickStep(), 1);
  hero.setMode(HeroArt::Mode::done);
  EXPECT_EQ(clock->tickStep(), 1);
  testClock().advance(sparkSeconds + 0.1);  // the sparks are gone by the next tick
  QTRY_COMPARE_WITH_TIMEOUT(clock->tickStep(), LiveClock::calmStep, 5000);
  hero.setTickStep(2);
  EXPECT_EQ(clock->tickStep(), 2);
  LiveClock::setActiveOverride(std::nullopt);
}

}  // namespace
}  // namespace sorvel::design
