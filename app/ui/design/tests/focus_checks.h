#pragma once
// Helpers of the tests of lists that change under the keyboard focus: a
// widget shown as the active window (so that it holds a focus at all),
// turns of the mouse wheel, where the focus is, and a walk with Tab.
#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <functional>

namespace sorvel::design::testing {

// Shows `widget` as a window of `size`, makes it the active window and
// lets it settle (children shown and layouts done a pass at a time).
inline void showActive(QWidget& widget, QSize size) {
  widget.resize(size);
  widget.show();
  QApplication::setActiveWindow(&widget);
  for (int pass = 0; pass < 4; ++pass) QCoreApplication::processEvents();
}

// Turns the wheel over `area` by `notches` (positive: down the list).
inline void turnWheel(QAbstractScrollArea& area, int notches) {
  QWidget* viewport = area.viewport();
  const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
  QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(viewport, &wheel);
  QCoreApplication::processEvents();
}

// The widget holding the keyboard focus when it is shown inside `within`
// (`within` itself included), else none.
inline QWidget* focusInside(const QWidget& within) {
  QWidget* focused = QApplication::focusWidget();
  if (!focused || !focused->isVisible()) return nullptr;
  return focused == &within || within.isAncestorOf(focused) ? focused : nullptr;
}

// Presses Tab (`next`) or Shift+Tab where the keyboard focus is, again and
// again while it lands inside `list` (at most `most` times), and answers
// `name` of each control it landed on there, in order, checking that each
// stood wholly inside the list's view as it took the focus. The focus is
// left where the walk went out of the list.
inline QStringList walkWithTab(QAbstractScrollArea& list, bool next, int most,
                               const std::function<QString(QWidget*)>& name) {
  QStringList reached;
  for (int n = 0; n < most; ++n) {
    QWidget* focused = QApplication::focusWidget();
    if (!focused) break;
    if (next)
      QTest::keyClick(focused, Qt::Key_Tab);
    else
      QTest::keyClick(focused, Qt::Key_Backtab, Qt::ShiftModifier);
    QWidget* now = QApplication::focusWidget();
    if (!now || !list.isAncestorOf(now)) break;
    reached << name(now);
    if (!list.viewport()->isAncestorOf(now)) {
      ADD_FAILURE() << reached.back().toStdString() << " is not in the list's view";
      continue;
    }
    const QRect at(now->mapTo(list.viewport(), QPoint(0, 0)), now->size());
    EXPECT_TRUE(list.viewport()->rect().contains(at)) << reached.back().toStdString();
  }
  return reached;
}

}  // namespace sorvel::design::testing
