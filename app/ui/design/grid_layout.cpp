#include "ui/design/grid_layout.h"

#include <algorithm>
#include <cmath>

namespace sorvel::design {

int gridColumns(int width, const GridMeasures& measures) {
  return std::max(1, (width + measures.spacing) / std::max(1, measures.least + measures.spacing));
}

GridLayout layOutGrid(const GridMeasures& measures, int width, int count,
                      const std::function<int(int item, int columnWidth)>& heightOf) {
  GridLayout out;
  out.columns = gridColumns(width, measures);
  const int n = out.columns;
  const int spacing = measures.spacing;
  // The columns share the width to the pixel, each edge rounded where it
  // falls: a resize moves no edge by more than it changes the width.
  const double pitch = std::max<double>(measures.least + spacing, static_cast<double>(width + spacing) / n);
  const auto edge = [pitch](int i) { return static_cast<int>(std::lround(i * pitch)); };
  const auto columnWidth = [&](int column) { return std::max(1, edge(column + 1) - spacing - edge(column)); };
  int y = 0;
  for (int first = 0; first < count; first += n) {
    const int last = std::min(count, first + n);
    int rowHeight = measures.leastRowHeight;
    for (int i = first; i < last; ++i) rowHeight = std::max(rowHeight, heightOf(i, columnWidth(i - first)));
    for (int i = first; i < last; ++i) out.places.emplace_back(edge(i - first), y, columnWidth(i - first), rowHeight);
    y += rowHeight + spacing;
  }
  out.height = out.places.empty() ? measures.bottom : out.places.back().bottom() + 1 + measures.bottom;
  return out;
}

}  // namespace sorvel::design
