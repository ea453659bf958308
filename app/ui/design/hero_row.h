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
#include <QLayout>
#include <QWidgetItem>
#include <vector>

namespace sorvel::design {

class HeroArt;

class HeroRow : public QLayout {
  Q_OBJECT
 public:
  // What the column claims beside the art: its minimum size, or its size
  // hint (up to `columnMax`), as above.
  enum class Claim { least, whole };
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
  // The column's claim now (see above), without its glow's room.
  int columnClaim() const;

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
