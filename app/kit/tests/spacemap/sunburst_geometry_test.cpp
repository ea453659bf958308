/*
 * Checks SunburstLayout, which lays a node's children on an inner ring and their children on an
 * outer ring as angular slices, along with the free helpers for shares, the unfolding ease and the
 * ring radii. Angles run clockwise from 12 o'clock in radians, so the tests give them in turns and
 * scale by turn. Hit tests use points relative to the centre, with negative y pointing up, and
 * check the region and slice each point lands on.
 */
#include "kit/spacemap/sunburst_geometry.h"
#include "kit/tests/lens_nodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace sorvel::kit {
namespace {

// One full turn in radians; expected angles are written as fractions of it.
constexpr double turn = 2 * std::numbers::pi;

using testing::lens;
using testing::report;
LensNode leaf(const char* name, std::uint64_t bytes, bool dir = false) {
  return lens(name, QStringLiteral("/h/") + name, bytes, dir);
}
// A folded rest has other_count 9 and uses its folder's own path.
LensNode rest(std::uint64_t bytes, const char* folder = "/h") { return lens("Otros", folder, bytes, false, {}, 9); }

// 10 000 bytes: A (with A1 and its folded rest), the file B, the empty
// folder C, a tiny file and the folded rest; 5 % stays empty before 12.
LensNode fixture() {
  LensNode a = leaf("A", 5000, true);
  a.children = {leaf("A/A1", 3000), rest(2000, "/h/A")};
  return lens("h", "/h", 10000, true, {a, leaf("B", 2500), leaf("C", 1000, true), leaf("tiny", 5), rest(1000)});
}

TEST(SunburstGeometry, SlicesFollowTheirShares) {
  const LensNode node = fixture();
  const SunburstLayout layout(node);
  struct Expect {
    const char* name;
    double start, end;  // in turns
    int ring;
    unsigned rgb;
    double opacity;
  };
  // Shares of 10000 bytes: A 5000 is half a turn, A1 3000 is 0.3 and A's rest takes 0.3 to 0.5, B
  // 0.25, C 0.1, tiny 5 bytes 0.0005. Inner slices take palette colours in turn; A1 keeps A's
  // colour at 0.62 opacity; folded rests are white at 0.18 inside and 0.12 outside.
  const Expect expected[] = {
      {"A", 0, 0.5, 1, 0x22D3EE, 1},
      {"A/A1", 0, 0.3, 2, 0x22D3EE, 0.62},
      {"Otros", 0.3, 0.5, 2, 0xFFFFFF, 0.12},
      {"B", 0.5, 0.75, 1, 0x2DD4BF, 1},
      {"C", 0.75, 0.85, 1, 0x38BDF8, 1},
      {"tiny", 0.85, 0.8505, 1, 0x67E8F9, 1},
      {"Otros", 0.8505, 0.9505, 1, 0xFFFFFF, 0.18},
  };
  const auto& slices = layout.slices();
  // Each inner slice is followed by its own children; C is a folder but has none, so it adds no
  // outer slice.
  ASSERT_EQ(slices.size(), std::size(expected));
  for (std::size_t i = 0; i < slices.size(); ++i) {
    const Expect& e = expected[i];
    EXPECT_EQ(slices[i].node->name, QLatin1String(e.name)) << i;
    EXPECT_NEAR(slices[i].start, e.start * turn, 1e-9) << e.name;
    EXPECT_NEAR(slices[i].end, e.end * turn, 1e-9) << e.name;
    EXPECT_EQ(slices[i].ring, e.ring) << e.name;
    EXPECT_EQ(slices[i].rgb, e.rgb) << e.name;
    EXPECT_DOUBLE_EQ(slices[i].opacity, e.opacity) << e.name;
  }
}

TEST(SunburstGeometry, ColoursRepeatAfterNineAndEmptySizesDivideByOne) {
  LensNode many = lens("h", "/h", 11, true);
  for (int i = 0; i < 11; ++i) many.children.push_back(leaf("x", 1));
  const SunburstLayout layout(many);
  // Slice 9, the tenth child, wraps back to palette[0], so colours cycle every nine children.
  EXPECT_EQ(layout.slices()[9].rgb, SunburstLayout::palette[0]);
  EXPECT_EQ(layout.slices()[10].rgb, SunburstLayout::palette[1]);

  // With a total of 0 every slice is empty, since the share of 5 over 0 comes out as 5 over 1.
  const LensNode empty = lens("h", "/h", 0, true, {leaf("a", 0), leaf("b", 0)});
  const SunburstLayout emptyLayout(empty);
  for (const SunburstSlice& s : emptyLayout.slices()) EXPECT_EQ(s.start, s.end);
  const LensNode one = lens("h", "/h", 1, true, {leaf("a", 1)});
  const SunburstLayout oneLayout(one);
  // A single child holding every byte ends exactly at a full turn.
  EXPECT_NEAR(oneLayout.slices()[0].end, turn, 1e-12);
  const LensNode bare = lens("h", "/h", 9, true);
  EXPECT_TRUE(SunburstLayout(bare).slices().empty());
  EXPECT_DOUBLE_EQ(sunburstShare(5, 0), 5.0);
  EXPECT_DOUBLE_EQ(sunburstShare(5, 10), 0.5);
}

TEST(SunburstGeometry, UnfoldingEasesOutOverNineTenths) {
  EXPECT_DOUBLE_EQ(sunburstProgress(0), 0);
  // 0.45 is half of 0.9 and gives 0.875, which is 1 − (1 − 0.5)³; inputs below 0 or past 0.9 clamp
  // to 0 and 1.
  EXPECT_DOUBLE_EQ(sunburstProgress(0.45), 0.875);
  EXPECT_DOUBLE_EQ(sunburstProgress(0.9), 1);
  EXPECT_DOUBLE_EQ(sunburstProgress(5), 1);
  EXPECT_DOUBLE_EQ(sunburstProgress(-1), 0);
}

TEST(SunburstGeometry, HitTests) {
  const SunburstRadii radii = SunburstRadii::forSide(420);
  // For side 420 the half side is 210: inner 0.4, middle 0.72 and outer 0.98 of it.
  EXPECT_DOUBLE_EQ(radii.inner, 84);
  EXPECT_DOUBLE_EQ(radii.middle, 151.2);
  EXPECT_DOUBLE_EQ(radii.outer, 205.8);

  const LensNode node = fixture();
  const SunburstLayout layout(node);
  const LensNode halves = lens("h", "/h", 100, true, {leaf("X", 60), leaf("Y", 40)});
  const SunburstLayout full(halves);
  // A point `d` from the centre at `turns` clockwise from 12 o'clock.
  const auto at = [](double d, double turns) {
    // x uses sine and y uses negative cosine because y grows downward on screen.
    return QPointF(d * std::sin(turns * turn), -d * std::cos(turns * turn));
  };
  using W = SunburstHit::Where;
  struct Case {
    const char* name;
    const SunburstLayout* layout;
    QPointF point;
    W where;
    const char* slice;  // nullptr: none
  };
  // 83.9 is just inside the 84 hole and 85 just past it, so it lands on A at 12 o'clock. 152 is
  // past the 151.2 middle radius, so it lands on A1. A point exactly at 205.8 counts as outside.
  // At 0.6 of a turn the outer ring lies under B, which has no children, so there is a ring but no
  // slice. Tiny's 0.0005 turn still gets hit. In full, X spans 0 to 0.6 and Y 0.6 to 1, so just
  // left of 12 is Y.
  const Case cases[] = {
      {"centre", &layout, {0, 0}, W::hole, nullptr},
      {"hole's edge", &layout, {0, -83.9}, W::hole, nullptr},
      {"gap before the inner ring", &layout, {0, -85}, W::ring, "A"},
      {"gap between the rings", &layout, {0, -152}, W::ring, "A/A1"},
      {"3 o'clock", &layout, {120, 0}, W::ring, "A"},
      {"6 o'clock starts B", &layout, {0, 120}, W::ring, "B"},
      {"outer ring of a file", &layout, at(180, 0.6), W::ring, nullptr},
      {"folded rest of A", &layout, at(180, 0.4), W::ring, "Otros"},
      {"too thin to draw", &layout, at(120, 0.85025), W::ring, "tiny"},
      {"empty stretch before 12", &layout, at(120, 0.99), W::ring, nullptr},
      {"outside", &layout, {0, -205.8}, W::outside, nullptr},
      {"corner", &layout, {200, 200}, W::outside, nullptr},
      {"just left of 12", &full, {-0.5, -120}, W::ring, "Y"},
      {"just right of 12", &full, {0.5, -120}, W::ring, "X"},
  };
  for (const Case& c : cases) {
    const SunburstHit hit = c.layout->hit(c.point, radii);
    EXPECT_EQ(hit.where, c.where) << c.name;
    if (c.slice == nullptr) {
      EXPECT_EQ(hit.slice, nullptr) << c.name;
    } else {
      ASSERT_NE(hit.slice, nullptr) << c.name;
      EXPECT_EQ(hit.slice->node->name, QLatin1String(c.slice)) << c.name;
    }
  }
}

}  // namespace
}  // namespace sorvel::kit
