#pragma once
// The row of a page that stands beside its hero: the art in a slot 420 px
// wide, centred in it and in the row's height, and 48 px to its right a
// column as wide as the room left, up to its maximum, at the row's leading
// edge.
//
// When the room runs short the column gives way first, down to what it
// claims; only then does the slot narrow, down to `leastSlot`, and the art
// shrinks with it, keeping its share of the slot. A column claims the least
// it needs (its minimum size), or, for a column of one-line rows, all its
// rows say (its size hint): the art then gives way before any row is cut
// short, and a row is shortened only once the art is at its least. A
// window at its minimum size so keeps every column whole.
//
// A column whose one-line texts stand among words that wrap, or that are
// cut in their middle on purpose (a path), claims instead the width at
// which each of its one-line texts shows whole, counting only the texts
// the art could make whole by giving way down to its least: the art gives
// way for every line it can make whole, and for none it cannot (a path
// longer than all that room stays cut in its middle, and the art keeps its
// size). It reads those widths from its layouts, each text at its size
// hint beside its neighbours at theirs, every time the row is laid out.
#include <QLayout>
#include <QWidgetItem>
#include <vector>

namespace sorvel::design {

class HeroArt;

class HeroRow : public QLayout {
  Q_OBJECT
 public:
  // What the column claims beside the art: its minimum size, its size hint
  // (up to `columnMax`), or the widths its one-line texts need, as above.
  enum class Claim { least, whole, lines };
  // Lays out `art` and `column`, children of `parent`. The art's size when
  // it has the whole slot is its size now. The column is at most
  // `columnMax` wide (its box, without the room it keeps for a glow, see
  // bleed.h); `columnAlignment` places it in the row's height (none fills
  // it).
  HeroRow(QWidget* parent, HeroArt* art, QWidget* column, int columnMax = QWIDGETSIZE_MAX,
          Qt::Alignment columnAlignment = {}, Claim claim = Claim::least);
  ~HeroRow() override;

  static constexpr int slot = 420;
  static constexpr int gap = 48;
  static constexpr int leastSlot = 220;
  // The slot's width in a row `width` wide whose column claims `columnClaim`.
  static int slotWidth(int width, int columnClaim);
  // The most the column may be wide, without its glow's room.
  int columnMax() const { return columnMax_; }
  // The column's claim in a row `width` wide (see above), without its
  // glow's room.
  int columnClaim(int width) const;
  // The widths of the column's box at which each of its one-line texts
  // shows whole, from the narrowest (texts in a part that is placed by
  // hand are not read, unless the part spans its holder's width).
  std::vector<int> lineWidths() const;

  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;
  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;

 private:
  int columnLeast() const;

  HeroArt* art_;
  QWidget* column_;
  double fullSize_;
  // The art's item, then the column's, while their widgets live.
  std::vector<QWidgetItem*> items_;
  int columnMax_;
  Qt::Alignment columnAlignment_;
  Claim claim_;
};

}  // namespace sorvel::design
