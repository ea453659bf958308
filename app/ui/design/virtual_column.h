#pragma once
// A scrolling column that makes its rows as they come into view: a long
// list (files, groups, apps, tweaks) costs what a screenful costs until the
// user scrolls. The scroll bar is hidden; the wheel, the keys of the page
// and touch scroll.
//
// Rows come one of two ways:
// - Rows of one kind (`setCount`): the page gives a way to make an empty row
//   and a way to show row `index` in it. Widgets are held only for the rows
//   in view; those of rows leaving it are kept for the rows that come into
//   it. Rows are `rowHeight` high unless the page gives each its own height
//   (`setRowHeights`, read again by `setCount`).
// - Rows each made for itself (`setRows`), known by their keys, as tall as
//   they are at the column's width: made in order as the view comes down to
//   them (a screenful ahead), then kept, and measured again when the width
//   changes or a row asks for another height. The column replaces them in
//   one step and stays scrolled where it was; the focus a row holds moves
//   once, to the new row of the same key where that one is in view, else
//   to the row in view now in its place (keyed_rows.h), else near the list.
//
// Rows sit `spacing` apart with `bottomPadding` under the last, each as
// wide as the column; every row scrolled into view is laid out whole before
// the frame that shows it.
//
// The keyboard (row_focus.h): Tab and Shift+Tab walk every row in order,
// rows not made yet included, each scrolled into view as it takes the
// focus; Home and End (with or without Ctrl) take it to the first and the
// last row that offers a control, and scroll the list to that end where
// none does. Coming into the list from outside, Tab goes to its first row and
// Shift+Tab to its last: the column keeps the first and the last row that
// offer a control to Tab (each looked for a screenful from its end at most)
// made and shown, just outside the view while it stands elsewhere, and a row
// taking the focus from outside is scrolled into view.
// A row that holds the focus stays made while it is scrolled out of view,
// waiting just outside it with its item. When the list starts again with
// other items (`follow`), the focus moves once, to the row of the same item,
// else to the row now in its place, else near the list (leaving_focus.h);
// the column never lays out its rows inside a laying out of them.
//
// Entrance (choreography.h, ListEntrance): with `setEntrance`, the rows the
// list first shows enter one after another, as do those of a list that
// starts again (`setCount`); a row that comes into view later, or is made
// for new rows of the same list (`setRows`), shows at once.
#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QString>
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "ui/design/choreography.h"
#include "ui/design/leaving_focus.h"
#include "ui/design/row_focus.h"

namespace sorvel::design {

class VirtualColumn : public QAbstractScrollArea {
  Q_OBJECT
 public:
  using MakeRow = std::function<QWidget*(QWidget* parent)>;
  using BindRow = std::function<void(QWidget* row, int index)>;
  using RowHeight = std::function<int(int index)>;
  // A row made for itself.
  struct Row {
    QString key;
    MakeRow make;
  };

  // A column of rows of one kind.
  VirtualColumn(int rowHeight, int spacing, int bottomPadding, MakeRow make, BindRow bind, QWidget* parent = nullptr);
  // A column of rows each made for itself.
  VirtualColumn(int spacing, int bottomPadding, QWidget* parent = nullptr);

  // Rows of one kind: sets how many there are and shows them again from
  // the same offset; the list starts again.
  void setCount(int count);
  // Gives every row of one kind its own height; the next `setCount` reads them.
  void setRowHeights(RowHeight heightOf) { heightOf_ = std::move(heightOf); }
  // Shows every row of one kind held again (its data changed).
  void rebind();
  // Makes `held`, the list the rows of one kind are bound from, `fresh`: a
  // different list starts again from the top with its own count; an equal
  // one only shows its rows again (their ticks or names may have changed).
  template <class T>
  void follow(std::vector<T>& held, std::vector<T> fresh) {
    if (fresh == held) {
      rebind();
      return;
    }
    // The focus a row holds goes with its item, else to the row now in its
    // place.
    int focusTo = -1;
    bool sameItem = false;
    if (const int focused = focusedRow(); focused >= 0 && std::size_t(focused) < held.size()) {
      const auto same = std::find(fresh.begin(), fresh.end(), held[std::size_t(focused)]);
      sameItem = same != fresh.end();
      focusTo = sameItem ? static_cast<int>(same - fresh.begin())
                         : std::min(focused, static_cast<int>(fresh.size()) - 1);
    }
    const int count = static_cast<int>(fresh.size());
    startAgain([&] { held = std::move(fresh); }, count, focusTo, sameItem);
  }

