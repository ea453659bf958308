#include "ui/design/regroup_paths.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace sorvel::design {

namespace {

QRectF transposed(const QRectF& r) { return {r.y(), r.x(), r.height(), r.width()}; }

std::vector<QRectF> transposed(const std::vector<QRectF>& rects) {
  std::vector<QRectF> out;
  out.reserve(rects.size());
  for (const QRectF& r : rects) out.push_back(transposed(r));
  return out;
}

std::vector<GridSpot> transposed(const std::vector<GridSpot>& spots) {
  std::vector<GridSpot> out;
  out.reserve(spots.size());
  for (const GridSpot& s : spots) out.push_back({s.column, s.row});
  return out;
}

// Part `k` of `count` equal parts of [start, start + length), `gap` apart
// (less where the parts would have no room).
std::pair<double, double> part(double start, double length, int k, int count, double gap) {
  if (count <= 1) return {start, length};
  const double apart = std::min(gap, length / (2.0 * (count - 1)));
  const double each = (length - apart * (count - 1)) / count;
  return {start + k * (each + apart), each};
}

QRectF between(const QRectF& a, const QRectF& b, double t) {
  return {a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t, a.width() + (b.width() - a.width()) * t,
          a.height() + (b.height() - a.height()) * t};
}

}  // namespace

std::vector<RegroupPaths::Way> RegroupPaths::ways(const std::vector<GridSpot>& from, const std::vector<GridSpot>& to) {
  const std::size_t n = from.size();
  std::vector<Way> out(n);

  // Strips: down each old column, piles in which the new rows never go
  // back up, each item onto the pile whose last row is the latest one it
  // does not precede (the fewest piles).
  std::map<int, std::vector<std::size_t>> columns;
  for (std::size_t i = 0; i < n; ++i) columns[from[i].column].push_back(i);
  for (auto& [column, items] : columns) {
    std::sort(items.begin(), items.end(), [&](std::size_t a, std::size_t b) { return from[a].row < from[b].row; });
    std::vector<int> lastRow;
    for (std::size_t i : items) {
      int best = -1;
      for (int k = 0; k < static_cast<int>(lastRow.size()); ++k)
        if (lastRow[k] <= to[i].row && (best < 0 || lastRow[k] > lastRow[best])) best = k;
      if (best < 0) {
        best = static_cast<int>(lastRow.size());
        lastRow.push_back(to[i].row);
      }
      lastRow[best] = to[i].row;
      out[i].strip = best;
    }
    for (std::size_t i : items) out[i].strips = static_cast<int>(lastRow.size());
  }

  // Lanes: along each new row, lanes in which the items keep the order
  // they had across the columns (and strips) they come from.
  const auto key = [&](std::size_t i) { return std::pair(from[i].column, out[i].strip); };
  std::map<int, std::vector<std::size_t>> rows;
  for (std::size_t i = 0; i < n; ++i) rows[to[i].row].push_back(i);
  for (auto& [row, items] : rows) {
    std::sort(items.begin(), items.end(), [&](std::size_t a, std::size_t b) { return to[a].column < to[b].column; });
    std::vector<std::pair<int, int>> lastKey;
    std::vector<int> lane(n, -1);
    for (std::size_t i : items) {
      int best = -1;
      for (int k = 0; k < static_cast<int>(lastKey.size()); ++k)
        if (lastKey[k] < key(i) && (best < 0 || lastKey[k] > lastKey[best])) best = k;
      if (best < 0) {
        best = static_cast<int>(lastKey.size());
        lastKey.push_back(key(i));
      }
      lastKey[best] = key(i);
      lane[i] = best;
    }
    // Two items of one strip coming into this row go in lanes one above the
    // other as they stood: the lanes are put in an order that keeps that.
    const int count = static_cast<int>(lastKey.size());
    std::vector<std::vector<int>> below(count);
    std::vector<int> above(count, 0);
    for (std::size_t a : items)
      for (std::size_t b : items)
        if (a != b && key(a) == key(b) && from[a].row < from[b].row) {
          below[lane[a]].push_back(lane[b]);
          ++above[lane[b]];
        }
    std::vector<int> order;
    std::vector<bool> done(count, false);
    while (static_cast<int>(order.size()) < count) {
      int next = -1;
      for (int k = 0; k < count && next < 0; ++k)
        if (!done[k] && above[k] == 0) next = k;
      if (next < 0) break;  // no order keeps them all
      done[next] = true;
      order.push_back(next);
      for (int k : below[next]) --above[k];
    }
    if (static_cast<int>(order.size()) == count) {
      std::vector<int> position(count);
      for (int p = 0; p < count; ++p) position[order[p]] = p;
      for (std::size_t i : items) {
        out[i].lane = position[lane[i]];
        out[i].lanes = count;
      }
    } else {
      // A lane of its own for each, one above the other as they stood.
      std::vector<std::size_t> stood = items;
      std::sort(stood.begin(), stood.end(), [&](std::size_t a, std::size_t b) {
        return std::tuple(from[a].row, key(a)) < std::tuple(from[b].row, key(b));
      });
      for (std::size_t p = 0; p < stood.size(); ++p) {
        out[stood[p]].lane = static_cast<int>(p);
        out[stood[p]].lanes = static_cast<int>(stood.size());
      }
    }
  }

  // An item that keeps its spot stays whole where nothing of its row goes
  // through its column, nor anything of its column past it.
  for (std::size_t i = 0; i < n; ++i) {
    if (from[i].row != to[i].row || from[i].column != to[i].column || out[i].strips > 1) continue;
    bool crossed = false;
    for (std::size_t j = 0; j < n && !crossed; ++j)
      crossed = j != i && to[j].row == to[i].row &&
                std::min(from[j].column, to[j].column) <= to[i].column &&
                std::max(from[j].column, to[j].column) >= to[i].column;
    out[i].whole = !crossed;
  }
  return out;
}

