#include "kit/core/fits_content.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace sorvel::kit {
namespace {

TEST(FitsContent, FollowsTheContentInWholePixelStepsUpToItsMaximum) {
  struct Step {
    double measured;
    bool changes;
    std::optional<int> frame;
  };
  const Step steps[] = {
      {300.2, true, 301},   // rounded up
      {300.9, false, 301},  // also 301: nothing to follow
      {302.4, true, 303},
      {302.0, true, 302},  // shrinking is followed too
      {900, true, 640},    // capped; the content scrolls
      {std::numeric_limits<double>::quiet_NaN(), false, 640},
      {-5, false, 640},
  };
  FitsContent fit(640);
  EXPECT_FALSE(fit.frameHeight().has_value());  // the natural height until measured
  for (const Step& s : steps) {
    SCOPED_TRACE(s.measured);
    EXPECT_EQ(fit.measure(s.measured), s.changes);
    EXPECT_EQ(fit.frameHeight(), s.frame);
  }
  EXPECT_EQ(fit.height(), 900);
}

TEST(FitsContent, AnEmptyPageStaysAtItsNaturalHeight) {
  FitsContent fit(640);
  EXPECT_FALSE(fit.measure(0));
  EXPECT_FALSE(fit.frameHeight().has_value());
  EXPECT_TRUE(fit.measure(0.5));
  EXPECT_EQ(fit.frameHeight(), 1);
}

}  // namespace
}  // namespace sorvel::kit
