#include "ui/design/choreography.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QScreen>

#include "kit/core/motion_preference.h"
#include "ui/design/tests/widget_grab.h"

namespace sorvel::design {
namespace {

using testing::advance;
using testing::grabAt;
using testing::ReducedMotion;

StepEffect* effectOf(QWidget& w) { return qobject_cast<StepEffect*>(w.graphicsEffect()); }

TEST(Choreography, StepLooksByDirectionAndReducedMotion) {
  struct Row {
    StepPhase phase;
    std::optional<double> direction;
    bool reduce;
    StepLook look;
  };
  const Row rows[] = {
      {StepPhase::willAppear, 1.0, false, {44, 12, 0}},           // forward: in from below
      {StepPhase::didDisappear, 1.0, false, {-44, 12, 0}},        // … out upwards
      {StepPhase::willAppear, -1.0, false, {-44, 12, 0}},         // back: in from above
      {StepPhase::didDisappear, -1.0, false, {44, 12, 0}},        // … out downwards
      {StepPhase::willAppear, std::nullopt, false, {44, 12, 0}},  // a phase change moves as forward
      {StepPhase::didDisappear, std::nullopt, false, {-44, 12, 0}},
      {StepPhase::willAppear, -1.0, true, {0, 0, 0}},  // reduced: only the fade
      {StepPhase::didDisappear, 1.0, true, {0, 0, 0}},
      {StepPhase::identity, -1.0, false, {0, 0, 1}},
  };
  for (const Row& r : rows)
    EXPECT_EQ(stepLook(r.phase, r.direction, r.reduce), r.look)
        << static_cast<int>(r.phase) << " " << r.direction.value_or(0) << " " << r.reduce;
}

TEST(Choreography, StaggerStarts) {
  EXPECT_NEAR(staggerStart(0, 9), 0.54, 1e-12);
  EXPECT_NEAR(staggerStart(0.18, 0), 0.18, 1e-12);
  EXPECT_NEAR(staggerStart(0.18, 1), 0.24, 1e-12);
  EXPECT_NEAR(staggerStart(0.18, 5), 0.48, 1e-12);
}

TEST(Choreography, StepEffectDrawsOffsetBlurAndOpacity) {
  QWidget host;
  host.setAttribute(Qt::WA_TranslucentBackground);
  auto* content = new QWidget(&host);
  content->setGeometry(100, 50, 100, 100);
  content->setAutoFillBackground(true);
  QPalette white;
  white.setColor(QPalette::Window, Qt::white);
  content->setPalette(white);
  auto* effect = new StepEffect;
  content->setGraphicsEffect(effect);

  effect->setLook({44, 0, 1});
  QImage moved = grabAt(host, QSize(300, 250));
  EXPECT_LT(moved.pixelColor(150, 60).lightness(), 20);    // vacated
  EXPECT_GT(moved.pixelColor(150, 180).lightness(), 240);  // 44 px lower

  effect->setLook({0, 12, 1});
  QImage soft = grabAt(host);
  EXPECT_GT(soft.pixelColor(96, 100).lightness(), 30);  // bleeds past the edge
  EXPECT_LT(soft.pixelColor(101, 100).lightness(), 230);
  EXPECT_GT(soft.pixelColor(150, 100).lightness(), 240);

  effect->setLook({0, 0, 0.5});
  QImage faded = grabAt(host);
  EXPECT_NEAR(faded.pixelColor(150, 100).red(), 0.5 * 255 + 0.5 * 0x04, 3);
}

TEST(Choreography, PagesLeaveAndArriveInTheDirectionOfTravel) {
  QWidget host;
  auto* leaving = new QWidget(&host);
  auto* arriving = new QWidget(&host);
  host.resize(400, 300);
  host.show();
  kit::StepDirection direction;
  direction.value = -1;  // moving up the sidebar
  bool removed = false;
  pageOut(leaving, direction, [&] {
    removed = true;
    delete leaving;
  });
  pageIn(arriving, direction);
  EXPECT_DOUBLE_EQ(effectOf(*arriving)->look().offsetY, -44);  // comes from above
  advance(0.1);
  EXPECT_GT(effectOf(*leaving)->look().offsetY, 0);  // the old page sinks
  EXPECT_LT(effectOf(*leaving)->look().opacity, 1);
  EXPECT_DOUBLE_EQ(effectOf(*arriving)->look().offsetY, -44);  // still waiting out its 0.14 s
  advance(0.2);
  EXPECT_TRUE(removed);
  EXPECT_GT(effectOf(*arriving)->look().offsetY, -44);
  Animator::instance().finishAll();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(arriving->graphicsEffect(), nullptr);  // at rest the effect is gone
}

TEST(Choreography, AnElementStillEnteringInsideALeavingPageDrawsWithoutAPainterClash) {
  static QStringList clashes;
  clashes.clear();
  const QtMessageHandler before = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
    if (text.contains(QStringLiteral("painter"), Qt::CaseInsensitive)) clashes << text;
  });
  QWidget window;
  window.resize(300, 200);
  auto* page = new QWidget(&window);
  page->setGeometry(0, 0, 300, 200);
  auto* row = new QWidget(page);
  row->setGeometry(20, 20, 100, 40);
  row->setAutoFillBackground(true);
  staggerIn(row, 0);
  window.show();
  QCoreApplication::processEvents();  // exposed: repaints reach the window's surface
  advance(0.15);
  ASSERT_GT(effectOf(*row)->look().opacity, 0);
  phaseOut(page, [] {});  // starts from rest while the row still moves
  for (double step : {0.0, 0.02, 0.05}) {
    advance(step);
    window.repaint();
  }
  qInstallMessageHandler(before);
  Animator::instance().finishAll();
  EXPECT_TRUE(clashes.isEmpty()) << clashes.join(QLatin1Char('\n')).toStdString();
}

