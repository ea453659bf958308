#include "ui/design/orb_button.h"

#include <gtest/gtest.h>

#include <QTest>
#include <cmath>

#include "kit/core/motion_preference.h"
#include "ui/design/live_clock.h"
#include "ui/design/tests/focus_checks.h"
#include "ui/design/tests/widget_grab.h"

namespace sorvel::design {
namespace {

using testing::distance;
using testing::grabAt;

using testing::testClock;

class OrbTest : public ::testing::Test {
 protected:
  // The aura's flow starts where the seed says, so what it adds to the
  // pixels read here is the same at every run.
  void SetUp() override { setAuraSeed(1); }
  void TearDown() override {
    LiveClock::setActiveOverride(std::nullopt);
    setAuraSeed(std::nullopt);
  }
};

// A point `radius` from the orb's centre, `degrees` clockwise from 12 o'clock.
QPoint aroundOrb(double radius, double degrees) {
  const double a = degrees * M_PI / 180;
  const double c = OrbButton::side / 2.0;
  return {static_cast<int>(std::floor(c + radius * std::sin(a))), static_cast<int>(std::floor(c - radius * std::cos(a)))};
}

TEST(OrbRing, KindAndShareFollowTheProgress) {
  struct Row {
    std::optional<double> progress;
    OrbRing ring;
  };
  for (const Row& r : {Row{std::nullopt, {OrbRingKind::none, 0}}, Row{-1.0, {OrbRingKind::spinning, 0.22}},
                       Row{0.0, {OrbRingKind::filling, 0.02}}, Row{0.5, {OrbRingKind::filling, 0.5}},
                       Row{1.7, {OrbRingKind::filling, 1.0}}})
    EXPECT_EQ(orbRing(r.progress), r.ring) << r.progress.value_or(-99);
  // One turn every 1.5 s, 240° per second, at any date.
  EXPECT_NEAR(spinnerDegrees(0.25), 60, 1e-9);
  EXPECT_NEAR(spinnerDegrees(800000001.25), 60, 1e-4);
  EXPECT_NEAR(spinnerDegrees(800000001.25 + 1.5), spinnerDegrees(800000001.25), 1e-4);
}

TEST(OrbState, ResolvesInOrderAndEachStateHasItsLook) {
  // Forced, enabled, pressed, focused, hovering.
  EXPECT_EQ(orbState(PartState::selected, false, true, true, true), PartState::selected);
  EXPECT_EQ(orbState(std::nullopt, false, true, true, true), PartState::disabled);
  EXPECT_EQ(orbState(std::nullopt, true, true, true, true), PartState::pressed);
  EXPECT_EQ(orbState(std::nullopt, true, false, true, true), PartState::focused);
  EXPECT_EQ(orbState(std::nullopt, true, false, false, true), PartState::hover);
  EXPECT_EQ(orbState(std::nullopt, true, false, false, false), PartState::rest);
  struct Row {
    PartState state;
    double scale, opacity;
    bool aura, lifted, focus;
  };
  for (const Row& r : {Row{PartState::rest, 1, 1, true, false, false}, Row{PartState::hover, 1.04, 1, true, true, false},
                       Row{PartState::pressed, 0.96, 1, true, false, false},
                       Row{PartState::selected, 1, 1, true, false, false},
                       Row{PartState::focused, 1, 1, true, true, true},
                       Row{PartState::disabled, 1, 0.4, false, false, false}}) {
    const OrbLook look = orbLook(r.state);
    EXPECT_EQ(look.scale, r.scale) << rawValue(r.state).toStdString();
    EXPECT_EQ(look.opacity, r.opacity);
    EXPECT_EQ(look.aura, r.aura);
    EXPECT_EQ(look.lifted, r.lifted);
    EXPECT_EQ(look.focusRing, r.focus);
  }
}

TEST_F(OrbTest, OnlyTheDiscHoversAndClicks) {
  OrbButton orb(WorldPalette::cleanup, std::nullopt);
  orb.resize(orb.sizeHint());
  orb.show();
  int clicks = 0;
  QObject::connect(&orb, &QAbstractButton::clicked, [&] { ++clicks; });
  const QPoint corner = aroundOrb(85, 45);  // inside the 180 px frame, off the disc
  QTest::mouseClick(&orb, Qt::LeftButton, {}, corner);
  EXPECT_EQ(clicks, 0);
  auto moveTo = [&](QPoint at) {
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(orb.mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&orb, &move);
  };
  moveTo(corner);
  EXPECT_FALSE(orb.hovering());
  QTest::mouseClick(&orb, Qt::LeftButton, {}, aroundOrb(55, 200));
  EXPECT_EQ(clicks, 1);

  moveTo(aroundOrb(30, 0));
  EXPECT_TRUE(orb.hovering());
  EXPECT_EQ(orb.state(), PartState::hover);
  EXPECT_TRUE(orb.aura().target().lifted);
  Animator::instance().finishAll();
  EXPECT_DOUBLE_EQ(orb.shownScale(), 1.04);

  // Pressed on the disc: 0.96; let go: hover again.
  QTest::mousePress(&orb, Qt::LeftButton, {}, aroundOrb(30, 0));
  EXPECT_EQ(orb.state(), PartState::pressed);
  Animator::instance().finishAll();
  EXPECT_DOUBLE_EQ(orb.shownScale(), 0.96);
  QTest::mouseRelease(&orb, Qt::LeftButton, {}, aroundOrb(30, 0));
  EXPECT_EQ(orb.state(), PartState::hover);
  EXPECT_EQ(clicks, 2);

  // Disabled: hovering is still recorded, the look stays disabled.
  orb.setEnabled(false);
  Animator::instance().finishAll();
  EXPECT_TRUE(orb.hovering());
  EXPECT_EQ(orb.state(), PartState::disabled);
  EXPECT_DOUBLE_EQ(orb.shownScale(), 1.0);
  EXPECT_DOUBLE_EQ(orb.shownOpacity(), 0.4);
}

// The pointer coming over the disc grows the orb to 1.04 on the press
// spring: part-way it is drawn between its resting and hovered sizes, and
// settles on the hovered picture. With less motion the hovered picture
// shows at once and nothing is left running; leaving jumps back the same way.
TEST_F(OrbTest, HoverGrowsOnThePressSpringOrAtOnceWithLessMotion) {
  for (const bool reduce : {false, true}) {
    SCOPED_TRACE(reduce ? "less motion" : "motion");
    testing::ReducedMotion preference(reduce);
    OrbButton orb(WorldPalette::cleanup, std::nullopt);
    orb.resize(orb.sizeHint());
    orb.show();
    const auto moveTo = [&](QPoint at) {
      QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(orb.mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                       Qt::NoModifier);
      QApplication::sendEvent(&orb, &move);
    };
    const QImage rest = grabAt(orb);

    moveTo(aroundOrb(30, 0));
    ASSERT_EQ(orb.state(), PartState::hover);
    testing::advance(0.03);
    const double partWayScale = orb.shownScale();
    const QImage partWay = testing::grabPartWay(orb);
    testing::advance(1);
    EXPECT_TRUE(Animator::instance().idle());
    EXPECT_DOUBLE_EQ(orb.shownScale(), 1.04);
    const QImage hovered = testing::grabPartWay(orb);
    EXPECT_NE(hovered, rest);
    if (reduce) {
      EXPECT_DOUBLE_EQ(partWayScale, 1.04);
      EXPECT_EQ(partWay, hovered);
    } else {
      EXPECT_GT(partWayScale, 1.005);
      EXPECT_LT(partWayScale, 1.035);
      EXPECT_NE(partWay, hovered);
    }

    moveTo(aroundOrb(85, 45));  // off the disc
    ASSERT_EQ(orb.state(), PartState::rest);
    if (reduce) {
      EXPECT_TRUE(Animator::instance().idle());
      EXPECT_DOUBLE_EQ(orb.shownScale(), 1.0);
    } else {
      testing::advance(0.03);
      EXPECT_GT(orb.shownScale(), 1.005);
    }
    testing::advance(1);
    EXPECT_EQ(testing::grabPartWay(orb), rest);
  }
}

TEST_F(OrbTest, TheLiveAuraLightsARingAroundTheDisc) {
  LiveClock::setActiveOverride(true);
  OrbButton orb(WorldPalette::protection, std::nullopt);
  EXPECT_EQ(orb.aura().kind(), OrbAura::Kind::live);
  EXPECT_NEAR(orb.aura().side(), 220.4, 1e-9);
  const QImage image = grabAt(orb, orb.sizeHint());
  // Coloured light just outside the disc all round, nothing far beyond it.
  int lit = 0;
  for (int degrees = 0; degrees < 360; degrees += 30)
    if (distance(image.pixelColor(aroundOrb(64, degrees)), Palette::night950) > 20) ++lit;
  EXPECT_GE(lit, 8);
  EXPECT_LE(distance(image.pixelColor(aroundOrb(128, 300)), Palette::night950), 2);
  // The disc: the world's gradient, light at the top-left, deep at the bottom-right.
  EXPECT_LT(distance(image.pixelColor(aroundOrb(20, 90)), WorldPalette::protection.from), 90);
}

// With the keyboard focus (brought by Tab) the orb shows its focused look,
// as when that look is forced: its ring 62 px from the centre and its aura
// lifted; a press still shows the press. A click beside it hides the look
// while the focus stays (a key shows it again), and the focus gone it is at
// rest again.
// Drawn still (the snapshot run's aura) so that what is read is the ring.
TEST_F(OrbTest, WithTheKeyboardFocusItShowsItsFocusedLook) {
  qputenv("APP_SNAPSHOT", "1");
  QWidget window;
  OrbButton orb(WorldPalette::cleanup, std::nullopt, &window);
  OrbButton forced(WorldPalette::cleanup, std::nullopt);
  setForcedPartState(&forced, PartState::focused);
  OrbButton rest(WorldPalette::cleanup, std::nullopt);
  testing::showActive(window, orb.sizeHint());
  const QImage atRest = grabAt(rest, rest.sizeHint());
  const QImage lookForced = grabAt(forced, forced.sizeHint());

  orb.clearFocus();  // which the window gave it as it became active
  EXPECT_EQ(orb.state(), PartState::rest);
  orb.setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(orb.hasFocus());
  EXPECT_EQ(orb.state(), PartState::focused);
  const QImage focused = grabAt(orb, orb.sizeHint());
  int ringDrawn = 0;
  for (int degrees = 0; degrees < 360; degrees += 45) {
    const QPoint onRing = aroundOrb(61.5, degrees);
    EXPECT_LE(distance(focused.pixelColor(onRing), lookForced.pixelColor(onRing)), 2) << degrees;
    if (distance(focused.pixelColor(onRing), atRest.pixelColor(onRing)) > 12) ++ringDrawn;
  }
  EXPECT_GE(ringDrawn, 6);

  QTest::keyPress(&orb, Qt::Key_Space);
  EXPECT_EQ(orb.state(), PartState::pressed);
  QTest::keyRelease(&orb, Qt::Key_Space);
  EXPECT_EQ(orb.state(), PartState::focused);
  // A click beside it leaves the focus there, no longer shown; a key shows it again.
  QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
  ASSERT_TRUE(orb.hasFocus());
  EXPECT_EQ(orb.state(), PartState::rest);
  QTest::keyClick(&orb, Qt::Key_A);
  EXPECT_EQ(orb.state(), PartState::focused);
  orb.clearFocus();
  EXPECT_EQ(orb.state(), PartState::rest);
  const QImage after = grabAt(orb, orb.sizeHint());
  for (int degrees = 0; degrees < 360; degrees += 45)
    EXPECT_LE(distance(after.pixelColor(aroundOrb(61.5, degrees)), atRest.pixelColor(aroundOrb(61.5, degrees))), 2);
  qunsetenv("APP_SNAPSHOT");
}

TEST_F(OrbTest, DisabledIsFaintAndHasNoAura) {
  OrbButton orb(WorldPalette::protection, std::nullopt);
  orb.setEnabled(false);
  EXPECT_FALSE(orb.auraShown());
  const QImage image = grabAt(orb, orb.sizeHint());
  EXPECT_DOUBLE_EQ(orb.shownOpacity(), 0.4);
  // Where the aura would glow there is only the canvas (and a little shadow below).
  EXPECT_LE(distance(image.pixelColor(aroundOrb(75, 0)), Palette::night950), 2);
  // The disc's middle is 40 % of its colour over the canvas.
  OrbButton lit(WorldPalette::protection, std::nullopt);
  const QColor full = grabAt(lit, lit.sizeHint()).pixelColor(aroundOrb(0, 0));
  const QColor faint = image.pixelColor(aroundOrb(0, 0));
  for (auto channel : {&QColor::red, &QColor::green, &QColor::blue})
    EXPECT_NEAR((faint.*channel)(), 0.4 * (full.*channel)() + 0.6 * (Palette::night950.*channel)(), 3);
}

TEST_F(OrbTest, RingsSpinAndFill) {
  LiveClock::setActiveOverride(true);
  // Spinning: at a time whose turn is 0 the arc runs clockwise from
  // 3 o'clock over 22 % of the circle (79°).
  testClock().advance(1.5 - std::fmod(kitClock().wallSeconds(), 1.5));
  OrbButton orb(WorldPalette::cleanup, -1.0);
  orb.resize(orb.sizeHint());
  orb.show();
  EXPECT_TRUE(orb.moving());
  QImage image = grabAt(orb);
  EXPECT_GT(image.pixelColor(aroundOrb(66, 90 + 40)).lightness(), 230);
  EXPECT_LT(image.pixelColor(aroundOrb(66, 90 + 180)).lightness(), 200);
  // A quarter turn's time later the arc has moved on 90° clockwise.
  testClock().advance(0.375);
  image = grabAt(orb);
  EXPECT_GT(image.pixelColor(aroundOrb(66, 180 + 40)).lightness(), 230);
  EXPECT_LT(image.pixelColor(aroundOrb(66, 90 + 20)).lightness(), 200);
  EXPECT_TRUE(orb.aura().target().busy);

  // Filling: from 12 o'clock clockwise, easing between values.
  orb.setProgress(0.25);
  image = grabAt(orb);
  EXPECT_GT(image.pixelColor(aroundOrb(66, 45)).lightness(), 230);
  EXPECT_LT(image.pixelColor(aroundOrb(66, 135)).lightness(), 200);
  orb.setProgress(0.75);
  EXPECT_DOUBLE_EQ(orb.shownSweep(), 0.25);
  testClock().advance(0.25);
  Animator::instance().tick();
  EXPECT_DOUBLE_EQ(orb.shownSweep(), 0.75);
  orb.setProgress(std::nullopt);
  EXPECT_FALSE(orb.aura().target().busy);
}

// The arc turns at every frame of the display while work of unknown length
// runs; a filling arc or none leaves that pace, and reduced motion stops
// the clock altogether.
TEST_F(OrbTest, TheSpinningArcFollowsTheDisplayOnlyWhileItSpins) {
  LiveClock::setActiveOverride(true);
  OrbButton orb(WorldPalette::cleanup, -1.0);
  orb.resize(orb.sizeHint());
  orb.show();
  ASSERT_TRUE(orb.moving());
  EXPECT_TRUE(orb.liveClock().displayRate());
  EXPECT_EQ(LiveClock::frameMilliseconds(&orb),
            static_cast<int>(std::lround(1000 / orb.screen()->refreshRate())));
  // Frames come (each repaints the orb) and the aura still moves between them.
  int paints = 0;
  struct Counter : QObject {
    int* paints;
    explicit Counter(int* p) : paints(p) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++*paints;
      return false;
    }
  } counter(&paints);
  orb.installEventFilter(&counter);
  QTRY_VERIFY_WITH_TIMEOUT(paints >= 6, 5000);
  for (const std::optional<double> progress : {std::optional<double>(0.4), std::optional<double>()}) {
    orb.setProgress(progress);
    EXPECT_FALSE(orb.liveClock().displayRate()) << progress.value_or(-99);
  }
  orb.setProgress(-1.0);
  EXPECT_TRUE(orb.liveClock().displayRate());
  auto& motion = dynamic_cast<kit::FixedMotionPreference&>(kit::MotionPreference::current());
  motion.set(true);
  EXPECT_FALSE(orb.moving());
  EXPECT_EQ(LiveClock::movingCount(), 0);
  motion.set(false);
  EXPECT_TRUE(orb.liveClock().displayRate());
  orb.hide();
  EXPECT_EQ(LiveClock::movingCount(), 0);
}

TEST_F(OrbTest, ALongLabelShrinksThenTruncates) {
  OrbButton orb(WorldPalette::cleanup, std::nullopt);
  orb.setLabel(QStringLiteral("Limpiar"));
  EXPECT_DOUBLE_EQ(orb.labelFit().size, 17);
  EXPECT_EQ(orb.labelFit().text, QStringLiteral("Limpiar"));
  orb.setLabel(QStringLiteral("Escanear todo"));
  EXPECT_LT(orb.labelFit().size, 17);
  EXPECT_GE(orb.labelFit().size, 17 * 0.7);
  EXPECT_EQ(orb.labelFit().text, QStringLiteral("Escanear todo"));
  orb.setLabel(QStringLiteral("Escanear todo el equipo otra vez"));
  EXPECT_DOUBLE_EQ(orb.labelFit().size, 17 * 0.7);
  EXPECT_TRUE(orb.labelFit().text.endsWith(QChar(0x2026)));
  EXPECT_EQ(orb.text(), QStringLiteral("Escanear todo el equipo otra vez"));
}

TEST_F(OrbTest, ASnapshotRunShowsTheStillWithOrWithoutAGpu) {
  qputenv("APP_SNAPSHOT", "1");
  OrbButton orb(WorldPalette::tuneup, std::nullopt);
  EXPECT_EQ(orb.aura().kind(), OrbAura::Kind::still);
  EXPECT_FALSE(orb.moving());
  const QImage image = grabAt(orb, orb.sizeHint());
  qunsetenv("APP_SNAPSHOT");
  // The still's ring of light just outside the disc; clear at the square's corner.
  int lit = 0;
  for (int d = 0; d < 360; d += 30)
    if (distance(image.pixelColor(aroundOrb(66, d)), Palette::night950) > 20) ++lit;
  EXPECT_GE(lit, 8);
  EXPECT_LE(distance(image.pixelColor(aroundOrb(108, 45)), Palette::night950), 2);
}

}  // namespace
}  // namespace sorvel::design
