#pragma once
// A grid that regroups, read frame by frame as a window shows it: where
// each item stands, how the items stack, and how much of the grid's text
// (its bright ink: each channel `inkLevel` or more, the white text over the
// dark canvases) the window shows of it. And what a regroup owes the eye:
// each item goes from its old place (narrowed with the grid where the grid
// narrowed past it) to its new one, its size its own on the way, never
// beyond either end; an item that keeps its place stays still.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ui/design/adaptive_grid.h"
#include "ui/design/tests/frames.h"

namespace sorvel::design::testing {

struct GridFrame {
  std::map<const QWidget*, QRect> places;  // each item shown, in the grid
  std::vector<const QWidget*> stacking;     // the items shown, lowest first
  int ink = 0;                              // the grid's bright pixels the window shows
  int width = 0;                            // the grid's
};

// The part of `window` where it shows `grid`: within the views it scrolls in.
inline QRect shownPartOf(const QWidget& window, const QWidget& grid, const QSize& picture) {
  QRect shown(grid.mapTo(&window, QPoint()), grid.size());
  for (const QWidget* w = grid.parentWidget(); w && w != &window; w = w->parentWidget())
    shown &= QRect(w->mapTo(&window, QPoint()), w->size());
  return shown & QRect(QPoint(), picture);
}

// `grid` as `picture` (of `window`, taken now) shows it.
inline GridFrame gridFrame(const QImage& picture, const QWidget& window, const AdaptiveGrid& grid,
                           int inkLevel = 190) {
  GridFrame frame;
  frame.width = grid.width();
  for (const QObject* child : grid.children()) {
    const auto* item = qobject_cast<const QWidget*>(child);
    if (!item || !item->isVisibleTo(&grid) ||
        std::find(grid.items().begin(), grid.items().end(), item) == grid.items().end())
      continue;
    frame.places[item] = item->geometry();
    frame.stacking.push_back(item);
  }
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
  const QRect shown = shownPartOf(window, grid, rgb.size());
  for (int y = shown.top(); y <= shown.bottom(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = shown.left(); x <= shown.right(); ++x)
      frame.ink += qRed(line[x]) >= inkLevel && qGreen(line[x]) >= inkLevel && qBlue(line[x]) >= inkLevel;
  }
  return frame;
}

// Frame by frame after `change`, until the grid rests: `picture()` takes
// each frame's picture of `window`; `beforeFrame(n)`, when given, runs
// before frame n is taken. The first frame is the one the change shows.
inline std::vector<GridFrame> regroupFrames(QWidget& window, const AdaptiveGrid& grid,
                                            const std::function<QImage()>& picture,
                                            const std::function<void()>& change,
                                            const std::function<void(int)>& beforeFrame = {}) {
  std::vector<GridFrame> frames;
  change();
  for (int frame = 0; frame < 200; ++frame) {
    if (beforeFrame) beforeFrame(frame);
    letPaint();
    frames.push_back(gridFrame(picture(), window, grid));
    if (!grid.regrouping() && frame > 0) break;
    advance(frameSeconds);
  }
  return frames;
}

// `place` narrowed as the grid narrows the places its items set off from
// when it is `width` wide and its items' places now reach `reach`.
inline QRect narrowedPlace(const QRect& place, double extent, int width, int reach) {
  const double room = std::max(width, reach);
  const double k = extent > room ? room / extent : 1.0;
  const int left = static_cast<int>(std::lround(place.x() * k));
  return {left, place.y(), static_cast<int>(std::lround((place.x() + place.width()) * k)) - left, place.height()};
}

inline double extentOf(const std::map<const QWidget*, QRect>& places) {
  double out = 0;
  for (const auto& [item, place] : places) out = std::max<double>(out, place.x() + place.width());
  return out;
}

// Whether `a` lies between `from` and `to` (within a pixel: places on the
// way are rounded to whole pixels), edge by edge.
inline bool isBetween(const QRect& a, const QRect& from, const QRect& to) {
  const auto within = [](int v, int p, int q) { return v >= std::min(p, q) - 1 && v <= std::max(p, q) + 1; };
  return within(a.left(), from.left(), to.left()) && within(a.top(), from.top(), to.top()) &&
         within(a.x() + a.width(), from.x() + from.width(), to.x() + to.width()) &&
         within(a.y() + a.height(), from.y() + from.height(), to.y() + to.height()) &&
         within(a.width(), from.width(), to.width()) && within(a.height(), from.height(), to.height());
}

// Each item of each frame between its place `before` (narrowed with the
// grid of that frame) and its place `after`, the first frame at its old
// place, the last at its new; an item whose place does not change still in
// every frame.
inline void expectGlides(const std::vector<GridFrame>& frames, const std::map<const QWidget*, QRect>& before,
                         const std::map<const QWidget*, QRect>& after, const std::string& what) {
  ASSERT_FALSE(frames.empty());
  const double extent = extentOf(before);
  const int reach = static_cast<int>(extentOf(after));
  for (std::size_t n = 0; n < frames.size(); ++n) {
    const GridFrame& frame = frames[n];
    EXPECT_EQ(frame.places.size(), after.size()) << what << ", frame " << n << ": an item not shown";
    for (const auto& [item, at] : frame.places) {
      if (!before.count(item) || !after.count(item)) continue;
      const QRect to = after.at(item), from = narrowedPlace(before.at(item), extent, frame.width, reach);
      const std::string where = what + ", frame " + std::to_string(n) + ": " + item->objectName().toStdString();
      if (before.at(item) == to) {
        EXPECT_EQ(at, to) << where << " keeps its place, yet moved";
        continue;
      }
      const auto text = [](const QRect& r) {
        return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "×" +
               std::to_string(r.height());
      };
      EXPECT_TRUE(isBetween(at, from, to))
          << where << " at " << text(at) << ", on its way from " << text(from) << " to " << text(to);
      if (n == 0) {
        EXPECT_TRUE(isBetween(at, from, from)) << where << " does not set off from its old place";
      }
    }
  }
  EXPECT_EQ(frames.back().places, after) << what << ": not at rest in the new places";
}

// The least share of `rest` ink a frame showed.
inline double leastInkShare(const std::vector<GridFrame>& frames, int rest) {
  int least = rest;
  for (const GridFrame& frame : frames) least = std::min(least, frame.ink);
  return rest > 0 ? static_cast<double>(least) / rest : 0.0;
}

}  // namespace sorvel::design::testing
