// What the window shows is what its widgets draw. The window is driven
// through page switches, tab switches, a scan to its results, list changes,
// hovers, scrolling and resizes, played frame by frame as the window system
// would paint them; once it rests, the frame it has composed (kept pictures,
// partial repaints and all) must equal the same window drawn afresh, pixel
// for pixel. The moving pictures are held still meanwhile: the animations'
// time runs, the pictures' wall time stands.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <vector>

#include "kit/core/kit_clock.h"
#include "kit/devtools/snapshot_pages.h"
#include "ui/design/live_clock.h"
#include "ui/design/still_layer.h"
#include "ui/design/tests/widget_grab.h"
#include "ui/design/world_canvas.h"
#include "ui/shell/main_window.h"
#include "ui/shell/module_page.h"
#include "ui/tests/grab/grab.h"

namespace sorvel::grab {
namespace {

using kit::Module;
using shell::MainWindow;

// The tests' clock with the moving pictures held: their wall time stands
// while the animations' time runs, so that every frame draws them alike.
class HeldPictures final : public kit::KitClock {
 public:
  HeldPictures() : was_(&kit::kitClock()), wall_(was_->wallSeconds()), monotonic_(was_->monotonicSeconds()) {
    kit::setKitClock(this);
  }
  ~HeldPictures() override { kit::setKitClock(was_); }
  HeldPictures(const HeldPictures&) = delete;
  HeldPictures& operator=(const HeldPictures&) = delete;
  double wallSeconds() const override { return wall_; }
  double monotonicSeconds() const override { return monotonic_; }
  // Moves the animations on by `seconds`.
  void advance(double seconds) {
    monotonic_ += seconds;
    design::Animator::instance().tick();
  }

