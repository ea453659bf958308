#pragma once
// A scrolling column of equal rows that holds widgets only for the rows in
// view: long lists (files, groups, apps) cost what a screenful costs. The
// page gives a way to make an empty row and a way to show row `index` in
// it; rows leaving the view are kept for the rows that come into it. The
// scroll bar is hidden; the wheel, the keys of the page and touch scroll.
//
// Rows sit `spacing` apart with `bottomPadding` under the last one, each
// as wide as the column. Rows are `rowHeight` high unless the page gives
// each row its own height (`setRowHeights`, read again by `setCount`).
//
// A row that holds the keyboard focus hands it to the column before it
// leaves the view, or before it shows a row of another list; the column
// never lays out its rows inside a laying out of them (leaving_focus.h).
// Tab and Shift+Tab walk every row in order, rows out of view included,
// each scrolled into view as it takes the focus (row_focus.h).
#include <QAbstractScrollArea>
#include <QScrollBar>
#include <functional>
#include <map>
#include <vector>

#include "ui/design/leaving_focus.h"
#include "ui/design/choreography.h"
#include "ui/design/row_focus.h"

namespace sorvel::design {

class VirtualColumn : public QAbstractScrollArea {
  Q_OBJECT
 public:
  using MakeRow = std::function<QWidget*(QWidget* parent)>;
  using BindRow = std::function<void(QWidget* row, int index)>;

  VirtualColumn(int rowHeight, int spacing, int bottomPadding, MakeRow make, BindRow bind, QWidget* parent = nullptr);

  using RowHeight = std::function<int(int index)>;

  // Sets how many rows there are and shows them again from the same offset.
  void setCount(int count);
  // The rows a list first shows enter staggered, row i at index min(i,
  // `lastIndex`); a row scrolled into view later shows at once. A list that
  // starts again (`setCount`) enters again (choreography.h, ListEntrance).
  void setEntrance(int lastIndex);
  // Gives every row its own height; the next `setCount` reads them.
  void setRowHeights(RowHeight heightOf) { heightOf_ = std::move(heightOf); }
  int count() const { return count_; }
  // Shows every row in view again (its data changed).
  void rebind();
  // Makes `held`, the list the rows are bound from, `fresh`: a different list
  // starts again from the top with its own count; an equal one only shows
  // its rows again (their ticks or names may have changed).
  template <class T>
  void follow(std::vector<T>& held, std::vector<T> fresh) {
    if (fresh == held) {
      rebind();
      return;
    }
    // The rows will show other items: the focus is not left on one.
    handFocus(viewport(), this);
    held = std::move(fresh);
    verticalScrollBar()->setValue(0);
    setCount(static_cast<int>(held.size()));
  }
  // The rows in view, top to bottom, with their indices.
  std::vector<std::pair<int, QWidget*>> rowsInView() const;
  // Row `index`, scrolled wholly into view (its top at the view's top when
  // it is taller than the view); none while the column has no room.
  QWidget* bringRow(int index);
  // Widgets made so far (rows in view and kept ones).
  int rowsMade() const { return static_cast<int>(inView_.size() + spare_.size()); }
  int contentHeight() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool focusNextPrevChild(bool next) override;

 private:
  // Where the rows are in being laid out: a laying out asked for meanwhile
  // (a scroll its own changes caused) runs once the one under way is done.
  enum class Laying { idle, laying, again, againRebinding };

  void updateRange();
  void layoutRows(bool rebindAll);
  void layOutOnce(bool rebindAll);
  int rowHeight(int index) const { return tops_[std::size_t(index) + 1] - tops_[std::size_t(index)] - spacing_; }

  int rowHeight_;
  int spacing_;
  int bottomPadding_;
  MakeRow make_;
  BindRow bind_;
  int count_ = 0;
  RowHeight heightOf_;
  std::vector<int> tops_{0};  // the top of each row, then the end of the last plus spacing
  std::map<int, QWidget*> inView_;
  std::vector<QWidget*> spare_;
  ListEntrance* entrance_ = nullptr;  // none: the rows show at once
  bool startingAgain_ = false;        // the rows in view show a list that started again
  Laying laying_ = Laying::idle;
  RowFocus focus_;
};

}  // namespace sorvel::design
