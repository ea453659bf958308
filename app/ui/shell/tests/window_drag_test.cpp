// Moving the main window by its background: only a drag past the
// platform's drag distance moves it, never a click, and then by exactly
// the pointer's travel from the press. Resizing it at its edges, whatever
// lies there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTest>
#include <QWindow>

#include "kit/cleanup/cleanup_session.h"
#include "ui/shell/main_window.h"
#include "ui/shell/module_orb.h"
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
    QWidget* under = this->under(at);
    QTest::mousePress(under, Qt::LeftButton, {}, under->mapFrom(&window(), at));
  }
  void release(QPoint at) {
    QWidget* under = this->under(at);
    QTest::mouseRelease(under, Qt::LeftButton, {}, under->mapFrom(&window(), at));
  }
  QWidget* under(QPoint at) {
    QWidget* child = window().childAt(at);
    return child ? child : &window();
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

// At an edge the same drag moves that edge with the pointer, from the
// press, as far as the window's least size lets it, and hands nothing to
// the window system; where the window system places the windows, a press
// hands it the move at once.
TEST_F(WindowDrag, EdgesFollowThePointerAndOtherSystemsMoveFromThePress) {
  const QRect before = window().geometry();
  const QSize least = window().minimumSize();
  struct Case {
    const char* what;
    QPoint at;      // in the window
    QPoint travel;  // of the pointer
    QRect after;    // relative to `before`: edges moved by
  };
  const int w = before.width(), h = before.height();
  const Case cases[] = {
      {"right edge, in", QPoint(w - 2, 300), QPoint(-40, 7), QRect(0, 0, -40, 0)},
      {"left edge, out", QPoint(1, 300), QPoint(-25, 3), QRect(-25, 0, 25, 0)},
      {"bottom right corner", QPoint(w - 2, h - 2), QPoint(30, 20), QRect(0, 0, 30, 20)},
      {"top edge, past the least height", QPoint(500, 1), QPoint(0, 2 * h), QRect(0, h - least.height(), 0,
                                                                                   least.height() - h)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    window().setGeometry(before);
    settle();
    const QPoint grabbed = window().pos() + c.at;
    press(c.at);
    const QPoint short_ = c.travel.x() ? QPoint(c.travel.x() > 0 ? distance - 1 : 1 - distance, 0)
                                       : QPoint(0, c.travel.y() > 0 ? distance - 1 : 1 - distance);
    moveTo(grabbed + short_, Qt::LeftButton);
    EXPECT_EQ(window().geometry(), before);
    moveTo(grabbed + c.travel / 2, Qt::LeftButton);
    moveTo(grabbed + c.travel, Qt::LeftButton);
    release(c.at);
    const QRect expected = before.adjusted(c.after.x(), c.after.y(), c.after.x() + c.after.width(),
                                           c.after.y() + c.after.height());
    EXPECT_EQ(window().geometry(), expected);
  }
  EXPECT_TRUE(started.empty());
  window().setGeometry(before);
  settle();

  const QPoint start = window().pos();
  window().chrome()->setMovesItself(false);
  const QPoint at(window().pageArea()->x() + 200, 20);
  press(at);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0], Qt::Edges());  // a move
  moveTo(start + at + QPoint(3 * distance, 0), Qt::LeftButton);
  release(at);
  EXPECT_EQ(started.size(), 1u);
  EXPECT_EQ(window().pos(), start);  // the window system moves it, not the window
}

// As the window system delivers them, to the window and not to a widget:
// a press at an edge resizes the window whatever widget lies there. Under
// the action orb's square, which reaches past the bottom edge and, while
// the orb is disabled, takes every press over it, the bottom edge follows
// the pointer as it does beside the orb; over the onboarding card's
// backdrop, which takes every press, so do the edges and corners. Away from
// the edges the orb keeps its clicks.
TEST_F(WindowDrag, AnEdgeResizesAlongItsWholeLengthWhateverLiesThere) {
  QWindow* handle = window().windowHandle();
  ASSERT_TRUE(handle);
  const QRect before = window().geometry();
  const int w = before.width(), h = before.height();
  const QRect orb = window().orb()->geometry();
  struct Case {
    const char* what;
    bool onboarding;
    QPoint at;      // in the window
    QPoint travel;  // of the pointer
    QRect after;    // relative to `before`: edges moved by
  };
  // Each drag draws the edge in, so the pointer stays over the window.
  const Case cases[] = {
      {"bottom edge beside the orb", false, QPoint(orb.left() - 100, h - 2), QPoint(0, -40), QRect(0, 0, 0, -40)},
      {"bottom edge under the orb", false, QPoint(orb.center().x(), h - 2), QPoint(0, -40), QRect(0, 0, 0, -40)},
      {"bottom edge under the orb's glow", false, QPoint(orb.left() + 4, h - 1), QPoint(3, -30),
       QRect(0, 0, 0, -30)},
      {"bottom right corner under the card", true, QPoint(w - 2, h - 2), QPoint(-30, -20), QRect(0, 0, -30, -20)},
      {"left edge under the card", true, QPoint(1, h / 2), QPoint(25, 0), QRect(25, 0, -25, 0)},
      {"bottom edge under the card and the orb", true, QPoint(orb.center().x(), h - 3), QPoint(0, -35),
       QRect(0, 0, 0, -35)},
  };
  // Results with nothing ticked: the orb is there and disabled.
  Phases::results(rig.model());
  rig.model().session().setSelection(kit::CleanupSelection());
  rig.model().setModule(kit::Module::cleanup);
  settle();
  ASSERT_TRUE(window().orb()->isVisible());
  ASSERT_FALSE(window().orb()->isEnabled());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rig.model().setOnboarding(c.onboarding ? std::optional(kit::OnboardingStep::welcome) : std::nullopt);
    window().setGeometry(before);
    settle();
    QTest::mousePress(handle, Qt::LeftButton, {}, c.at);
    const int steps = 4;
    for (int i = 1; i <= steps; ++i) {
      // The pointer's place in the window as it was at the press: the
      // window's top left corner moves with a left or top edge.
      QTest::mouseMove(handle, c.at + c.travel * i / steps - (window().pos() - before.topLeft()));
    }
    QTest::mouseRelease(handle, Qt::LeftButton, {}, c.at + c.travel - (window().pos() - before.topLeft()));
    const QRect expected = before.adjusted(c.after.x(), c.after.y(), c.after.x() + c.after.width(),
                                           c.after.y() + c.after.height());
    const QRect got = window().geometry();
    EXPECT_EQ(got, expected) << got.width() << "x" << got.height() << "+" << got.x() << "+" << got.y();
  }
  rig.model().setOnboarding(std::nullopt);
  window().setGeometry(before);
  settle();
  EXPECT_TRUE(started.empty());

  // Ticked again, the orb is enabled: a click on its disc is its own, and
  // moves nothing.
  Phases::results(rig.model());
  settle();
  ASSERT_TRUE(window().orb()->isEnabled());
  QStringList confirmed;
  QObject::connect(window().orb(), &QAbstractButton::clicked, [&] { confirmed << QStringLiteral("orb"); });
  QTest::mouseClick(handle, Qt::LeftButton, {}, orb.center());
  EXPECT_EQ(confirmed, QStringList{QStringLiteral("orb")});
  EXPECT_EQ(window().geometry(), before);
}

}  // namespace
}  // namespace sorvel::grab