 private:
  const kit::KitClock* was_;
  double wall_, monotonic_;
};

// What the window has composed: the platform's picture of it.
QImage composed(QWidget& window) {
  return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// The window drawn afresh now, its kept pictures set aside.
QImage afresh(QWidget& window) {
  design::StillLayer::setDrawnAfresh(true);
  QImage image = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
  design::StillLayer::setDrawnAfresh(false);
  return image;
}

// Lets whatever the event loop holds happen, and paints, as one frame.
void frame() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct Look {
  bool reduceMotion;
  QSize size;
};

class ComposedFrame : public ::testing::TestWithParam<Look> {
 protected:
  ComposedFrame() {
    setup.stall(QStringLiteral("system"), 5);
    window().resize(GetParam().size);
    window().show();
    rest();
  }
  MainWindow& window() { return *rig.mainWindow(); }
  kit::AppModel& model() { return rig.model(); }

  // Plays every running animation to its end, then lets the moving
  // pictures draw their next frame, as they soon would. The first half
  // second, where pages and tabs travel, goes by at fifteen frames a
  // second, the settling after it at five.
  void rest() {
    for (int i = 0; i < 40; ++i) {
      frame();
      if (design::Animator::instance().idle()) break;
      clock.advance(i < 8 ? 1.0 / 15 : 1.0 / 5);
    }
    settle();
    frame();
    design::LiveClock::tickAllNow();
  }

  // Rests, then checks the composed frame against the fresh one; the two
  // are written into $SORVEL_GRAB_DIR when they differ.
  void expectTrue(const QString& step) {
    rest();
    const QImage shown = composed(window()), drawn = afresh(window());
    ASSERT_EQ(shown.size(), drawn.size()) << step.toStdString();
    QRect differs;
    int count = 0;
    for (int y = 0; y < shown.height(); ++y) {
      const auto* a = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
      const auto* b = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
      for (int x = 0; x < shown.width(); ++x)
        if (a[x] != b[x]) {
          ++count;
          differs |= QRect(x, y, 1, 1);
        }
    }
    if (const QString dir = qEnvironmentVariable("SORVEL_GRAB_DIR"); count > 0 && !dir.isEmpty()) {
      QDir().mkpath(dir);
      shown.save(QDir(dir).filePath(QStringLiteral("composed-%1-shown.png").arg(step)));
      drawn.save(QDir(dir).filePath(QStringLiteral("composed-%1-afresh.png").arg(step)));
    }
    EXPECT_EQ(count, 0) << step.toStdString() << ": pixels differ within (" << differs.x() << ", " << differs.y()
                        << ") " << differs.width() << " × " << differs.height();
  }

  // Moves the pointer over `at` (window coordinates), as the window system
  // reports it.
  void pointAt(QPoint at) {
    QTest::mouseMove(window().windowHandle(), at);
    frame();
  }

  design::testing::ReducedMotion motion{GetParam().reduceMotion};
  HeldPictures clock;
  GrabSetup setup;
  ShellRig rig{setup};
  design::testing::ActiveWindow active{true};
};

// Every page the snapshot run knows, one after the other: each module's
// intro, the scans' stages, results and done words, every tab.
TEST_P(ComposedFrame, EveryPageInTurn) {
  ASSERT_EQ(window().canvas()->moving(), !GetParam().reduceMotion);
  for (const kit::Snapshot::Page& page : kit::Snapshot::pages({})) {
    if (page.name.startsWith(QLatin1String("menubar")) || page.name.startsWith(QLatin1String("onboarding")))
      continue;
    page.prepare(model());
    expectTrue(page.name);
  }
}

// What a user does on the pages: tabs back and forth, a scan to its
// results, unticking, hovering and scrolling a list, a notice, another
// window taking the focus, a resize.
TEST_P(ComposedFrame, TabsScansHoversScrollsAndResizes) {
  model().setModule(Module::automation);
  model().automation().show(kit::AutomationPhaseKind::ready, kit::AutomationTab::recommended);
  using kit::AutomationTab;
  for (AutomationTab tab : {AutomationTab::lighten, AutomationTab::recommended, AutomationTab::settings,
                            AutomationTab::gameMode, AutomationTab::settings, AutomationTab::lighten,
                            AutomationTab::backups}) {
    model().automation().setTab(tab);
    expectTrue(QStringLiteral("automation-tab"));
  }
  model().automation().setNotice(QStringLiteral("Todo está como antes de Sorvel."), true);
  expectTrue(QStringLiteral("automation-notice"));

  model().setModule(Module::clutter);
  model().clutter().show(kit::ClutterPhaseKind::ready, kit::ClutterTab::large);
  model().clutter().setTab(kit::ClutterTab::duplicates);
  expectTrue(QStringLiteral("clutter-duplicates"));
  model().clutter().setTab(kit::ClutterTab::large);
  expectTrue(QStringLiteral("clutter-large"));

  model().setModule(Module::tuneup);
  Phases::scanning(model(), 0.3);
  expectTrue(QStringLiteral("tuneup-scanning"));
  Phases::results(model());
  expectTrue(QStringLiteral("tuneup-results"));
  kit::CleanupSelection selection = model().session().selection();
  selection.toggle(model().session().report()->rules.front());
  model().session().setSelection(selection);
  expectTrue(QStringLiteral("tuneup-unticked"));

  model().setModule(Module::cleanup);
  expectTrue(QStringLiteral("cleanup-results"));
  const QPoint middle(window().width() * 2 / 3, window().height() / 3);
  pointAt(middle);
  ASSERT_TRUE(window().childAt(middle));
  EXPECT_TRUE(window().childAt(middle)->underMouse());
  expectTrue(QStringLiteral("cleanup-hovered"));
  pointAt(middle + QPoint(0, 90));
  expectTrue(QStringLiteral("cleanup-hover-moved"));
  pointAt(QPoint(window().width() - 4, window().height() / 2));
  for (QAbstractScrollArea* list : window().page()->findChildren<QAbstractScrollArea*>())
    if (list->isVisible()) list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
  expectTrue(QStringLiteral("cleanup-scrolled"));

  // Another window takes the focus and gives it back: the sidebar's
  // selection dims and comes back with it.
  QWidget other;
  other.resize(200, 100);
  other.show();
  other.activateWindow();
  frame();
  ASSERT_FALSE(window().isActiveWindow());
  expectTrue(QStringLiteral("cleanup-inactive"));
  window().activateWindow();
  frame();
  ASSERT_TRUE(window().isActiveWindow());
  expectTrue(QStringLiteral("cleanup-active"));

  const QSize size = window().size();
  window().resize(MainWindow::minimumWindowSize);
  expectTrue(QStringLiteral("cleanup-small"));
  window().resize(size + QSize(120, 80));
  expectTrue(QStringLiteral("cleanup-large"));
}

// The first frame of a page switch shows the leaving page where it stood;
// it sets out from there. (With motion reduced the world behind it changes
// at once, so the words are found by their bright pixels.)
TEST_P(ComposedFrame, ASwitchsFirstFrameShowsTheLeavingPageWhereItStood) {
  model().setModule(Module::protection);
  rest();
  const auto feature = rectOf(window(), QStringLiteral("Defensas de macOS"));
  ASSERT_TRUE(feature);
  const QRect words = feature->adjusted(-8, -8, 8, 8);
  // Where the words' bright pixels lie, on average, and how many there are.
  const auto ink = [&](const QImage& image) {
    QPointF sum;
    int count = 0;
    for (int y = words.top(); y <= words.bottom(); ++y)
      for (int x = words.left(); x <= words.right(); ++x)
        if (image.pixelColor(x, y).lightness() > 200) {
          sum += QPointF(x, y);
          ++count;
        }
    return std::pair(count > 0 ? sum / count : QPointF(), count);
  };
  const auto [before, beforeCount] = ink(composed(window()));
  ASSERT_GT(beforeCount, 50);
  model().setModule(Module::speed);
  frame();
  const auto [first, firstCount] = ink(composed(window()));
  EXPECT_NEAR(firstCount, beforeCount, beforeCount / 10);
  EXPECT_LT((first - before).manhattanLength(), 1.0);
  expectTrue(QStringLiteral("speed"));
}

// A notice that fades in is seen fading in the window, not only in the
// effect that draws it; with motion reduced it stands at once.
TEST_P(ComposedFrame, TheNoticeFadesInOnScreen) {
  const QString text = QStringLiteral("Todo está como antes de Sorvel.");
  model().setModule(Module::automation);
  model().automation().show(kit::AutomationPhaseKind::ready, kit::AutomationTab::settings);
  rest();
  model().automation().setNotice(text, true);
  frame();
  clock.advance(0.05);
  frame();
  const QImage partWay = composed(window());
  expectTrue(QStringLiteral("notice"));
  const QImage full = composed(window());
  const auto line = rectOf(window(), text);
  ASSERT_TRUE(line);
  // How bright the line is: its brightest pixels but a few.
  const auto brightness = [&](const QImage& image) {
    std::vector<int> values;
    for (int y = line->top(); y <= line->bottom(); ++y)
      for (int x = line->left(); x <= line->right(); ++x) values.push_back(image.pixelColor(x, y).lightness());
    std::sort(values.rbegin(), values.rend());
    return values[values.size() / 50];
  };
  if (GetParam().reduceMotion) {
    EXPECT_EQ(brightness(partWay), brightness(full));
  } else {
    // Seen, and not yet as bright as it will be.
    EXPECT_GT(brightness(partWay), brightness(full) / 4);
    EXPECT_LT(brightness(partWay), brightness(full) - 20);
  }
}

INSTANTIATE_TEST_SUITE_P(, ComposedFrame,
                         ::testing::Values(Look{false, MainWindow::defaultWindowSize},
                                           Look{true, MainWindow::minimumWindowSize}),
                         [](const auto& info) {
                           return std::string(info.param.reduceMotion ? "ReducedMotionSmallest" : "MotionDefaultSize");
                         });

}  // namespace
}  // namespace sorvel::grab
