#include "ui/design/score_ring.h"

#include <gtest/gtest.h>


namespace sorvel::design {
namespace {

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

}  // namespace
}  // namespace sorvel::design
