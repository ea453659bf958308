#include "ui/design/icon_tile.h"

#include <gtest/gtest.h>

#include "kit/core/motion_preference.h"
#include "ui/design/tests/widget_grab.h"

namespace sorvel::design {
namespace {

using testing::distance;
using testing::grabAt;

using testing::testClock;

TEST(IconTile, FortyPixelTileHasItsRadiusGlyphAndColours) {
  EXPECT_DOUBLE_EQ(IconTile::cornerRadius(40), 11.2);
  EXPECT_DOUBLE_EQ(IconTile::glyphSize(40), 18.4);

  IconTile tile(KitIcon::module(kit::Module::cleanup), WorldPalette::cleanup, 40);
  EXPECT_EQ(tile.sizeHint(), QSize(40, 40));
  const QImage image = grabAt(tile, QSize(40, 40));
  // The corner is cut away: canvas at the very corner, tile colour just
  // inside where the curve has come round.
  EXPECT_LT(distance(image.pixelColor(0, 0), Palette::night950), 4);
  EXPECT_LT(distance(image.pixelColor(2, 2), Palette::night950), 8);  // a radius of 11.2 cuts this deep
  EXPECT_LT(distance(image.pixelColor(4, 20), WorldPalette::cleanup.from), 60);
  EXPECT_LT(distance(image.pixelColor(32, 32), WorldPalette::cleanup.to), 60);
  // A white symbol in the middle, within 0.46 of the side.
  int white = 0, outside = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      if (image.pixelColor(x, y).lightness() < 235) continue;
      ++white;
      if (std::abs(x - 19.5) > 12 || std::abs(y - 19.5) > 12) ++outside;
    }
  EXPECT_GT(white, 20);
  EXPECT_EQ(outside, 0);

  tile.show();
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(&tile)->state().invisible);
}

TEST(HeroPrism, ShowsTheModuleSymbolAndStaysStillUnlessBreathing) {
  HeroPrism prism(kit::Module::cleanup, std::nullopt, false);
  EXPECT_EQ(prism.symbol().symbol(), QStringLiteral("trash"));
  HeroPrism other(kit::Module::cleanup, KitIcon::mark(KitIcon::Mark::sparkle), false);
  EXPECT_EQ(other.symbol().symbol(), QStringLiteral("sparkle"));

  // The plates keep their size in any frame: the front plate's colour at
  // the centre, the canvas far out, in a small frame and a large one alike.
  for (QSize frame : {QSize(500, 500), QSize(800, 600)}) {
    const QImage image = grabAt(prism, frame);
    const QPoint c(frame.width() / 2, frame.height() / 2);
    EXPECT_LT(distance(image.pixelColor(c.x() - 100, c.y() - 60), WorldPalette::cleanup.from), 90);
    EXPECT_LT(distance(image.pixelColor(c.x() - 240, c.y() - 240), Palette::night950), 6);
    EXPECT_GT(distance(image.pixelColor(c.x() - 150, c.y()), Palette::night950), 4);  // glow beyond the plate
  }
  EXPECT_DOUBLE_EQ(prism.scale(), 1.0);
  EXPECT_TRUE(Animator::instance().idle());
}

TEST(HeroPrism, BreathesOnceAndNotUnderReducedMotion) {
  HeroPrism prism(kit::Module::speed, std::nullopt, true);
  testClock().advance(2.1);
  Animator::instance().tick();
  EXPECT_NEAR(prism.scale(), 1.035, 1e-9);
  testClock().advance(1.05);
  Animator::instance().tick();
  EXPECT_GT(prism.scale(), 1.0);
  EXPECT_LT(prism.scale(), 1.035);
  testClock().advance(1.1);
  Animator::instance().tick();
  EXPECT_DOUBLE_EQ(prism.scale(), 1.0);
  EXPECT_TRUE(Animator::instance().idle());  // once, not forever

  kit::MotionPreference* before = &kit::MotionPreference::current();
  kit::FixedMotionPreference reduce(true);
  kit::MotionPreference::install(&reduce);
  HeroPrism still(kit::Module::speed, std::nullopt, true);
  EXPECT_TRUE(Animator::instance().idle());
  EXPECT_DOUBLE_EQ(still.scale(), 1.0);
  kit::MotionPreference::install(before);
}

}  // namespace
}  // namespace sorvel::design
