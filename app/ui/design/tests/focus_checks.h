#pragma once
// Helpers of the tests of lists that change under the keyboard focus: a
// widget shown as the active window (so that it holds a focus at all),
// turns of the mouse wheel, and where the focus is.
#include <QApplication>
#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>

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

}  // namespace sorvel::design::testing