TEST(Choreography, ReducedMotionPhaseChangesOnlyFade) {
  ReducedMotion reduce(true);
  QWidget content;
  content.resize(100, 100);
  phaseIn(&content);
  EXPECT_EQ(effectOf(content)->look(), (StepLook{0, 0, 0}));
  advance(0.3);
  EXPECT_DOUBLE_EQ(effectOf(content)->look().offsetY, 0);
  EXPECT_DOUBLE_EQ(effectOf(content)->look().blur, 0);
  EXPECT_GT(effectOf(content)->look().opacity, 0);
  Animator::instance().finishAll();
}

TEST(Choreography, StaggeredElementsEnterInTurnAndOnlyOnce) {
  QWidget page;
  setEntranceDelay(&page, 0.18);
  QWidget* rows[6];
  for (int i = 0; i < 6; ++i) {
    rows[i] = new QWidget(&page);
    staggerIn(rows[i], i);
  }
  page.show();
  advance(0.47);
  EXPECT_DOUBLE_EQ(effectOf(*rows[5])->look().opacity, 0);
  EXPECT_GT(effectOf(*rows[0])->look().opacity, 0);
  advance(0.03);
  EXPECT_GT(effectOf(*rows[5])->look().opacity, 0);
  EXPECT_LT(effectOf(*rows[5])->look().offsetY, 14);
  Animator::instance().finishAll();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(rows[5]->graphicsEffect(), nullptr);

  // Shown again, or asked again, it does not replay.
  page.hide();
  staggerIn(rows[5], 5);
  page.show();
  EXPECT_EQ(rows[5]->graphicsEffect(), nullptr);
  EXPECT_TRUE(Animator::instance().idle());
}

TEST(Choreography, ReducedMotionShowsStaggeredElementsAtOnce) {
  ReducedMotion reduce(true);
  QWidget page;
  auto* row = new QWidget(&page);
  staggerIn(row, 3);
  page.show();
  EXPECT_EQ(row->graphicsEffect(), nullptr);
  EXPECT_TRUE(Animator::instance().idle());
}

// A red child at `place` in a parent of `size`, to see where it is drawn.
struct RedBox {
  RedBox(QSize size, QRect place) : child(new QWidget(&parent)) {
    parent.resize(size);
    child->setGeometry(place);
    child->setAutoFillBackground(true);
    QPalette red;
    red.setColor(QPalette::Window, Qt::red);
    child->setPalette(red);
    parent.show();
  }
  bool redAt(QPoint at) {
    const QColor c = parent.grab().toImage().pixelColor(at);
    return c.red() > 200 && c.green() < 80;
  }
  QWidget parent;
  QWidget* child;
};

