// Moving the main window by its background: only a drag past the
// platform's drag distance moves it, never a click.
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

// A press and release on the window's background, without moving, is a
// click: the window stays. Only a drag past the platform's drag distance
// with the button held hands a move to the window system.
TEST(WindowDrag, OnlyADragMovesTheWindow) {
  GrabSetup setup;
  setup.stall(QStringLiteral("system"), 5);
  ShellRig rig(setup);
  const auto window = [&]() -> MainWindow& { return *rig.mainWindow(); };
  grab(window(), QStringLiteral("drag"));
  std::vector<Qt::Edges> started;
  window().chrome()->setStartDrag([&](Qt::Edges edges) { started.push_back(edges); });
  // Above the page's content, where no control takes the press.
  const QPoint at(window().pageArea()->x() + 200, 20);
  QWidget* under = window().childAt(at);
  ASSERT_TRUE(under);
  const int distance = QGuiApplication::styleHints()->startDragDistance();
  const auto move = [&](QPoint to, Qt::MouseButtons held) {
    QMouseEvent e(QEvent::MouseMove, QPointF(to), QPointF(window().mapToGlobal(to)), Qt::NoButton, held,
                  Qt::NoModifier);
    QApplication::sendEvent(&window(), &e);
  };
  const QPoint underAt = under->mapFrom(&window(), at);

  QTest::mousePress(under, Qt::LeftButton, {}, underAt);
  QTest::mouseRelease(under, Qt::LeftButton, {}, underAt);
  EXPECT_TRUE(started.empty());  // a click

  QTest::mousePress(under, Qt::LeftButton, {}, underAt);
  move(at + QPoint(distance - 1, 0), Qt::LeftButton);
  EXPECT_TRUE(started.empty());  // not yet past the distance
  move(at + QPoint(distance, 0), Qt::LeftButton);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0], Qt::Edges());  // a move, not a resize
  move(at + QPoint(3 * distance, 0), Qt::LeftButton);
  EXPECT_EQ(started.size(), 1u);  // handed over once
  QTest::mouseRelease(under, Qt::LeftButton, {}, underAt);

  // Moving with the button up after a click moves nothing either.
  QTest::mousePress(under, Qt::LeftButton, {}, underAt);
  QTest::mouseRelease(under, Qt::LeftButton, {}, underAt);
  move(at + QPoint(3 * distance, 0), Qt::NoButton);
  EXPECT_EQ(started.size(), 1u);

  // At the edge the same drag resizes.
  const QPoint edge(window().width() - 2, 300);
  QTest::mousePress(window().childAt(edge), Qt::LeftButton, {}, window().childAt(edge)->mapFrom(&window(), edge));
  move(edge - QPoint(distance, 0), Qt::LeftButton);
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[1], Qt::RightEdge);
}

}  // namespace
}  // namespace sorvel::grab
