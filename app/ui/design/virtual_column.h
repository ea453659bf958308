#pragma once
// A scrolling column of equal rows that holds widgets only for the rows in
// view: long lists (files, groups, apps) cost what a screenful costs. The
// page gives a way to make an empty row and a way to show row `index` in
// it; rows leaving the view are kept for the rows that come into it. The
// scroll bar is hidden; the wheel, the keys of the page and touch scroll.
//
// Rows sit `spacing` apart with `bottomPadding` under the last one, each
// as wide as the column.
#include <QAbstractScrollArea>
#include <functional>
#include <map>
#include <vector>

namespace sorvel::design {

class VirtualColumn : public QAbstractScrollArea {
  Q_OBJECT
 public:
  using MakeRow = std::function<QWidget*(QWidget* parent)>;
  using BindRow = std::function<void(QWidget* row, int index)>;

  VirtualColumn(int rowHeight, int spacing, int bottomPadding, MakeRow make, BindRow bind, QWidget* parent = nullptr);

  // Sets how many rows there are and shows them again from the same offset.
  void setCount(int count);
  int count() const { return count_; }
  // Shows every row in view again (its data changed).
  void rebind();
  // The rows in view, top to bottom, with their indices.
  std::vector<std::pair<int, QWidget*>> rowsInView() const;
  // Widgets made so far (rows in view and kept ones).
  int rowsMade() const { return static_cast<int>(inView_.size() + spare_.size()); }
  int contentHeight() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void updateRange();
  void layoutRows(bool rebindAll);

  int rowHeight_;
  int spacing_;
  int bottomPadding_;
  MakeRow make_;
  BindRow bind_;
  int count_ = 0;
  std::map<int, QWidget*> inView_;
  std::vector<QWidget*> spare_;
};

}  // namespace sorvel::design
