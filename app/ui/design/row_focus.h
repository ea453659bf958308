#pragma once
// The keyboard in a list that makes its rows as they come into view (the
// design kit's VirtualColumn): Tab and Shift+Tab walk every control of every row in the order of the
// rows, those not made yet included, and what takes the focus is scrolled
// into view, as in a desktop's list.
//
// - Tab on a row's last control goes to the next row's first one, that row
//   made and scrolled wholly into view (its top at the view's top where it
//   is taller than the view, then as far as the control); Shift+Tab the
//   other way. A row with no control that takes Tab is passed over. Past
//   the list's last row, or before its first, the focus leaves the list as
//   Qt moves it on.
// - The rows the list shows stand in the window's focus chain in row order
//   right after the list (`chain`), however their widgets were made or
//   kept: Tab into the list from the widget before it reaches the first of
//   them, Shift+Tab from the widget after it the last. A list that keeps
//   its end rows shown, out of view where it stands elsewhere, is entered
//   at its first row and at its last.
// - Focus that comes into a row from outside the list otherwise than by a
//   click (Tab into the list) has its row scrolled wholly into view, then
//   the control; a click, or a row made again under the focus, leaves the
//   list where it stands.
// - The list itself takes the focus by a click, but is no stop of Tab: Tab
//   from it goes to the first row in view, Shift+Tab to the last.
// - Home and End (with or without Ctrl) take the focus to the list's first
//   and last row (`moveToEnd`).
//
// Every list of the kit (this one, a row list, the adaptive grid), every
// hand-made one in a clear scrolled area (scrolling.h) and every list of
// rows a page makes itself (`takeListEnds`) takes Home and End the same
// way: the focus goes to the first or the last row that offers Tab a
// place, at the control Tab enters that row at (`entryStop`), the row
// scrolled wholly into view in every list around it (its top at the view's
// top where it is taller), then the control; a control that takes those
// keys itself (a text field) keeps them. Lists inside lists: the innermost
// around the focus takes them.
//
// Main thread only.
#include <QAbstractScrollArea>
#include <QObject>
#include <functional>
#include <optional>
#include <vector>

class QKeyEvent;

namespace sorvel::design {

// The end of a list a key goes to.
enum class ListEnd { first, last };

// Home goes to a list's first row and End to its last, with or without
// Ctrl; any other key to neither.
std::optional<ListEnd> listEndOf(const QKeyEvent* event);

// Where Tab enters `row`: the first widget in the window's focus chain that
// is `row` or inside it and takes Tab now (`takesTab`), or none.
QWidget* entryStop(QWidget* row);

// Gives the focus to the first (or last) of `rows`, in order, that offers
// Tab a place, at its `entryStop`, and scrolls it into view in every list
// around it; false where none offers one. For a list whose rows are all
// made. `list`, where the rows are the whole of what it scrolls, goes to
// that end first, so that what follows the row shows as far as there is
// room.
bool focusEndRow(const std::vector<QWidget*>& rows, ListEnd end, QAbstractScrollArea* list = nullptr);

// Scrolls `widget` wholly into view (its top at the view's top where it is
// taller) in every scrolling list around it, the innermost first.
void scrollIntoViews(const QWidget* widget);

// The widgets `list`'s layout holds, in order (none without a layout): the
// rows of a column.
std::vector<QWidget*> layoutRows(const QWidget* list);

// Home and End (with or without Ctrl) in a list whose rows a page makes
// itself (a card's rows, a grid's items): pressed on anything inside `list`
// that does not take them, they give the focus to the first or the last of
// its rows that offers Tab a place, as `focusEndRow` does, in one move.
// The rows are `rows()` where given (those of the list's kind among the
// card's other widgets), else the widgets `list`'s layout holds, read at
// each press, so rows made anew count as they stand. A list that is the
// whole of what a scroll area scrolls has the area go to that end too.
// Where no row offers a place, the key goes on to what holds the list.
void takeListEnds(QWidget* list, std::function<std::vector<QWidget*>()> rows = {});

class RowFocus : public QObject {
  Q_OBJECT
 public:
  // What the walk asks of the list.
  struct Rows {
    std::function<int()> count;
    // The index of `row`, a widget of a row the list shows, else -1.
    std::function<int(const QWidget* row)> indexOf;
    // Row `index`, made if it is not, scrolled wholly into view (or its top
    // at the view's top).
    std::function<QWidget*(int index)> bring;
    // The rows shown (in view, or waiting just outside it), top to bottom.
    std::function<std::vector<QWidget*>()> shown;
    // The index of the first (or last) row that offers Tab a place, where
    // the list keeps that row shown, else -1.
    std::function<int(ListEnd end)> endRow;
  };

  // The rows are children of `rowsParent`, inside `list`'s viewport.
  RowFocus(QAbstractScrollArea* list, QWidget* rowsParent, Rows rows);

  // For the list's `focusNextPrevChild`, after `keepFocusInList`: moves the
  // focus as Tab (`next`) or Shift+Tab does inside the list and answers
  // true, or answers false where Qt is to move it on (out of the list).
  bool moveOn(bool next);
  // For the list's Home and End: gives the focus to the list's first (or
  // last) row that offers Tab a place, made if it is not, at the control
  // Tab enters it at, and scrolls the row wholly into view, then the
  // control; false where no row offers one. The list keeps its end rows
  // made (out of view where it stands elsewhere): the focus goes there
  // before the list scrolls, straight from the row it leaves, never by way
  // of the list.
  bool moveToEnd(ListEnd end);
  // Puts the shown rows in the focus chain in their order, after the list;
  // the list calls it whenever it has placed its rows.
  void chain();
  // Whether `row` offers Tab a place: itself, or a control in it that is
  // enabled and not hidden inside it (the row itself may be hidden).
  static bool offersTab(const QWidget* row);

 private:
  // The row of the list holding `widget`, or none.
  QWidget* rowOf(QWidget* widget) const;
  // The first control that takes Tab in rows from `index` on (`next`) or
  // back, each brought into view on the way: its last control going back.
  QWidget* placeFrom(int index, bool next);
  void focusChanged(QWidget* old, QWidget* now);

  QAbstractScrollArea* list_;
  QWidget* rowsParent_;
  Rows rows_;
  bool moving_ = false;  // the walk itself is moving the focus
};

// Puts `rows` in the window's focus chain in their order, each row itself
// (where it takes the focus) before the widgets inside it: after `before`
// where given, else where the first of them stands.
void chainInOrder(const std::vector<QWidget*>& rows, QWidget* before = nullptr);

// Puts `parts` in the window's focus chain one after another, in the order
// given, where the first part stands (a widget stands in the chain from
// when it is made, whether it takes the focus or not): each part's own
// widgets (itself and those inside it) keep their order among themselves.
// For content made later than what is seen after it (a tab's view made
// again under the pills above it, pills made after the tab's view,
// a card's rows built anew above another card's).
void chainInTurn(const std::vector<QWidget*>& parts);

// Scrolls `list` so that `widget`, inside its viewport, is wholly in view,
// or its top is at the view's top where it is taller than the view.
void scrollIntoView(QAbstractScrollArea* list, const QWidget* widget);


}  // namespace sorvel::design
