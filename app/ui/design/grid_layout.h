#pragma once
// Adaptive columns, as numbers: where items go in a grid of as many columns
// of at least `least` px as fit its width, `spacing` apart and sharing the
// width to the pixel (each edge rounded where it falls, the last column
// ending at the grid's edge); rows `spacing` apart, each as tall as its
// tallest item and at least `leastRowHeight`; `bottom` px below the last
// row. A grid narrower than one column keeps one column of `least` px.
//
// Nothing here knows widgets: the grid that shows items asks it where they
// go (adaptive_grid.h), and a regroup moves them between two such layouts.
#include <QRect>
#include <functional>
#include <vector>

namespace sorvel::design {

struct GridMeasures {
  int least = 0;    // the least width of a column
  int spacing = 0;  // between columns, and between rows
  int leastRowHeight = 0;
  int bottom = 0;  // below the last row
};

struct GridLayout {
  int columns = 1;
  std::vector<QRect> places;  // one per item, in order, row by row
  int height = 0;             // the rows and the room below them
};

// The number of columns at `width`: at least one.
int gridColumns(int width, const GridMeasures& measures);

// `count` items laid out at `width`; `heightOf(i, columnWidth)` is the
// height item i takes at that width.
GridLayout layOutGrid(const GridMeasures& measures, int width, int count,
                      const std::function<int(int item, int columnWidth)>& heightOf);

}  // namespace sorvel::design
