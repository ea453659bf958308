#pragma once
// Items in adaptive columns (grid_layout.h): as many columns of at least
// `least` px as fit, rows as tall as their tallest item. Its height follows
// its width. The tools page's cards and game mode's applications stand in
// one.
//
// How it regroups. When the items change places (the number of columns
// changes with the width, or their order changes), every item goes
// straight from where it stands to its new place on `Motion::rearrange`:
// the item itself moves, drawn as it draws itself, whole and at full
// opacity, its width and height going from its old place's to its new
// one's on the same spring (its content laid out anew at each width). An
// item that keeps its place does not move. Where items cross, one is drawn
// over the other in one order kept for the whole regroup: the one that
// travels further on top, hiding what lies beneath it (grid_crossing.h).
// The grid's height moves on the same spring from the height it showed to
// the one the items need, so what lies under it follows; it always holds
// the items where they are on their way.
//
// A change of places while they move (a star, another number of columns)
// starts a new regroup from where they stand then; a resize that keeps the
// number of columns carries their new places along with the width. Where
// the grid has narrowed past the places they set off from (a window
// snapped narrower at once), those places are narrowed with it, so nothing
// starts beyond its edge. Under reduced motion, where the old places were
// not seen (the grid hidden, or not painted since it was shown), and when
// the items themselves change (not only their order), the items take their
// new places at once.
//
// Tab walks the items in their order, whatever their way; once they rest,
// the items stack as they did before, so assistive technology finds them
// in the order it did. Home and End (with or without Ctrl) take the focus
// to the first and the last item, as in every list (row_focus.h).
//
// Main thread only.
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <memory>
#include <vector>

#include "ui/design/grid_layout.h"
#include "ui/design/motion.h"

namespace sorvel::design {

class AdaptiveGrid : public QWidget {
  Q_OBJECT
 public:
  using Measures = GridMeasures;
  explicit AdaptiveGrid(Measures measures, QWidget* parent = nullptr);
  ~AdaptiveGrid() override;

  const Measures& measures() const { return measures_; }
  // Shows `items` in this order (made the grid's children; its other
  // children hide). With `regroup` they regroup as above; without, they
  // take their places at once (and a regroup under way ends).
  void setItems(const std::vector<QWidget*>& items, bool regroup);
  const std::vector<QWidget*>& items() const { return items_; }
  // The number of columns at `width`, and those the items are laid out in.
  static int columns(int width, const Measures& measures) { return gridColumns(width, measures); }
  int columns() const { return laid_.columns; }
  // An item's height may have changed (its texts did): the rows are
  // measured again.
  void itemsChanged();

  bool regrouping() const { return regroup_ != nullptr; }
  // Where the layout puts `item` at the width now: where it rests, or
  // where it is headed while the grid regroups. Empty for no item shown.
  QRect placeOf(const QWidget* item) const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void childEvent(QChildEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  // The items on their way: item i of `items_` set off from `from[i]`.
  struct Regroup {
    std::vector<QRectF> from;
    double fromHeight = 0;  // the height the grid showed then
    // How the grid's children stacked before the items began to move.
    std::vector<QPointer<QWidget>> stacking;
  };

  GridLayout layoutAt(int width) const;
  // Whether a change of places now would regroup with motion: only where
  // the places it leaves have been seen.
  bool mayMove() const;
  // Lays the items out for the width now, `previous` being the items shown
  // until now; `regroup` lets a change of places move as above.
  void lay(bool regroup, const std::vector<QWidget*>& previous);
  // A regroup from where the items stand now to their places.
  void setOff();
  // Puts every item where it stands at the spring's progress now.
  void stepped();
  // Ends a regroup: every item in its place, stacked as before.
  void rest();
  // The grid's height at `width` with the items where they are now.
  int shownHeight(int width) const;

  Measures measures_;
  std::vector<QWidget*> items_;
  GridLayout laid_;  // the items' places at the width now
  std::unique_ptr<Regroup> regroup_;
  AnimatedValue progress_;  // along the way, 0 → 1
  int heightShown_ = -1;    // the height the last step asked for
  bool seen_ = false;       // painted since it was last shown
};

}  // namespace sorvel::design