// A row joining a list comes in from the leading edge: part-way, its right
// end is still short of its place; at rest it sits where the layout put it.
TEST(Choreography, ASlidingRowComesInFromTheLeadingEdge) {
  RedBox box({200, 40}, {0, 0, 200, 40});
  QWidget* row = box.child;
  const auto redAt = [&box](QPoint at) { return box.redAt(at); };
  slideIn(row, Motion::spring(0.5, 1.0));
  advance(0.1);
  EXPECT_FALSE(redAt({195, 20}));
  Animator::instance().finishAll();
  EXPECT_EQ(row->graphicsEffect(), nullptr);
  EXPECT_TRUE(redAt({195, 20}));
  bool gone = false;
  slideOut(row, Motion::spring(0.5, 1.0), [&gone] { gone = true; });
  advance(0.1);
  EXPECT_FALSE(redAt({195, 20}));
  Animator::instance().finishAll();
  EXPECT_TRUE(gone);
}

// A card under the pointer grows about its centre and shrinks back; an
// entrance still playing on it is left alone.
TEST(Choreography, HoverGrowthScalesAboutTheCentreAndStepsAsideForAnEntrance) {
  RedBox box({200, 100}, {50, 25, 100, 50});
  QWidget* card = box.child;
  auto* growth = new HoverGrowth(card, 1.1);
  const auto redAt = [&box](QPoint at) { return box.redAt(at); };
  // 1.1 times 100 × 50 about (100, 50): 45 to 155 across, 22.5 to 77.5 down.
  EXPECT_FALSE(redAt({47, 50}));
  EXPECT_FALSE(redAt({152, 50}));
  growth->setOn(true);
  advance(0.05);
  EXPECT_GT(growth->amount(), 0.0);
  EXPECT_LT(growth->amount(), 1.0);
  Animator::instance().finishAll();
  EXPECT_TRUE(redAt({47, 50}));
  EXPECT_TRUE(redAt({152, 50}));
  EXPECT_TRUE(redAt({100, 23}));
  EXPECT_FALSE(redAt({43, 50}));
  growth->setOn(false);
  Animator::instance().finishAll();
  EXPECT_EQ(card->graphicsEffect(), nullptr);
  EXPECT_FALSE(redAt({47, 50}));

  auto* entrance = new StepEffect(card);
  card->setGraphicsEffect(entrance);
  growth->setOn(true);
  Animator::instance().finishAll();
  EXPECT_EQ(card->graphicsEffect(), entrance);
}

}  // namespace
}  // namespace sorvel::design
namespace sorvel::design {
namespace {

class Filled : public QWidget {
 public:
  using QWidget::QWidget;
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::red); }
};

// A widget with an effect inside one with an effect (a login item going out
// in a card that goes out), each drawn as it is or faded: the inner one is
// drawn whole where it stands, in the window's own picture.
TEST(StepEffect, AnEffectInsideAnotherIsDrawnWholeInPlace) {
  for (const double outerOpacity : {1.0, 0.99}) {
    for (const double innerOpacity : {1.0, 0.99}) {
      SCOPED_TRACE(::testing::Message() << "outer " << outerOpacity << ", inner " << innerOpacity);
      QWidget window;
      window.resize(300, 300);
      auto* outer = new QWidget(&window);
      outer->setGeometry(20, 30, 200, 200);
      auto* inner = new Filled(outer);
      inner->setGeometry(40, 50, 60, 60);
      auto* outerEffect = new StepEffect(outer);
      outerEffect->setLook({0, 0, outerOpacity, 0});
      outer->setGraphicsEffect(outerEffect);
      auto* innerEffect = new StepEffect(inner);
      innerEffect->setLook({0, 0, innerOpacity, 0});
      inner->setGraphicsEffect(innerEffect);
      window.show();
      for (int pass = 0; pass < 4; ++pass) QCoreApplication::processEvents();
      window.repaint();
      const QImage picture = window.screen()->grabWindow(window.winId()).toImage();
      QRect red;
      for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
          if (qRed(picture.pixel(x, y)) > 200 && qGreen(picture.pixel(x, y)) < 60) red |= QRect(x, y, 1, 1);
      EXPECT_EQ(red, QRect(60, 80, 60, 60)) << red.x() << "," << red.y() << " " << red.width() << "×" << red.height();
    }
  }
}

}  // namespace
}  // namespace sorvel::design
