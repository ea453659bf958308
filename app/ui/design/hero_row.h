#pragma once
// The row of a page that stands beside its hero: the art in a slot 420 px
// wide, centred in it and in the row's height, and 48 px to its right a
// column as wide as the room left, up to its maximum, at the row's leading
// edge.
//
// At the window's default size and larger the slot is always 420 wide
// (give_way.h). Below it the slot may narrow by as much as the window has
// narrowed, down to `leastSlot` at the window's minimum width, and only as
// far as the column claims; the art shrinks with it, keeping its share of
// the slot. The slot never narrows faster than the window, so neither the
// art nor the column beside it moves by more than the window's own step of
// a resize: the column may keep the width it has at the default size.
// The column claims the least it needs (its minimum size), and the width
// at which each of its one-line texts that must stay whole
// (`LineText::keepWhole`) shows whole, up to all the room the slot may
// give: the art gives way before any such line is cut. A line cut at its
// end that all that room cannot show whole takes all of it, showing as
// much as it can, cut only beside art at its least; one cut in its middle
// (a path, whose two ends show anyway) takes room only to show whole, and
// a path longer than all that room costs the art nothing.
// A text's width is carried out to the column through the layouts between
// them, each of its neighbours at its size hint.
#include <QLayout>
#include <QWidget>
#include <QWidgetItem>
#include <vector>

#include "ui/design/window_size.h"

namespace sorvel::design {

class HeroArt;

class HeroRow : public QLayout {
  Q_OBJECT
 public:
  // Lays out `art` and `column`, children of `parent`. The art's size when
  // it has the whole slot is its size now. The column is at most
  // `columnMax` wide (its box, without the room it keeps for a glow, see
  // bleed.h); `columnAlignment` places it in the row's height (none fills
  // it).
  HeroRow(QWidget* parent, HeroArt* art, QWidget* column, int columnMax = QWIDGETSIZE_MAX,
          Qt::Alignment columnAlignment = {});
  ~HeroRow() override;

  static constexpr int slot = 420;
  static constexpr int gap = 48;
  // As much narrower than the whole slot as the least window is narrower
  // than the default one.
  static constexpr int leastSlot = slot - (defaultWindowSize.width() - minimumWindowSize.width());

  // Where a row in `rect` puts its parts, beside `column` (at most
  // `columnMax` wide, placed in the row's height by `columnAlignment`): the
  // slot, the size of art that is `fullArtSize` in the whole slot, and the
  // column's box (without its glow's room).
  struct Placement {
    QRect slot;
    double artSize = 0;
    QRect column;
  };
  static Placement place(const QRect& rect, QWidget& column, double fullArtSize, int columnMax,
                         Qt::Alignment columnAlignment);
  // The narrowest the slot may be beside `column` in its window now.
  static int narrowestSlot(const QWidget& column);
  // What `column` claims in a row `width` wide (see above), without its
  // glow's room.
  static int columnClaim(QWidget& column, int width, int columnMax);

  // The most the column may be wide, without its glow's room.
  int columnMax() const { return columnMax_; }
  // How much more room the art can still give the column as the row is laid
  // out now: how much narrower the slot may yet be, as far as the column
  // may still widen.
  int roomToGive() const;

  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;
  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;

 private:
  HeroArt* art_;
  QWidget* column_;
  double fullSize_;
  // The art's item, then the column's, while their widgets live.
  std::vector<QWidgetItem*> items_;
  int columnMax_;
  Qt::Alignment columnAlignment_;
};

}  // namespace sorvel::design
