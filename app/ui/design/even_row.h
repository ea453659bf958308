#pragma once
// A row of parts that share its width evenly, whatever their texts would
// like: a long name in one part is cut in its share rather than taking
// room from the part beside it. A part is never narrower than its least
// (its minimum size); what a part's least takes past its share comes out
// of the others' shares. Every part is given the row's height (one that
// cannot grow keeps its own), and the row is as tall as its tallest part at
// its share.
//
// The layout check (devtools/layout_check.h) reads such a row as one whose
// parts give no room to one another.
#include <vector>

#include "ui/design/item_row.h"

namespace sorvel::design {

class EvenRow : public ItemRow {
  Q_OBJECT
 public:
  explicit EvenRow(int spacing, QWidget* parent = nullptr) : ItemRow(spacing, parent) {}

  QSize sizeHint() const override;
  QSize minimumSize() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  void setGeometry(const QRect& rect) override;

  // The widths of the parts in a row `width` wide, in order.
  std::vector<int> shares(int width) const;

 private:
  // The row at its parts' hints (or leasts), and its height at `widths`.
  QSize whole(bool least) const;
  int height(const std::vector<int>& widths, bool least) const;
};

}  // namespace sorvel::design
