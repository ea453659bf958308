#pragma once
// Items in adaptive columns: as many columns of at least `least` px as fit,
// `spacing` apart and sharing the width to the pixel (each edge rounded
// where it falls, the last column ending at the grid's edge); rows
// `spacing` apart, each as tall as its tallest item and at least
// `leastRowHeight`; `bottom` px below the last row. Its height follows its
// width. The tools page's cards and game mode's applications stand in one.
//
// How it regroups. When the items change places (the number of columns
// changes with the width, or their order changes), every item goes from its
// old place to its new one on `Motion::rearrange`, drawn whole in every
// frame, none over another and none past the grid's edge: it takes the way
// `RegroupPaths` gives it (items that would pass one another make way,
// narrowing to strips of their columns or lanes of their rows, and grow
// into their new places at the end). An item is drawn as it looked before
// the change for the first half of its way and as it looks now for the
// second, each time as large as its place on the way holds with its shape
// kept, in the middle of that place. Where the grid has narrowed past the
// old places, they are drawn narrowed to its width at once (the items in
// them smaller); nothing jumps taller or shorter. The grid's height moves on
// the same spring from the height it showed to the one the items need, and
// is never less than what it draws, so what lies under it follows.
//
// A change back to the arrangement the items come from (the width back to
// the old columns) sends them back the way they came; any other change
// while they move waits until they arrive, then they go on from there. A
// resize that keeps the number of columns carries the ways along with the
// width, and at rest lays the items out at once. Under reduced motion,
// where the old places were not seen (the grid hidden, or not painted since
// it was shown), and when the items themselves change (not only their
// order), the items take their new places at once.
//
// The items stay where the layout puts them all along (for the keyboard,
// the pointer and assistive technology); only their drawing travels. Tab
// walks them in their order. While it regroups the grid draws through an
// effect of its own, removed once it rests: a grid that has another effect
// takes its new places at once.
//
// Main thread only.
#include <QPixmap>
#include <QRect>
#include <QWidget>
#include <memory>
#include <vector>

#include "ui/design/motion.h"
#include "ui/design/regroup_paths.h"

namespace sorvel::design {

class AdaptiveGrid : public QWidget {
  Q_OBJECT
 public:
  struct Measures {
    int least = 0;    // the least width of a column
    int spacing = 0;  // between columns, and between rows
    int leastRowHeight = 0;
    int bottom = 0;  // below the last row
  };
  explicit AdaptiveGrid(Measures measures, QWidget* parent = nullptr);
  ~AdaptiveGrid() override;

  const Measures& measures() const { return measures_; }
  // Shows `items` in this order (made the grid's children; its other
  // children hide). With `regroup` they regroup as above; without, they
  // take their places at once (and a regroup under way ends).
  void setItems(const std::vector<QWidget*>& items, bool regroup);
  const std::vector<QWidget*>& items() const { return items_; }
  // The number of columns at `width`.
  static int columns(int width, const Measures& measures);
  int columns() const { return columns(width(), measures_); }
  // An item's height may have changed (its texts did): the rows are
  // measured again and the items placed at once.
  void itemsChanged();

  // What the grid draws now, in its coordinates: each item shown, whole, in
  // the rectangle its picture takes (its place, at rest).
  struct Drawn {
    QRectF rect;
    const QWidget* item = nullptr;
  };
  std::vector<Drawn> drawn() const;
  bool regrouping() const { return regroup_ != nullptr; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void childEvent(QChildEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  class Effect;
  friend class Effect;
  struct Layout {
    std::vector<QRect> places;  // one per item, in order
    int height = 0;
  };
  // The items on their way: item i is `from[i]`.
  struct Regroup {
    std::vector<QWidget*> from;
    int fromColumns = 0;
    std::vector<QWidget*> to;
    int toColumns = 0;
    std::vector<QRectF> fromPlaces;  // as they stood when it began
    double fromExtent = 0;           // the right edge of those places
    int fromHeight = 0;              // the height the grid showed then
    std::vector<QPixmap> before;     // the items as they looked then
    RegroupPaths paths;
    double goal = 1;  // 1: on to `to`; 0: back to `from`
  };
  // One item as the grid draws it now.
  struct Piece {
    QWidget* item = nullptr;
    QRectF rect;                      // where its picture stands, whole
    const QPixmap* before = nullptr;  // its look before the change, else its look now
  };

  // `order` in `columns` columns (as many as fit when not given) at `width`.
  Layout layoutOf(const std::vector<QWidget*>& order, int columns, int width) const;
  Layout layoutAt(int width) const { return layoutOf(items_, columns(width, measures_), width); }
  int itemHeight(const QWidget* item, int width) const;
  // Whether a change of places now would regroup with motion: only where
  // the places it leaves have been seen.
  bool mayMove() const;
  // Puts the items in their places for the width now, `previous` being the
  // items shown until now; `regroup` lets the change of places move as
  // above, else it happens at once.
  void lay(bool regroup, const std::vector<QWidget*>& previous);
  void place(const Layout& layout, const std::vector<QWidget*>& previous);
  // Sets the items off from `from` (in `columns`), standing at `places`
  // and looking like `pictures`, towards their places now.
  void begin(const std::vector<QWidget*>& from, int columns, std::vector<QRectF> places,
             std::vector<QPixmap> pictures);
  void heading(double goal);
  // The items have come where they headed: at rest, or on to their places now.
  void arrived();
  void rest();
  // The old places and the new ones at `width`, item i of the regroup's `from` first.
  std::vector<QRectF> fromPlacesAt(int width) const;
  std::vector<QRectF> toPlacesAt(int width) const;
  // The new places in `layout`, the regroup's `to` laid out.
  std::vector<QRectF> toPlacesIn(const Layout& layout) const;
  std::vector<Piece> pieces() const;
  int shownHeight(int width) const;
  void stepped();

  Measures measures_;
  std::vector<QWidget*> items_;
  int laidColumns_ = 0;  // the columns the items were placed in
  std::unique_ptr<Regroup> regroup_;
  AnimatedValue progress_;  // along the ways, 0 → 1 (or back)
  int shownBefore_ = -1;    // the height the last step showed
  Effect* effect_ = nullptr;
  bool laying_ = false;
  bool seen_ = false;  // painted since it was last shown
};

}  // namespace sorvel::design
