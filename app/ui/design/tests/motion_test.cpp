#include "ui/design/motion.h"

#include <gtest/gtest.h>

#include <cmath>

#include "widget_grab.h"

namespace sorvel::design {
namespace {

using testing::testClock;

TEST(Motion, EasesAtSetFractions) {
  struct Row {
    Animation::Curve curve;
    double fraction;
    double progress;
  };
  // Values of the three cubic Béziers, worked out independently.
  for (Row r : {Row{Animation::Curve::easeIn, 0.5, 0.3153}, Row{Animation::Curve::easeOut, 0.5, 0.6847},
                Row{Animation::Curve::easeInOut, 0.5, 0.5}, Row{Animation::Curve::easeInOut, 0.25, 0.1291},
                Row{Animation::Curve::easeOut, 0.0, 0.0}, Row{Animation::Curve::easeIn, 1.0, 1.0},
                Row{Animation::Curve::easeOut, 1.7, 1.0}, Row{Animation::Curve::easeIn, -0.2, 0.0}})
    EXPECT_NEAR(easeProgress(r.curve, r.fraction), r.progress, 2e-4)
        << static_cast<int>(r.curve) << " at " << r.fraction;
}

TEST(Motion, SpringFollowsTheDampedOscillator) {
  // x(t) = 1 − e^(−ζωt)(cos ω_d t + (ζω/ω_d) sin ω_d t), ω = 2π/response.
  auto expected = [](double response, double zeta, double t) {
    const double w = 2 * M_PI / response, wd = w * std::sqrt(1 - zeta * zeta);
    return 1 - std::exp(-zeta * w * t) * (std::cos(wd * t) + zeta * w / wd * std::sin(wd * t));
  };
  for (double t : {0.0, 0.05, 0.1, 0.2, 0.4}) {
    EXPECT_NEAR(springProgress(0.25, 0.7, t), expected(0.25, 0.7, t), 1e-12) << t;
    EXPECT_NEAR(springProgress(0.5, 0.85, t), expected(0.5, 0.85, t), 1e-12) << t;
  }
  EXPECT_NEAR(springProgress(0.25, 0.7, 0.1), 0.8737, 1e-4);
  // The press spring overshoots a little before it settles.
  EXPECT_GT(springProgress(0.25, 0.7, 0.2), 1.0);
  EXPECT_NEAR(springProgress(0.25, 0.7, springSettleTime(0.25, 0.7)), 1.0, 2e-3);
}

TEST(Motion, AnimatedValueRunsOnTheKitClockAndCanBeJumpedToItsEnd) {
  int changes = 0;
  AnimatedValue v(0, [&] { ++changes; });
  v.animateTo(100, Motion::easeOut(1.0).delayed(0.5));
  EXPECT_TRUE(v.running());

  testClock().advance(0.25);  // still waiting out its delay
  Animator::instance().tick();
  EXPECT_DOUBLE_EQ(v.value(), 0);

  testClock().advance(0.75);  // half-way through the ease
  Animator::instance().tick();
  EXPECT_NEAR(v.value(), 68.47, 0.02);
  EXPECT_GT(changes, 0);

  Animator::instance().finishAll();
  EXPECT_FALSE(v.running());
  EXPECT_DOUBLE_EQ(v.value(), 100);
  EXPECT_TRUE(Animator::instance().idle());
}

TEST(Motion, RetargetingASpringKeepsValueAndVelocity) {
  AnimatedValue v(0);
  v.animateTo(1, Motion::spring(0.5, 0.8));
  testClock().advance(0.1);
  Animator::instance().tick();
  const double before = v.value();

  // Turned back mid-flight: the value does not jump, and it keeps moving
  // forward for a moment on its own momentum before it heads for 0.
  v.animateTo(0, Motion::spring(0.5, 0.8));
  EXPECT_DOUBLE_EQ(v.value(), before);
  testClock().advance(0.005);
  Animator::instance().tick();
  EXPECT_GT(v.value(), before);

  testClock().advance(2.0);
  Animator::instance().tick();
  EXPECT_FALSE(v.running());
  EXPECT_DOUBLE_EQ(v.value(), 0);
}

TEST(Motion, AValueDestroyedMidAnimationLeavesTheAnimator) {
  {
    AnimatedValue v(0);
    v.animateTo(1, Motion::hover);
  }
  EXPECT_TRUE(Animator::instance().idle());
  Animator::instance().tick();
}

}  // namespace
}  // namespace sorvel::design
