// The gauges: sparkline geometry, the level bar's minimum dot and spoken
// value, the health ring's arc and label, and pixels of each grabbed
// offscreen with motion at its end.
#include "ui/widget/gauges.h"

#include <gtest/gtest.h>

#include "ui/design/tests/widget_grab.h"

namespace sorvel::widget {
namespace {

using design::testing::distance;
using design::testing::grabAt;

TEST(SparklineGeometry, PointsScaleToTheTopAndEndOnTheTrailingEdge) {
  // 40 values in 200 points: step 200 / 38, the last point at x = 200.
  const std::vector<double> forty(40, 0.0);
  const double step = sparkStep(200, forty.size());
  EXPECT_DOUBLE_EQ(step, 200.0 / 38);
  EXPECT_NEAR(sparkPoint(39, 0, 1, step, 20).x(), 200, 1e-9);
  EXPECT_NEAR(sparkPoint(0, 0, 1, step, 20).x(), -step, 1e-9);
  // Zeros lie 2 points above the bottom; a value at or over the top 2 below the top edge.
  EXPECT_DOUBLE_EQ(sparkPoint(5, 0, sparkTop(forty, std::nullopt), step, 20).y(), 18);
  EXPECT_DOUBLE_EQ(sparkPoint(5, 1.5, sparkTop({1.5}, 1.0), step, 20).y(), 2);
  EXPECT_DOUBLE_EQ(sparkTop({}, std::nullopt), 1);
  EXPECT_DOUBLE_EQ(sparkTop({0.2, 3.0}, std::nullopt), 3);
  EXPECT_DOUBLE_EQ(sparkTop({5}, 0.0), 0.0001);
  // Few values: the step is the whole width (two values put the last point on the leading edge).
  EXPECT_DOUBLE_EQ(sparkStep(200, 3), 200);
  EXPECT_DOUBLE_EQ(sparkPoint(1, 0, 1, sparkStep(200, 2), 20).x(), 0);

  EXPECT_TRUE(sparkPath({}, 1, step, {200, 20}).line.isEmpty());
  const SparkPath path = sparkPath(forty, 1, step, {200, 20});
  EXPECT_NEAR(path.line.currentPosition().x(), 200, 1e-9);
  EXPECT_NEAR(path.area.boundingRect().bottom(), 20, 1e-9);
}

TEST(Sparkline, AppendedValueSlidesInUnlessMotionIsReduced) {
  Sparkline line(design::WorldPalette::speed.glow, 1.0, true);
  line.resize(200, 20);
  line.show();
  std::vector<double> values(40, 0.5);
  line.setValues(values);
  EXPECT_EQ(line.shift(), 0);  // the first values just appear
  values.erase(values.begin());
  values.push_back(0.9);
  line.setValues(values);
  EXPECT_NEAR(line.shift(), 200.0 / 38, 1e-9);
  design::Animator::instance().finishAll();
  EXPECT_EQ(line.shift(), 0);

  design::testing::ReducedMotion reduced(true);
  values.push_back(0.1);
  values.erase(values.begin());
  line.setValues(values);
  EXPECT_EQ(line.shift(), 0);
}

TEST(LevelBar, EmptyBarShowsADotAndTheValueIsSpokenInWholePercent) {
  EXPECT_DOUBLE_EQ(levelWidth(0, 6, 200), 6);
  EXPECT_DOUBLE_EQ(levelWidth(1.3, 6, 200), 200);
  EXPECT_DOUBLE_EQ(levelWidth(0.25, 6, 200), 50);
  EXPECT_DOUBLE_EQ(levelWidth(std::nan(""), 6, 200), 6);

  LevelBar bar(0.424, design::WorldPalette::spacemap.from, 6);
  EXPECT_EQ(bar.accessibleValue(), "42 %");
  bar.setFraction(0.125);
  EXPECT_EQ(bar.accessibleValue(), "13 %");
  EXPECT_EQ(bar.sizeHint().height(), 6 + 2 * static_cast<int>(LevelBar::glowMargins().top()));
}

TEST(LevelBar, TheLevelEndsAtItsFraction) {
  LevelBar bar(0.5, design::WorldPalette::spacemap.from, 8);
  const QMarginsF m = LevelBar::glowMargins();
  const int width = 200 + static_cast<int>(m.left() + m.right());
  bar.resize(width, bar.sizeHint().height());
  bar.show();
  bar.setFraction(0.6);
  const QImage image = grabAt(bar);
  const QRectF g = bar.gaugeRect();
  EXPECT_DOUBLE_EQ(bar.drawnWidth(), 120);
  // A change springs with motion on and jumps with less motion.
  bar.setFraction(0.2);
  EXPECT_DOUBLE_EQ(bar.drawnWidth(), 120);
  design::Animator::instance().finishAll();
  design::testing::ReducedMotion reduced(true);
  bar.setFraction(0.6);
  EXPECT_DOUBLE_EQ(bar.drawnWidth(), 120);
  const int y = static_cast<int>(g.center().y());
  const QColor tint = design::WorldPalette::spacemap.from;
  EXPECT_LT(distance(image.pixelColor(static_cast<int>(g.left() + 115), y), tint), 30);  // near the end: full tint
  // Past the end only the track (and the fading glow) shows.
  EXPECT_GT(distance(image.pixelColor(static_cast<int>(g.left() + 140), y), tint), 80);
  // The glow is not cut: above the bar, inside the margin, it still tints the canvas.
  EXPECT_GT(distance(image.pixelColor(static_cast<int>(g.left() + 60), static_cast<int>(g.top() - 2)),
                     design::Palette::night950),
            8);
}

TEST(HealthRing, ArcFillsByScoreAndSaysItsHealth) {
  HealthRing ring(kit::HealthStatus::attention, 0, 104);
  ring.resize(ring.sizeHint());
  ring.show();
  EXPECT_EQ(ring.accessibleText(), "Salud Requiere atención, 0 de 100");
  const QRectF g = ring.gaugeRect();
  const QColor colour = design::Palette::healthAttention;
  // Left of the ring (three quarters round, clockwise from the top).
  const QPoint left(static_cast<int>(g.left()), static_cast<int>(g.center().y()));
  const QImage empty = grabAt(ring);
  EXPECT_GT(distance(empty.pixelColor(left), colour), 100);  // only the track

  ring.set(kit::HealthStatus::attention, 100);
  const QImage full = grabAt(ring);
  EXPECT_LT(distance(full.pixelColor(left), colour), 70);
  EXPECT_LT(distance(full.pixelColor(static_cast<int>(g.right()) - 1, static_cast<int>(g.center().y())), colour), 70);

  ring.set(kit::HealthStatus::attention, 55);
  EXPECT_EQ(ring.accessibleText(), "Salud Requiere atención, 55 de 100");
  const QImage half = grabAt(ring);
  EXPECT_LT(distance(half.pixelColor(static_cast<int>(g.right()) - 1, static_cast<int>(g.center().y())), colour), 70);
  EXPECT_GT(distance(half.pixelColor(left), colour), 100);
}

}  // namespace
}  // namespace sorvel::widget
