// Draws the aura with OpenGL on a real (virtual) display and holds it
// against the CPU port. Run under xvfb-run; without an OpenGL context it
// reports itself skipped (exit 77).
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

#include "kit/core/motion_preference.h"
#include "ui/design/aura.h"
#include "ui/design/live_clock.h"
#include "ui/design/orb_button.h"

namespace sorvel::design {
namespace {

TEST(AuraGl, MatchesTheCpuPortAndIsValidPremultiplied) {
  AuraRenderer* renderer = AuraRenderer::shared();
  ASSERT_NE(renderer, nullptr);
  for (const WorldColors* world : {&WorldPalette::tools, &WorldPalette::protection}) {
    const AuraTarget target = auraTarget(*world, true, false);
    const AuraUniforms u{7.0f, auraIntensityLevel(target), target.inner, 0.5f,
                         target.colors[0], target.colors[1], target.colors[2]};
    const QImage gpu = renderer->render(u, 440);
    ASSERT_EQ(gpu.size(), QSize(440, 440));
    const QImage cpu = renderAuraCpu(u, 440);
    int bad = 0, far = 0;
    double alphaGpu = 0, alphaCpu = 0;
    for (int y = 0; y < 440; ++y)
      for (int x = 0; x < 440; ++x) {
        const QRgb g = gpu.pixel(x, y), c = cpu.pixel(x, y);
        if (qRed(g) > qAlpha(g) || qGreen(g) > qAlpha(g) || qBlue(g) > qAlpha(g)) ++bad;
        if (std::abs(qAlpha(g) - qAlpha(c)) > 24) ++far;
        alphaGpu += qAlpha(g), alphaCpu += qAlpha(c);
      }
    EXPECT_EQ(bad, 0);
    // The same picture, up to the GPU's own sine precision in the noise.
    EXPECT_LT(far, 440 * 440 / 50);
    EXPECT_NEAR(alphaGpu / alphaCpu, 1.0, 0.05);
    // Row 0 is the top of the ring in both: the corners are clear.
    EXPECT_EQ(qAlpha(gpu.pixel(0, 0)), 0);
  }
}

// Not a check: prints what one live frame costs, drawn and read back.
TEST(AuraGl, FrameTime) {
  const AuraTarget target = auraTarget(WorldPalette::cleanup, false, false);
  AuraMotion motion = AuraMotion::start(target, 3);
  for (int side : {220, 440}) {
    QElapsedTimer timer;
    timer.start();
    constexpr int frames = 30;
    for (int i = 0; i < frames; ++i) {
      motion.step(target, 1 + i / 30.0);
      AuraRenderer::shared()->render(motion.uniforms(target.inner), side);
    }
    std::printf("aura %d px: %.2f ms per frame\n", side, timer.nsecsElapsed() / 1e6 / frames);
  }
}

TEST(AuraGl, AnOrbDrawsTheLiveAura) {
  LiveClock::setActiveOverride(true);
  OrbButton orb(WorldPalette::cleanup, std::nullopt);
  orb.resize(orb.sizeHint());
  orb.show();
  EXPECT_EQ(orb.aura().kind(), OrbAura::Kind::live);
  EXPECT_TRUE(orb.moving());
  const QImage image = orb.grab().toImage();
  int lit = 0;
  const double c = OrbButton::side / 2.0;
  for (int d = 0; d < 360; d += 30) {
    const double a = d * M_PI / 180;
    if (qAlpha(image.pixel(static_cast<int>(c + 66 * std::cos(a)), static_cast<int>(c + 66 * std::sin(a)))) > 20) ++lit;
  }
  EXPECT_GE(lit, 8);
  LiveClock::setActiveOverride(std::nullopt);
}

}  // namespace
}  // namespace sorvel::design

int main(int argc, char** argv) {
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/sorvel-test-bus");
  qunsetenv("APP_SNAPSHOT");
  QApplication app(argc, argv);
  sorvel::kit::FixedMotionPreference motion(false);
  sorvel::kit::MotionPreference::install(&motion);
  if (!sorvel::design::AuraRenderer::shared()) {
    std::fprintf(stderr, "no OpenGL context on this display: skipped\n");
    return 77;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
