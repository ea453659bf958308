#pragma once
// Helpers of the tests of lists that change under the keyboard focus: a
// widget shown as the active window (so that it holds a focus at all),
// turns of the mouse wheel, where the focus is, a walk with Tab, the
// keyboard coming into a list from outside it, and the moves of the focus
// as a screen reader hears them.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <vector>

namespace sorvel::design::testing {

// The moves of the keyboard focus while it lives, as a screen reader is
// told of them (Qt sends assistive technology a focus event for each change
// of the widget holding the focus in the active window), and the name a
// reader hears for what each one landed on (empty for a container without
// one). Counted from the application's own word of each change: the test
// platform has no accessibility bridge to send the events through.
class HeardFocus {
 public:
  HeardFocus() {
    watch_ = QObject::connect(qApp, &QApplication::focusChanged, [this](QWidget*, QWidget* now) {
      if (!now) return;
      QAccessibleInterface* face = QAccessible::queryAccessibleInterface(now);
      landed_ << (face ? face->text(QAccessible::Name) : QString());
    });
  }
  ~HeardFocus() { QObject::disconnect(watch_); }
  HeardFocus(const HeardFocus&) = delete;
  HeardFocus& operator=(const HeardFocus&) = delete;

  // What the focus landed on, in order, since the last `clear`.
  const QStringList& landed() const { return landed_; }
  void clear() { landed_.clear(); }

 private:
  QMetaObject::Connection watch_;
  QStringList landed_;
};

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

// Turns the wheel down `list` until it goes no further (a list that makes
// its rows as it goes reaches its end a screenful at a time).
inline void wheelToEnd(QAbstractScrollArea& list) {
  for (int turn = 0; turn < 1000; ++turn) {
    const int before = list.verticalScrollBar()->value();
    turnWheel(list, 5);
    if (list.verticalScrollBar()->value() == before) return;
  }
  ADD_FAILURE() << "the list never reached its end";
}

// The controls that take Tab inside `list` and show in its view, top to
// bottom by their middles, left to right.
inline std::vector<QWidget*> stopsInView(QAbstractScrollArea& list) {
  QWidget* viewport = list.viewport();
  std::vector<std::pair<QPoint, QWidget*>> found;
  for (QWidget* w : viewport->findChildren<QWidget*>()) {
    if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisible() || !w->isEnabled()) continue;
    const QRect at(w->mapTo(viewport, QPoint(0, 0)), w->size());
    if (at.intersects(viewport->rect())) found.emplace_back(at.center(), w);
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return a.first.y() != b.first.y() ? a.first.y() < b.first.y() : a.first.x() < b.first.x();
  });
  std::vector<QWidget*> out;
  for (const auto& [at, w] : found) out.push_back(w);
  return out;
}

// Presses `key` with `modifiers` where the keyboard focus is.
inline void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  if (QWidget* focused = QApplication::focusWidget()) QTest::keyClick(focused, key, modifiers);
}

// The keyboard coming into `list` from outside it, the list at its top,
// part way down and at its end: Tab from `before` reaches `first` (the
// list's first control, by `name`) and Shift+Tab from `after` reaches
// `last`, each wholly in the list's view. Then, the focus on the first
// control, End and Ctrl+End move the list to its end, where `last` shows,
// the focus on the last row (Tab goes on from there to `last`, then out of
// the list), and Home and Ctrl+Home back to its top, the focus on `first`;
// each time wholly in view.
inline void expectEnteredAtItsEnds(QAbstractScrollArea& list, QWidget& before, QWidget& after, const QString& first,
                                   const QString& last, const std::function<QString(QWidget*)>& name) {
  // The name of what holds the focus, checked to be wholly in the list's view.
  const auto focusedInView = [&] {
    QWidget* now = QApplication::focusWidget();
    if (!now || !list.viewport()->isAncestorOf(now)) return QStringLiteral("(outside the list: %1)").arg(now ? now->metaObject()->className() : "none");
    const QRect at(now->mapTo(list.viewport(), QPoint(0, 0)), now->size());
    EXPECT_TRUE(list.viewport()->rect().contains(at)) << name(now).toStdString() << " is not wholly in view";
    return name(now);
  };
  const auto landing = [&](QWidget& from, bool next) {
    from.setFocus(Qt::OtherFocusReason);
    press(next ? Qt::Key_Tab : Qt::Key_Backtab, next ? Qt::NoModifier : Qt::ShiftModifier);
    return focusedInView();
  };
  const std::vector<std::pair<const char*, std::function<void()>>> places = {
      {"at its top", [&] { list.verticalScrollBar()->setValue(0); }},
      {"part way down", [&] {
         list.verticalScrollBar()->setValue(0);
         turnWheel(list, 4);
       }},
      {"at its end", [&] { wheelToEnd(list); }},
  };
  for (const auto& [where, place] : places) {
    SCOPED_TRACE(where);
    place();
    EXPECT_EQ(landing(before, true), first);
    place();
    EXPECT_EQ(landing(after, false), last);
  }

  const struct {
    Qt::KeyboardModifiers modifiers;
    const char* keys;
  } keys[] = {{Qt::NoModifier, "End, Home"}, {Qt::ControlModifier, "Ctrl+End, Ctrl+Home"}};
  for (const auto& [modifiers, which] : keys) {
    SCOPED_TRACE(which);
    ASSERT_EQ(landing(before, true), first);
    QScrollBar* bar = list.verticalScrollBar();
    press(Qt::Key_End, modifiers);
    EXPECT_GT(bar->value(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    const std::vector<QWidget*> atEnd = stopsInView(list);
    EXPECT_EQ(atEnd.empty() ? QString() : name(atEnd.back()), last);
    const QString onLastRow = focusedInView();
    press(Qt::Key_Home, modifiers);
    EXPECT_EQ(bar->value(), 0);
    const std::vector<QWidget*> atTop = stopsInView(list);
    EXPECT_EQ(atTop.empty() ? QString() : name(atTop.front()), first);
    EXPECT_EQ(focusedInView(), first);
    // The focus End left was on the last row: Tab goes through that row's
    // other controls, if any, to `last`, then out.
    press(Qt::Key_End, modifiers);
    EXPECT_EQ(focusedInView(), onLastRow);
    const QStringList rest = walkWithTab(list, true, 4, name);
    EXPECT_EQ(rest.isEmpty() ? onLastRow : rest.back(), last) << "End went to " << onLastRow.toStdString();
  }
}

}  // namespace sorvel::design::testing
