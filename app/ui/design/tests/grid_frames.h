#pragma once
// A grid that regroups, read picture by picture: what it says it draws
// (`AdaptiveGrid::drawn`) must be whole and apart, nothing drawn over
// anything else and nothing reaching past the grid's edge, and the
// picture must agree with it: no text of the grid's (its bright ink) where
// it draws nothing.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QImage>
#include <QWidget>
#include <string>
#include <vector>

#include "ui/design/adaptive_grid.h"

namespace sorvel::design::testing {

// What a regroup showed over its pictures.
struct RegroupSeen {
  int pictures = 0;
  int withLeaving = 0;   // pictures that showed an old place on its way out
  int withEntering = 0;  // pictures that showed an item part way into its place
};

// Checks one picture of `window` (taken now) showing `grid`; `when` names
// it in failures. Text counts as bright ink: each channel `inkLevel` or
// more (white text over the dark canvases).
inline void checkRegroupPicture(const QImage& picture, QWidget& window, const AdaptiveGrid& grid, RegroupSeen& seen,
                                const std::string& when, int inkLevel = 190) {
  ++seen.pictures;
  const std::vector<AdaptiveGrid::Drawn> drawn = grid.drawn();
  const QRectF bounds(0, 0, grid.width(), grid.height());
  bool leaving = false, entering = false;
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    const AdaptiveGrid::Drawn& a = drawn[i];
    leaving |= a.leaving;
    entering |= !a.leaving && a.opacity < 1;
    EXPECT_TRUE(bounds.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(a.rect))
        << when << ": drawn at " << a.rect.x() << "," << a.rect.y() << " " << a.rect.width() << "×"
        << a.rect.height() << ", cut by the grid of " << grid.width() << "×" << grid.height();
    for (std::size_t j = i + 1; j < drawn.size(); ++j) {
      const QRectF overlap = a.rect.intersected(drawn[j].rect);
      EXPECT_TRUE(overlap.isEmpty()) << when << ": two drawn over each other at " << overlap.x() << ","
                                     << overlap.y() << " " << overlap.width() << "×" << overlap.height()
                                     << (a.leaving || drawn[j].leaving ? " (one on its way out)" : "");
    }
  }
  seen.withLeaving += leaving;
  seen.withEntering += entering;

  // The grid as the window shows it: within the views it scrolls in.
  const QPoint origin = grid.mapTo(&window, QPoint());
  QRect shown(origin, grid.size());
  for (const QWidget* w = grid.parentWidget(); w && w != &window; w = w->parentWidget())
    shown &= QRect(w->mapTo(&window, QPoint()), w->size());
  shown &= QRect(QPoint(), picture.size());
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
  int stray = 0;
  QPoint first;
  // Whatever it draws nearly whole shows its text.
  std::vector<int> inkIn(drawn.size(), 0);
  for (int y = shown.top(); y <= shown.bottom(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = shown.left(); x <= shown.right(); ++x) {
      const QRgb p = line[x];
      if (qRed(p) < inkLevel || qGreen(p) < inkLevel || qBlue(p) < inkLevel) continue;
      const QPointF at = QPointF(x - origin.x() + 0.5, y - origin.y() + 0.5);
      bool inside = false;
      for (std::size_t i = 0; i < drawn.size(); ++i)
        if (drawn[i].rect.adjusted(-1, -1, 1, 1).contains(at)) {
          inside = true;
          ++inkIn[i];
        }
      if (!inside && stray++ == 0) first = QPoint(x, y);
    }
  }
  EXPECT_EQ(stray, 0) << when << ": text drawn where the grid draws nothing, first at " << first.x() << ","
                      << first.y();
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    const QRectF r = drawn[i].rect.translated(origin);
    if (drawn[i].opacity < 0.9 || !QRectF(shown).contains(r)) continue;
    EXPECT_GT(inkIn[i], 0) << when << ": nothing drawn at " << r.x() << "," << r.y() << " " << r.width() << "×"
                           << r.height() << (drawn[i].leaving ? ", an old place on its way out" : "");
  }
}

}  // namespace sorvel::design::testing