  // Rows each made for itself: replaces every row.
  void setRows(std::vector<Row> rows);

  // The rows a list first shows enter staggered, row i at index min(i,
  // `lastIndex`), or at `order(i)`.
  void setEntrance(int lastIndex);
  void setEntrance(std::function<int(int index)> order);

  int count() const { return count_; }
  // The rows in view, top to bottom, with their indices.
  std::vector<std::pair<int, QWidget*>> rowsInView() const;
  // Every row that has its widget now, in order: those in view, those at
  // the list's ends, and every row made for itself so far.
  std::vector<std::pair<int, QWidget*>> rowsHeld() const;
  // Row `index`, made if it is not, scrolled wholly into view (its top at
  // the view's top when it is taller than the view); none while the
  // column has no room.
  QWidget* bringRow(int index);
  // Widgets made so far (rows held and widgets kept for rows of one kind).
  int widgetsMade() const { return static_cast<int>(held_.size() + spare_.size()); }
  // The height of the rows known so far (rows made for themselves: those
  // measured), with their spacing and, once the last is known, the padding.
  int contentHeight() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool viewportEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  // Where the rows are in being laid out: a laying out asked for meanwhile
  // (a scroll its own changes caused) runs once the one under way is done.
  enum class Laying { idle, laying, again, againRebinding };

  bool ownRows() const { return !bind_; }
  int known() const { return static_cast<int>(tops_.size()) - 1; }
  int rowHeight(int index) const { return tops_[std::size_t(index) + 1] - tops_[std::size_t(index)] - spacing_; }
  // The widget of row `index`, made (and, for a row of one kind, bound)
  // when it has none; `fresh` tells it had none.
  QWidget* hold(int index, bool& fresh);
  // Rows made for themselves: measures them in order until those known
  // reach `bottom`, or through row `through`.
  void measureDown(int bottom, int through = -1);
  // The index of the row holding the focus, else -1.
  int focusedRow() const;
  // The list starts again with `count` rows of one kind, the items swapped
  // in by `swap` once it is back at its top; the focus a row held goes to
  // row `focusTo` (the same item's where `sameItem`), else near the list.
  void startAgain(const std::function<void()>& swap, int count, int focusTo, bool sameItem);
  // Rows made for themselves: measures every row made again (another width).
  void measureAgain();
  // Rows made for themselves: measures the rows shown again; true when one
  // is now of another height.
  bool measureShownAgain();
  int measure(QWidget* row) const;
  // The rows kept at the list's ends, rows `first` to `last` being in
  // view: the first row that offers a control to Tab and the last, each
  // looked for a screenful from its end at most, every row looked at held
  // by `holdRow`.
  std::vector<int> endRows(const std::function<QWidget*(int)>& holdRow, int first, int last);
  // Row `index` is no longer shown: hidden, and a row of one kind gives its
  // widget back.
  void letGo(int index);
  void updateRange();
  void layoutRows(bool rebindAll);
  void layOutOnce(bool rebindAll);

  int rowHeight_;
  int spacing_;
  int bottomPadding_;
  MakeRow make_;
  BindRow bind_;
  std::vector<Row> rows_;
  int count_ = 0;
  RowHeight heightOf_;
  std::vector<int> tops_{0};  // the top of each row known, then the end of the last plus spacing
  int measuredWidth_ = -1;    // rows made for themselves were measured at this width
  std::map<int, QWidget*> held_;
  std::set<int> unshown_;  // rows given a widget and not laid out since
  std::vector<QWidget*> spare_;
  int firstInView_ = 0, lastInView_ = -1;
  std::vector<int> ends_;  // the rows kept at the list's ends
  int firstEnd_ = -1, lastEnd_ = -1;  // among them, the first and the last row that offer Tab a place
  int endsRoom_ = -1;      // the view's height they were looked for in
  ListEntrance* entrance_ = nullptr;  // none: the rows show at once
  std::function<int(int)> order_;
  bool startingAgain_ = false;  // the rows in view show a list that started again
  Laying laying_ = Laying::idle;
  RowFocus focus_;
};

}  // namespace sorvel::design
