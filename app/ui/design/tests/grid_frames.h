#pragma once
// A grid that regroups, read picture by picture: every item it shows is
// drawn (`AdaptiveGrid::drawn`) once, whole, apart from every other and
// within the grid's edges, and the picture agrees with it: no text of the
// grid's (its bright ink) where it draws nothing, and text in every item
// drawn where the window shows it (bright where it is drawn at three
// quarters of its size or more; smaller, its strokes grow faint).
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <map>
#include <string>
#include <vector>

#include "ui/design/adaptive_grid.h"

namespace sorvel::design::testing {

// What a regroup showed over its pictures.
struct RegroupSeen {
  int pictures = 0;
  int moving = 0;   // pictures that showed an item away from its place
  int smaller = 0;  // pictures that showed an item smaller than its place
  // Where each item was drawn in the first picture and in the last.
  std::map<const QWidget*, QRectF> first, last;
  int firstWidth = -1;  // the grid's width in the first picture
  // The least ink (faint or bright pixels) an item showed, and the grid's
  // bright ink in its least inked picture.
  int leastItemInk = -1;
  int leastInk = -1;
};

// Checks one picture of `window` (taken now) showing `grid`; `when` names
// it in failures. Text counts as bright ink: each channel `inkLevel` or
// more (white text over the dark canvases); faint ink, `faintLevel` or more.
inline void checkRegroupPicture(const QImage& picture, QWidget& window, const AdaptiveGrid& grid, RegroupSeen& seen,
                                const std::string& when, int inkLevel = 190, int faintLevel = 110) {
  if (seen.pictures++ == 0) seen.firstWidth = grid.width();
  const std::vector<AdaptiveGrid::Drawn> drawn = grid.drawn();
  int shownItems = 0;
  for (const QWidget* item : grid.items()) shownItems += item->isVisibleTo(&grid);
  EXPECT_EQ(static_cast<int>(drawn.size()), shownItems) << when << ": not every item drawn";
  const QRectF bounds(0, 0, grid.width(), grid.height());
  bool moving = false, smaller = false;
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    const AdaptiveGrid::Drawn& a = drawn[i];
    const QRectF place(a.item->geometry());
    moving |= a.rect.center() != place.center();
    smaller |= a.rect.width() < place.width() - 0.5 && a.rect.height() < place.height() - 0.5;
    EXPECT_TRUE(a.rect.width() >= 1 && a.rect.height() >= 1) << when << ": an item drawn to nothing";
    EXPECT_TRUE(bounds.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(a.rect))
        << when << ": drawn at " << a.rect.x() << "," << a.rect.y() << " " << a.rect.width() << "×"
        << a.rect.height() << ", cut by the grid of " << grid.width() << "×" << grid.height();
    for (std::size_t j = i + 1; j < drawn.size(); ++j) {
      EXPECT_NE(a.item, drawn[j].item) << when << ": an item drawn twice";
      const QRectF overlap = a.rect.intersected(drawn[j].rect);
      EXPECT_TRUE(overlap.width() <= 1e-6 || overlap.height() <= 1e-6)
          << when << ": two drawn over each other at " << overlap.x() << "," << overlap.y() << " " << overlap.width()
          << "×" << overlap.height();
    }
    if (!seen.first.count(a.item)) seen.first[a.item] = a.rect;
    seen.last[a.item] = a.rect;
  }
  seen.moving += moving;
  seen.smaller += smaller;

  // The grid as the window shows it: within the views it scrolls in.
  const QPoint origin = grid.mapTo(&window, QPoint());
  QRect shown(origin, grid.size());
  for (const QWidget* w = grid.parentWidget(); w && w != &window; w = w->parentWidget())
    shown &= QRect(w->mapTo(&window, QPoint()), w->size());
  shown &= QRect(QPoint(), picture.size());
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
  int stray = 0, ink = 0;
  QPoint firstStray;
  std::vector<int> inkIn(drawn.size(), 0), faintIn(drawn.size(), 0);
  const auto atLeast = [](QRgb p, int level) { return qRed(p) >= level && qGreen(p) >= level && qBlue(p) >= level; };
  for (int y = shown.top(); y <= shown.bottom(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = shown.left(); x <= shown.right(); ++x) {
      const QRgb p = line[x];
      if (!atLeast(p, faintLevel)) continue;
      const bool bright = atLeast(p, inkLevel);
      ink += bright;
      const QPointF at = QPointF(x - origin.x() + 0.5, y - origin.y() + 0.5);
      bool inside = false;
      for (std::size_t i = 0; i < drawn.size(); ++i)
        if (drawn[i].rect.adjusted(-1, -1, 1, 1).contains(at)) {
          inside = true;
          ++faintIn[i];
          inkIn[i] += bright;
        }
      if (bright && !inside && stray++ == 0) firstStray = QPoint(x, y);
    }
  }
  EXPECT_EQ(stray, 0) << when << ": text drawn where the grid draws nothing, first at " << firstStray.x() << ","
                      << firstStray.y();
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    const QRectF r = drawn[i].rect.translated(origin);
    if (!QRectF(shown).contains(r)) continue;
    const QSizeF place = drawn[i].item->size();
    const bool large = r.width() >= 0.75 * place.width() && r.height() >= 0.75 * place.height();
    EXPECT_GT(large ? inkIn[i] : faintIn[i], 0)
        << when << ": no text drawn at " << r.x() << "," << r.y() << " " << r.width() << "×" << r.height();
    seen.leastItemInk = seen.leastItemInk < 0 ? faintIn[i] : std::min(seen.leastItemInk, faintIn[i]);
  }
  seen.leastInk = seen.leastInk < 0 ? ink : std::min(seen.leastInk, ink);
}

}  // namespace sorvel::design::testing
