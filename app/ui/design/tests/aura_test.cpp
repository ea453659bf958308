#include "ui/design/aura.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <cmath>

#include "widget_grab.h"
#include "ui/design/live_clock.h"
#include "ui/design/motion.h"

namespace sorvel::design {
namespace {

TEST(AuraMotion, TicksAreClampedAndTheFirstIsOneFrame) {
  struct Row {
    double last, now, dt;
  };
  for (Row r : {Row{0, 123.0, 1.0 / 30}, Row{10, 12, 0.1}, Row{10, 10, 0}, Row{10, 9.5, 0}, Row{10, 10.05, 0.05}})
    EXPECT_NEAR(auraTickSeconds(r.last, r.now), r.dt, 1e-12) << r.last << " → " << r.now;
}

TEST(AuraMotion, IntensityLevelsAndEasing) {
  const AuraTarget rest = auraTarget(WorldPalette::tuneup, false, false);
  const AuraTarget lifted = auraTarget(WorldPalette::tuneup, false, true);
  const AuraTarget busy = auraTarget(WorldPalette::tuneup, true, true);
  EXPECT_FLOAT_EQ(auraIntensityLevel(rest), 0.85f);
  EXPECT_FLOAT_EQ(auraIntensityLevel(lifted), 1.05f);
  EXPECT_FLOAT_EQ(auraIntensityLevel(busy), 1.15f);
  EXPECT_FLOAT_EQ(rest.inner, static_cast<float>(1 / 1.9));
  EXPECT_FLOAT_EQ(rest.colors[1][0], WorldPalette::tuneup.glow.redF());
  EXPECT_FLOAT_EQ(rest.colors[2][3], 1.0f);

  AuraMotion m = AuraMotion::start(rest, 5);
  EXPECT_FLOAT_EQ(m.intensity, 0.85f);
  // Work starts: the first tick moves one frame, the flow three times as
  // fast as at rest, the brightness a step along its 0.12 s curve.
  EXPECT_NEAR(m.step(busy, 100.0), 1.0 / 30, 1e-12);
  EXPECT_NEAR(m.flow, 5 + 1.0 / 30, 1e-5);
  EXPECT_NEAR(m.intensity, 0.85 + (1 - std::exp(-1.0 / 30 / 0.12)) * 0.3, 1e-5);
  // A 2 s stall advances 0.1 s only.
  m.step(busy, 102.0);
  EXPECT_NEAR(m.flow, 5 + 1.0 / 30 + 0.1, 1e-5);
  EXPECT_NEAR(m.clock, 1.0 / 30 + 0.1, 1e-12);
  m.step(rest, 102.0);  // no time passed: nothing moves
  EXPECT_NEAR(m.clock, 1.0 / 30 + 0.1, 1e-12);
  m.step(rest, 102.3);
  EXPECT_NEAR(m.flow, 5 + 1.0 / 30 + 0.1 + 0.1 / 3, 1e-5);

  // Colours ease toward a new world with a 0.15 s time constant.
  AuraMotion c = AuraMotion::start(rest, 0);
  const AuraTarget other = auraTarget(WorldPalette::speed, false, false);
  c.step(other, 1.0);
  const float k = static_cast<float>(1 - std::exp(-1.0 / 30 / 0.15));
  EXPECT_NEAR(c.colors[0][0], rest.colors[0][0] + k * (other.colors[0][0] - rest.colors[0][0]), 1e-5);
  c.jumpTo(other);
  EXPECT_EQ(c.colors, other.colors);

  // The random start is reproducible from a seed and lies in [0, 40].
  EXPECT_EQ(auraFlowStart(42u), auraFlowStart(42u));
  for (quint32 seed : {1u, 2u, 3u, 99u}) {
    EXPECT_GE(auraFlowStart(seed), 0.0f);
    EXPECT_LE(auraFlowStart(seed), 40.0f);
  }
}

TEST(AuraStill, ARingOfValidPremultipliedLightThatNeverChanges) {
  // The brightest world whitens most: its colours go past 1 before the clamp.
  const AuraTarget target = auraTarget(WorldPalette::tools, true, false);
  const QImage still = auraStill(target, 440);
  ASSERT_EQ(still.size(), QSize(440, 440));
  EXPECT_EQ(still.format(), QImage::Format_ARGB32_Premultiplied);
  for (QPoint p : {QPoint(0, 0), QPoint(439, 0), QPoint(0, 439), QPoint(439, 439), QPoint(220, 220), QPoint(220, 260)})
    EXPECT_EQ(qAlpha(still.pixel(p)), 0) << p.x() << "," << p.y();
  // The light is born at the orb's edge, r ≈ 1/1.9 of the half-width: the
  // brightest pixel of every ray lies within a band around it.
  int lit = 0;
  for (int ray = 0; ray < 16; ++ray) {
    const double a = 2 * M_PI * ray / 16;
    int best = 0;
    double bestR = 0;
    for (double r = 0.3; r < 1; r += 0.005) {
      const int x = static_cast<int>(220 + 220 * r * std::cos(a)), y = static_cast<int>(220 - 220 * r * std::sin(a));
      const int alpha = qAlpha(still.pixel(x, y));
      if (alpha > best) best = alpha, bestR = r;
    }
    if (best > 60) ++lit;
    EXPECT_GT(bestR, 0.47) << ray;
    EXPECT_LT(bestR, 0.75) << ray;
  }
  EXPECT_GE(lit, 12);
  // Every pixel a valid premultiplied colour.
  int bad = 0;
  for (int y = 0; y < 440; ++y)
    for (int x = 0; x < 440; ++x) {
      const QRgb px = still.pixel(x, y);
      if (qRed(px) > qAlpha(px) || qGreen(px) > qAlpha(px) || qBlue(px) > qAlpha(px)) ++bad;
    }
  EXPECT_EQ(bad, 0);
  // Drawn again from scratch, the same bytes.
  const AuraUniforms u{7.0f, auraIntensityLevel(target), target.inner, 0.5f,
                       target.colors[0], target.colors[1], target.colors[2]};
  const QImage again = renderAuraCpu(u, 440);
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(again.constBits()), again.sizeInBytes()),
            QByteArray(reinterpret_cast<const char*>(still.constBits()), still.sizeInBytes()));
}

