#include "ui/design/score_ring.h"

#include <gtest/gtest.h>

#include <QtMath>

#include "widget_grab.h"

namespace sorvel::design {
namespace {

using testing::distance;
using testing::grabAt;

TEST(ScoreRing, AnnouncesTheWholePercentOfScoresThatAreNotExactInBinary) {
  // Scores arrive as whole numbers ÷ 100; 29, 57 and 58 do not survive × 100
  // exactly and once read one lower.
  const struct {
    double value;
    int percent;
  } rows[] = {{29 / 100.0, 29}, {57 / 100.0, 57}, {58 / 100.0, 58}, {0.87, 87}, {0.875, 87},
              {0, 0},           {1, 100},         {1.4, 100},       {-0.2, 0}};
  for (const auto& row : rows) EXPECT_EQ(ScoreRing::percent(row.value), row.percent) << row.value;
  ScoreRing ring(0.29, Palette::healthGood);
  EXPECT_EQ(ring.accessibleText(), QStringLiteral("Salud 29 %"));
}

// A ring of 112 in its widget with room for the glow, grabbed on the night
// canvas at rest.
QImage ringAt(double value) {
  ScoreRing ring(value, Palette::healthGood);
  QPalette night = ring.palette();
  night.setColor(QPalette::Window, Palette::night950);
  ring.setPalette(night);
  ring.show();
  return grabAt(ring, QSize(112, 112) + QSize(2, 2) * ScoreRing::glowRoom);
}

// The point at `radius` from the ring's centre, `degrees` clockwise from
// twelve o'clock.
QPoint aroundRing(double degrees, double radius) {
  const double centre = 56 + ScoreRing::glowRoom;
  const double a = qDegreesToRadians(degrees);
  return QPointF(centre + radius * std::sin(a), centre - radius * std::cos(a)).toPoint();
}

// The arc's shade belongs to the angle, not to the length of the arc: the
// gradient goes once round the whole circle.
TEST(ScoreRing, TheShadeOfAPointOfTheArcDependsOnItsAngleAlone) {
  const QImage half = ringAt(0.5);
  const QImage full = ringAt(1.0);
  const double middle = 56 - ScoreRing::trackWidth / 2;  // the middle of the stroke
  for (double degrees : {45.0, 90.0, 135.0})
    EXPECT_LE(distance(half.pixelColor(aroundRing(degrees, middle)), full.pixelColor(aroundRing(degrees, middle))), 3)
        << degrees;
  // Faint at the start, stronger towards the end.
  const auto strength = [&](double degrees) {
    return distance(full.pixelColor(aroundRing(degrees, middle)), Palette::night950);
  };
  EXPECT_GT(strength(330), strength(30) + 20);
}

// The arc glows in its colour outside the ring and inside it; where there is
// no arc, nothing glows.
TEST(ScoreRing, TheArcGlowsAroundItself) {
  const QImage quarter = ringAt(0.25);
  for (double radius : {56.0 + 3, 56.0 - ScoreRing::trackWidth - 3}) {
    const QColor lit = quarter.pixelColor(aroundRing(45, radius));
    EXPECT_GT(distance(lit, Palette::night950), 6) << radius;
    EXPECT_GT(lit.green(), lit.red()) << radius;  // tinted in the good-health green
    EXPECT_LE(distance(quarter.pixelColor(aroundRing(225, radius)), Palette::night950), 2) << radius;
  }
  // The ring itself stays 112 across, the room around it left for the glow.
  ScoreRing ring(0.25, Palette::healthGood);
  ring.resize(QSize(112, 112) + QSize(2, 2) * ScoreRing::glowRoom);
  EXPECT_EQ(ring.ringRect(), QRectF(ScoreRing::glowRoom, ScoreRing::glowRoom, 112, 112));
}

}  // namespace
}  // namespace sorvel::design
