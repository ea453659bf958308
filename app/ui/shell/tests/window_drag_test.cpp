// Moving the main window by its background: only a drag past the
// platform's drag distance moves it, never a click, and then by exactly
// the pointer's travel from the press.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTest>

#include "ui/shell/main_window.h"
#include "ui/shell/window_chrome.h"
#include "ui/tests/grab/grab.h"

namespace sorvel::grab {
namespace {

using shell::MainWindow;

class WindowDrag : public ::testing::Test {
 protected:
  WindowDrag() {
    setup.stall(QStringLiteral("system"), 5);
    grab(window(), QStringLiteral("drag"));
    window().move(200, 100);
    settle();
    window().chrome()->setStartDrag([this](Qt::Edges edges) { started.push_back(edges); });
  }
  MainWindow& window() { return *rig.mainWindow(); }

  // Presses the left button at `at` (window coordinates) on what is there.
  void press(QPoint at) {
    QWidget* under = window().childAt(at);
    ASSERT_TRUE(under);
    QTest::mousePress(under, Qt::LeftButton, {}, under->mapFrom(&window(), at));
  }
  void release(QPoint at) {
    QWidget* under = window().childAt(at);
    QTest::mouseRelease(under, Qt::LeftButton, {}, under->mapFrom(&window(), at));
  }
  // The pointer at `global` on the screen.
  void moveTo(QPoint global, Qt::MouseButtons held) {
    const QPointF local = QPointF(global - window().pos());
    QMouseEvent e(QEvent::MouseMove, local, QPointF(global), Qt::NoButton, held, Qt::NoModifier);
    QApplication::sendEvent(&window(), &e);
  }

  GrabSetup setup;
  ShellRig rig{setup};
  std::vector<Qt::Edges> started;
  const int distance = QGuiApplication::styleHints()->startDragDistance();
};

// A press and release on the window's background, without moving, is a
// click: the window stays; so it does while the pointer goes less than the
// drag distance. Past it, the window follows the pointer from the press:
// at every step it has moved by exactly the pointer's travel, for a short
// drag and a long one, and it hands nothing to the window system.
TEST_F(WindowDrag, TheWindowFollowsThePointerFromThePress) {
  // Above the page's content, where no control takes the press.
  const QPoint at(window().pageArea()->x() + 200, 20);
  const QPoint start = window().pos();
  press(at);
  release(at);
  EXPECT_EQ(window().pos(), start);  // a click

  for (const QPoint drag : {QPoint(30, 0), QPoint(0, 30), QPoint(300, 120), QPoint(-300, -120)}) {
    SCOPED_TRACE(drag.x());
    SCOPED_TRACE(drag.y());
    const QPoint from = window().pos();
    const QPoint grabbed = from + at;
    press(at);
    // Its way, not yet past the distance.
    const QPoint nudge = drag.x() ? QPoint(drag.x() > 0 ? distance - 1 : 1 - distance, 0)
                                  : QPoint(0, drag.y() > 0 ? distance - 1 : 1 - distance);
    moveTo(grabbed + nudge, Qt::LeftButton);
    EXPECT_EQ(window().pos(), from);
    const int steps = 10;
    for (int i = 1; i <= steps; ++i) {
      const QPoint travel = drag * i / steps;
      moveTo(grabbed + travel, Qt::LeftButton);
      if (travel.manhattanLength() >= distance) {
        EXPECT_EQ(window().pos() - from, travel) << "step " << i;
      }
    }
    release(at);
    EXPECT_EQ(window().pos() - from, drag);
    // The point grabbed is under the pointer again.
    EXPECT_EQ(window().pos() + at, grabbed + drag);
  }
  EXPECT_TRUE(started.empty());

  // Moving with the button up after a click moves nothing either.
  const QPoint still = window().pos();
  press(at);
  release(at);
  moveTo(still + at + QPoint(3 * distance, 0), Qt::NoButton);
  EXPECT_EQ(window().pos(), still);
}

// At an edge the same drag hands a resize to the window system, once;
// where the window system places the windows, a press hands it the move at
// once.
TEST_F(WindowDrag, EdgesResizeAndOtherSystemsMoveFromThePress) {
  const QPoint edge(window().width() - 2, 300);
  const QPoint start = window().pos();
  press(edge);
  moveTo(start + edge - QPoint(distance - 1, 0), Qt::LeftButton);
  EXPECT_TRUE(started.empty());
  moveTo(start + edge - QPoint(distance, 0), Qt::LeftButton);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0], Qt::RightEdge);
  moveTo(start + edge - QPoint(3 * distance, 0), Qt::LeftButton);
  EXPECT_EQ(started.size(), 1u);  // handed over once
  release(edge);
  EXPECT_EQ(window().pos(), start);

  window().chrome()->setMovesItself(false);
  const QPoint at(window().pageArea()->x() + 200, 20);
  press(at);
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[1], Qt::Edges());  // a move
  moveTo(start + at + QPoint(3 * distance, 0), Qt::LeftButton);
  release(at);
  EXPECT_EQ(started.size(), 2u);
  EXPECT_EQ(window().pos(), start);  // the window system moves it, not the window
}

}  // namespace
}  // namespace sorvel::grab
