#pragma once
// The ways the items of a grid take from one arrangement to another (other
// columns, another order), such that at every moment of the way each item
// is whole, apart from every other and within the room the two
// arrangements take. A way is one progress from 0 to 1 shared by every
// item, in four steps (rows first; `columnsFirst` swaps the two axes):
//
// 1. Making way: an item whose way down or up its column would meet
//    another's narrows inside its old place to a strip of that column (as
//    many strips as the column needs so that, within one, the items keep
//    their order down the column).
// 2. Rows: each item goes straight up or down, in its strip or its whole
//    column, to its new row; where that row takes items that would pass one
//    another on their way along it, each flattens as it goes into a lane of
//    the row (as many lanes as it needs so that, within one, the items keep
//    their order along the row).
// 3. Columns: each goes straight sideways, in its lane or its whole row, to
//    its new column, taking its new width.
// 4. Settling: each grows from its lane to its whole new place.
//
// Within a strip the items keep their order down the column and within a
// lane their order along the row, while different columns, strips, rows
// and lanes never share a pixel: no item meets another at any progress.
// An item that keeps its place stays still and whole where nothing passes
// it (in a lane only if its row is given at other widths on the way and
// something would then meet it). Of the two ways round, the one that leaves the items largest is
// taken (rows first when both do).
//
// The places may be given at other widths along the way (a window resized
// while the items move): the strips and lanes follow their columns and
// rows.
#include <QRectF>
#include <array>
#include <vector>

namespace sorvel::design {

// Where an item stands in an arrangement of rows and columns.
struct GridSpot {
  int row = 0;
  int column = 0;
};

class RegroupPaths {
 public:
  RegroupPaths() = default;
  // Item i goes from `from[i]` to `to[i]`, no two items at one spot of an
  // arrangement; `fromPlaces` and `toPlaces` are their places now (those
  // of a row equally tall, those of a column equally wide), by which the
  // way round is chosen. `gap` keeps strips and lanes apart.
  RegroupPaths(const std::vector<GridSpot>& from, const std::vector<GridSpot>& to,
               const std::vector<QRectF>& fromPlaces, const std::vector<QRectF>& toPlaces, double gap);

  // Where each item stands at `progress` (clamped to 0…1), its places being
  // `fromPlaces` and `toPlaces` now.
  std::vector<QRectF> at(double progress, const std::vector<QRectF>& fromPlaces,
                         const std::vector<QRectF>& toPlaces) const;
  // The least share of its width or height any item is given along the way,
  // with these places.
  double least(const std::vector<QRectF>& fromPlaces, const std::vector<QRectF>& toPlaces) const;

  // The progress at which the third step (sideways, when rows go first)
  // begins, about the middle of the way.
  double middle() const { return ends_[2]; }

 private:
  // An item's strip of its old column and lane of its new row (or, columns
  // first, its lane of its old row and strip of its new column).
  struct Way {
    int strip = 0;
    int strips = 1;
    int lane = 0;
    int lanes = 1;
    bool whole = false;  // it keeps its spot, and nothing passes it: no strip or lane
    bool shrinks() const { return !whole && (strips > 1 || lanes > 1); }
  };
  // The items' ways, rows first, for spots given rows first.
  static std::vector<Way> ways(const std::vector<GridSpot>& from, const std::vector<GridSpot>& to);
  // Item `i`'s places at the ends of the four steps, rows first (`whole`:
  // without its strip and lane).
  std::vector<QRectF> stops(std::size_t i, const QRectF& from, const QRectF& to, bool whole) const;

  std::vector<Way> ways_;
  bool columnsFirst_ = false;
  double gap_ = 0;
  // The progress at which each step begins, and 1: a step with nothing to
  // do (no strip, or no lane, on the whole way) takes none of it.
  std::array<double, 5> ends_{0, 0, 0.5, 1, 1};
};

}  // namespace sorvel::design