using testing::testClock;

// Whether every colour component of a premultiplied image is within its alpha.
bool premultiplied(const QImage& image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (qRed(p) > qAlpha(p) || qGreen(p) > qAlpha(p) || qBlue(p) > qAlpha(p)) return false;
    }
  return true;
}

// At rest the ring is drawn every few ticks and mixed in between: what it
// shows still moves at every tick, drawn or mixed, and stays a clean ring.
TEST(OrbAura, ShowsANewRingAtEveryTickRestingOrBusy) {
  QWidget host;
  LiveClock clock(&host);
  OrbAura aura(&host, &clock, 116);
  aura.setTarget(WorldPalette::cleanup, false, false);
  for (bool busy : {false, true}) {
    aura.setTarget(WorldPalette::cleanup, busy, false);
    QImage last;
    for (int tick = 0; tick < 2 * OrbAura::restKeyTicks + 1; ++tick) {
      testClock().advance(0.1);
      aura.tick();
      const QImage shown = aura.frame();
      ASSERT_EQ(shown.size(), QSize(220, 220)) << tick;  // half the pixels, enlarged twice
      if (!last.isNull()) {
        EXPECT_NE(shown, last) << "busy " << busy << ", tick " << tick;
      }
      EXPECT_EQ(qAlpha(shown.pixel(0, 0)), 0);
      last = shown;
    }
    EXPECT_TRUE(premultiplied(last));
  }
}

}  // namespace
}  // namespace sorvel::design
