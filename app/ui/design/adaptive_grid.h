#pragma once
// Items in adaptive columns: as many columns of at least `least` px as fit,
// `spacing` apart and sharing the width to the pixel (each edge rounded
// where it falls, the last column ending at the grid's edge); rows
// `spacing` apart, each as tall as its tallest item and at least
// `leastRowHeight`; `bottom` px below the last row. Its height follows its
// width. The tools page's cards and game mode's applications stand in one.
//
// How it regroups. When the items change places (the number of columns
// changes with the width, or the items or their order change), an item
// that keeps its place and shows whole stays as it is. Every other one
// fades out of its old place with `Motion::phaseExit`, and once all have
// gone, fades into its new place on `Motion::rearrange`: no item is ever
// drawn over another. Old places the grid has since narrowed past are
// drawn scaled down about its top left corner, so nothing is cut at its
// edge. The grid's height moves on `Motion::rearrange` too, so that what
// lies under it follows smoothly: when it grows, while the items fade out
// (they fade in once the grid holds them); when it shrinks, while they fade
// in. Under reduced motion, and where the old places were not seen (the
// grid hidden, or not painted since it was shown), the items take their
// new places at once; a resize that keeps the number of columns lays them
// out at once, also part way through a regroup.
//
// The items stay where the layout puts them all along (for the keyboard,
// the pointer and assistive technology); only their drawing waits. While it
// regroups the grid draws through an effect of its own, removed once it
// rests: a grid that has another effect takes its new places at once.
//
// Main thread only.
#include <QPixmap>
#include <QRect>
#include <QWidget>
#include <set>
#include <vector>

#include "ui/design/motion.h"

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

  // What the grid draws now, in its coordinates: each item in its place as
  // strongly as it is drawn there (none while it waits to fade in), and
  // the pictures of the items fading out of their old places.
  struct Drawn {
    QRectF rect;
    double opacity = 1;
    const QWidget* item = nullptr;  // the item drawn, or the one whose old place this was
    bool leaving = false;           // a picture of an old place
  };
  std::vector<Drawn> drawn() const;
  // How strongly `item` is drawn in its place now (0 to 1).
  double strength(const QWidget* item) const;
  bool regrouping() const { return step_ != Step::rest; }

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
  enum class Step { rest, out, in };
  struct Layout {
    std::vector<QRect> places;  // one per item, in order
    int height = 0;
  };
  struct Ghost {
    QPixmap picture;
    QRect place;        // the old place, as it stood
    double from = 1;    // its strength when it began to fade
    const QWidget* item = nullptr;
  };

  Layout layoutAt(int width) const;
  int itemHeight(const QWidget* item, int width) const;
  // Whether a change of places now would regroup with motion: only where
  // the places it leaves have been seen.
  bool mayMove() const;
  // Puts the items in their places for the width now, `previous` being the
  // items shown until now; `regroup` lets the change of places fade as
  // above, else it happens at once. `shown`: the height the grid showed
  // before the change.
  void lay(bool regroup, int shown, const std::vector<QWidget*>& previous);
  void place(const Layout& layout, const std::vector<QWidget*>& previous);
  void rest();
  // The ghosts' scale now: old places wider than the grid are drawn smaller.
  double ghostScale() const;
  QRectF ghostRect(const Ghost& ghost) const;
  int ghostsBottom() const;
  int shownHeight(int width) const;
  void stepped();
  void maybeFadeIn();

  Measures measures_;
  std::vector<QWidget*> items_;
  int laidColumns_ = 0;  // the columns the items were placed in
  Step step_ = Step::rest;
  std::vector<Ghost> ghosts_;
  std::set<const QWidget*> entering_;  // items that fade into their places
  int fromHeight_ = 0;                 // the height shown when the regroup began
  int shownBefore_ = -1;               // the height the last step showed
  bool growing_ = false;
  AnimatedValue out_;     // 1 → 0: the ghosts' fade
  AnimatedValue in_;      // 0 → 1: the entering items' fade
  AnimatedValue height_;  // 0 → 1: from `fromHeight_` to the height the items need
  Effect* effect_ = nullptr;
  bool laying_ = false;
  bool seen_ = false;  // painted since it was last shown
};

}  // namespace sorvel::design