RegroupPaths::RegroupPaths(const std::vector<GridSpot>& from, const std::vector<GridSpot>& to,
                           const std::vector<QRectF>& fromPlaces, const std::vector<QRectF>& toPlaces, double gap)
    : gap_(gap) {
  const std::vector<Way> rowsFirst = ways(from, to);
  const std::vector<Way> columnsFirst = ways(transposed(from), transposed(to));
  const auto shrunk = [](const std::vector<Way>& ways) {
    return std::count_if(ways.begin(), ways.end(), [](const Way& w) { return w.shrinks(); });
  };
  ways_ = rowsFirst;
  columnsFirst_ = false;
  const double leastRows = least(fromPlaces, toPlaces);
  ways_ = columnsFirst;
  columnsFirst_ = true;
  const double leastColumns = least(fromPlaces, toPlaces);
  if (leastColumns < leastRows || (leastColumns == leastRows && shrunk(columnsFirst) >= shrunk(rowsFirst))) {
    ways_ = rowsFirst;
    columnsFirst_ = false;
  }
  // Making way and settling take a fifth of the way each where any item
  // needs them; going along rows and columns share the rest.
  const bool strips = std::any_of(ways_.begin(), ways_.end(), [](const Way& w) { return !w.whole && w.strips > 1; });
  const bool lanes = std::any_of(ways_.begin(), ways_.end(), [](const Way& w) { return !w.whole && w.lanes > 1; });
  const double first = strips ? 0.2 : 0.0, last = lanes ? 0.2 : 0.0;
  ends_ = {0, first, first + (1 - first - last) / 2, 1 - last, 1};
}

std::vector<QRectF> RegroupPaths::stops(std::size_t i, const QRectF& from, const QRectF& to, bool whole) const {
  const Way& way = ways_[i];
  const auto [x, width] =
      whole ? std::pair(from.x(), from.width()) : part(from.x(), from.width(), way.strip, way.strips, gap_);
  const auto [y, height] =
      whole ? std::pair(to.y(), to.height()) : part(to.y(), to.height(), way.lane, way.lanes, gap_);
  return {from, QRectF(x, from.y(), width, from.height()), QRectF(x, y, width, height),
          QRectF(to.x(), y, to.width(), height), to};
}

std::vector<QRectF> RegroupPaths::at(double progress, const std::vector<QRectF>& fromPlaces,
                                     const std::vector<QRectF>& toPlaces) const {
  const double s = std::clamp(progress, 0.0, 1.0);
  const std::vector<QRectF> from = columnsFirst_ ? transposed(fromPlaces) : fromPlaces;
  const std::vector<QRectF> to = columnsFirst_ ? transposed(toPlaces) : toPlaces;
  const auto place = [&](std::size_t i, bool whole) {
    const std::vector<QRectF> stop = stops(i, from[i], to[i], whole);
    int step = 0;
    while (step < 3 && s > ends_[step + 1]) ++step;
    const double length = ends_[step + 1] - ends_[step];
    const double t = length > 0 ? (s - ends_[step]) / length : 1.0;
    return between(stop[step], stop[step + 1], std::clamp(t, 0.0, 1.0));
  };
  const std::size_t n = std::min({ways_.size(), from.size(), to.size()});
  std::vector<QRectF> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back(place(i, ways_[i].whole));
  // Places given at other widths than those the ways were chosen at (a
  // window resized on the way) may bring another item over one kept whole:
  // that one then goes in its lane, where nothing meets it.
  const auto meet = [](const QRectF& a, const QRectF& b) {
    const QRectF both = a.intersected(b);
    return both.width() > 1e-9 && both.height() > 1e-9;
  };
  for (std::size_t i = 0; i < n; ++i) {
    if (!ways_[i].whole) continue;
    for (std::size_t j = 0; j < n; ++j)
      if (j != i && meet(out[i], out[j])) {
        out[i] = place(i, false);
        break;
      }
  }
  if (columnsFirst_)
    for (QRectF& r : out) r = transposed(r);
  return out;
}

double RegroupPaths::least(const std::vector<QRectF>& fromPlaces, const std::vector<QRectF>& toPlaces) const {
  const std::vector<QRectF> from = columnsFirst_ ? transposed(fromPlaces) : fromPlaces;
  const std::vector<QRectF> to = columnsFirst_ ? transposed(toPlaces) : toPlaces;
  double least = 1;
  for (std::size_t i = 0; i < ways_.size() && i < from.size() && i < to.size(); ++i) {
    const QRectF narrowest = stops(i, from[i], to[i], ways_[i].whole)[2];
    if (from[i].width() > 0) least = std::min(least, narrowest.width() / from[i].width());
    if (to[i].height() > 0) least = std::min(least, narrowest.height() / to[i].height());
  }
  return least;
}

}  // namespace sorvel::design
