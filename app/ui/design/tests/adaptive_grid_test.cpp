// The design kit's adaptive grid regrouping, frame by frame: every item
// goes straight from its old place to its new one on the spring, whole and
// readable in every frame, the one that travels further drawn over one it
// crosses; what lies under the grid follows the rows without a jump; and
// where nothing should move (reduced motion, a resize within the same
// columns, a grid not seen yet) the items take their places at once.
#include "ui/design/adaptive_grid.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QVBoxLayout>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "ui/design/tests/frames.h"
#include "ui/design/tests/grid_frames.h"
#include "ui/design/tests/widget_grab.h"

namespace sorvel::design {
namespace {

using testing::advance;
using testing::frameSeconds;
using testing::grabAt;
using testing::grabPartWay;
using testing::GridFrame;
using testing::letPaint;

// A card of the grid: a dark surface of a hue of its own, its name in white
// across it.
class GridTile : public QWidget {
 public:
  GridTile(int n, QWidget* parent) : QWidget(parent), fill_(QColor::fromHsv((n * 29) % 360, 200, 90)) {
    setObjectName(QStringLiteral("Elemento %1").arg(n));
  }
  QSize sizeHint() const override { return {150, 60}; }
  QColor fill() const { return fill_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), fill_);
    QFont font = p.font();
    font.setPixelSize(18);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(rect().adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, objectName());
  }

 private:
  QColor fill_;
};

constexpr AdaptiveGrid::Measures gridMeasures{150, 10, 0, 0};  // columns: (width + 10) ÷ 160

// A page: twelve tiles in a grid, a line under it.
struct GridPage {
  QWidget window;
  AdaptiveGrid* grid;
  QWidget* below;
  std::vector<QWidget*> tiles;

  explicit GridPage(int width) {
    QPalette dark = window.palette();
    dark.setColor(QPalette::Window, Palette::night950);
    window.setPalette(dark);
    window.setAutoFillBackground(true);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    grid = new AdaptiveGrid(gridMeasures, &window);
    for (int n = 0; n < 12; ++n) tiles.push_back(new GridTile(n, grid));
    grid->setItems(tiles, false);
    column->addWidget(grid);
    below = new QWidget(&window);
    below->setFixedHeight(20);
    column->addWidget(below);
    column->addStretch(1);
    window.resize(width, 800);
    window.show();
    grabAt(window);  // painted: its places are seen
  }

  std::map<const QWidget*, QRect> places() const {
    std::map<const QWidget*, QRect> out;
    for (const QWidget* tile : tiles) out[tile] = tile->geometry();
    return out;
  }
  // Tile `n` starred: it goes next to tile 0, the one starred before.
  std::vector<QWidget*> starred(int n) const {
    std::vector<QWidget*> order = tiles;
    order.erase(order.begin() + n);
    order.insert(order.begin() + 1, tiles[static_cast<std::size_t>(n)]);
    return order;
  }
  GridFrame frame() { return testing::gridFrame(grabPartWay(window), window, *grid); }
};

// Every item in its place, and nothing left moving.
void expectAtRest(const GridPage& page, const std::vector<QWidget*>& order) {
  EXPECT_FALSE(page.grid->regrouping());
  EXPECT_TRUE(Animator::instance().idle());
  const int columns = AdaptiveGrid::columns(page.grid->width(), gridMeasures);
  for (std::size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(order[i]->geometry(), page.grid->placeOf(order[i]));
    EXPECT_EQ(order[i]->y(), static_cast<int>(i) / columns * (60 + 10));
  }
  EXPECT_EQ(page.grid->height(), page.grid->heightForWidth(page.grid->width()));
}

// A star (a tile taken next to the first) and a change of columns, read at
// the start, the middle and the end of the spring: each tile between its
// old place and its new one, its size its own (its old one's and its new
// one's, or between them), and a tile that keeps its place where it was.
TEST(AdaptiveGrid, TheRegroupsPlacesAtTheStartMiddleAndEndOfTheSpring) {
  struct Case {
    const char* name;
    int width;                     // 820: 5 columns, rows of 5, 5 and 2
    std::optional<int> star;       // the tile starred
    std::optional<int> resizedTo;  // else the window's new width
  };
  // The spring's middle: half way along, about 0.1 s in.
  double middle = 0;
  while (springProgress(Motion::rearrange.response, Motion::rearrange.damping, middle) < 0.5) middle += frameSeconds;
  for (const Case& c : {Case{"a star on the first tile that moves", 820, 2, {}},
                        Case{"a star in the middle", 820, 6, {}}, Case{"a star on the last", 820, 11, {}},
                        Case{"three columns to five", 500, {}, 820},
                        // Set off from its old places narrowed with the grid.
                        Case{"five columns to four, a step of a slow resize", 800, {}, 780}}) {
    SCOPED_TRACE(c.name);
    GridPage page(c.width);
    const auto before = page.places();
    std::vector<QWidget*> order = page.tiles;
    if (c.star) {
      order = page.starred(*c.star);
      page.grid->setItems(order, true);
    } else {
      page.window.resize(*c.resizedTo, page.window.height());
    }
    letPaint();
    const auto start = page.places();
    advance(middle);
    letPaint();
    const auto half = page.places();
    EXPECT_TRUE(page.grid->regrouping());
    Animator::instance().finishAll();
    letPaint();
    const auto after = page.places();
    expectAtRest(page, order);

    int moving = 0;
    const double extent = testing::extentOf(before);
    const int reach = static_cast<int>(testing::extentOf(after));
    for (const QWidget* tile : page.tiles) {
      SCOPED_TRACE(tile->objectName().toStdString());
      const QRect from = testing::narrowedPlace(before.at(tile), extent, page.grid->width(), reach),
                  to = after.at(tile);
      EXPECT_TRUE(testing::isBetween(start.at(tile), from, from));
      if (before.at(tile) == to) {
        EXPECT_EQ(half.at(tile), to);  // keeps its place: still
        continue;
      }
      ++moving;
      EXPECT_TRUE(testing::isBetween(half.at(tile), from, to));
      if (from.topLeft() != to.topLeft()) {
        EXPECT_NE(half.at(tile).topLeft(), from.topLeft());
        EXPECT_NE(half.at(tile).topLeft(), to.topLeft());
      }
      // Its own size: the size it has at either end where they agree.
      if (from.size() == to.size()) {
        EXPECT_EQ(half.at(tile).size(), from.size());
      }
    }
    EXPECT_GT(moving, 0);
    if (c.star) {
      EXPECT_EQ(moving, *c.star);  // the starred tile and those it passes
    }
  }
}

// Frame by frame through the window: each tile from its old place to its
// new one (narrowed first where the grid narrowed past it at once), none
// jumping between two frames, the grid showing most of its text in every
// frame; what lies under it follows the rows, over several frames, without
// a jump.
TEST(AdaptiveGrid, EveryFrameShowsEveryTileWholeOnItsWay) {
  struct Case {
    const char* name;
    int from;
    std::optional<int> to;    // the window's new width
    std::optional<int> star;  // or the tile starred
    // A change on the way back, at that frame: the width again, or the star taken off.
    std::optional<int> backAt;
    double ink;  // the least share of its text at rest the grid shows
  };
  for (const Case& c : {Case{"a star on the last", 820, {}, 11, {}, 0.6},
                        Case{"fewer columns, more rows", 820, 500, {}, {}, 0.5},
                        Case{"more columns, fewer rows", 500, 820, {}, {}, 0.5},
                        // Narrowed to a third at once: the tiles start narrowed to the grid.
                        Case{"a fast shrink past the old places", 980, 340, {}, {}, 0.3},
                        Case{"back early on the way", 820, 500, {}, 3, 0.5},
                        Case{"back late on the way", 820, 500, {}, 12, 0.5},
                        Case{"a star taken off half way", 820, {}, 11, 6, 0.6}}) {
    SCOPED_TRACE(c.name);
    GridPage page(c.from);
    const int topBefore = page.below->y();
    const GridFrame rest = page.frame();
    const auto before = page.places();
    std::vector<int> tops;
    const std::vector<GridFrame> frames = testing::regroupFrames(
        page.window, *page.grid,
        [&] {
          tops.push_back(page.below->y());
          return grabPartWay(page.window);
        },
        [&] {
          if (c.star)
            page.grid->setItems(page.starred(*c.star), true);
          else
            page.window.resize(*c.to, page.window.height());
        },
        [&](int frame) {
          if (c.backAt && frame == *c.backAt) {
            if (c.star)
              page.grid->setItems(page.tiles, true);
            else
              page.window.resize(c.from, page.window.height());
          }
        });
    ASSERT_GT(frames.size(), 4u);  // moved, not put there at once
    if (!c.backAt) testing::expectGlides(frames, before, page.places(), c.name);
    if (c.backAt) {
      EXPECT_EQ(page.places(), before);
    }
    // No tile jumps: between two frames none moves further than the spring
    // takes a tile across the grid.
    const double furthest = std::hypot(std::max(c.from, c.to.value_or(c.from)), page.grid->height());
    for (std::size_t n = 1; n < frames.size(); ++n)
      for (const auto& [tile, at] : frames[n].places) {
        const QRect was = frames[n - 1].places.at(tile);
        EXPECT_LE(std::max(std::abs(at.x() - was.x()), std::abs(at.y() - was.y())),
                  testing::springStepBound(Motion::rearrange, furthest))
            << tile->objectName().toStdString() << " jumped at frame " << n;
      }
    // Every tile shows its name all along.
    const GridFrame after = page.frame();
    EXPECT_GE(testing::leastInkShare(frames, std::min(rest.ink, after.ink)), c.ink)
        << "at rest " << rest.ink << " and " << after.ink << " bright pixels";
    // What lies under it follows the rows as they move: no jump, and, but
    // where the way turns back, no going back and forth.
    EXPECT_EQ(tops.front(), topBefore);
    const testing::Travel travel = testing::travelOf(tops);
    if (!c.backAt) {
      EXPECT_LE(travel.turnedBack, 1 + static_cast<int>(std::ceil(testing::springOvershoot(Motion::rearrange) *
                                                                  std::abs(tops.back() - topBefore))));
    }
    if (tops.back() != topBefore) {
      EXPECT_GE(std::set<int>(tops.begin(), tops.end()).size(), 4u);
    }
    expectAtRest(page, c.star && !c.backAt ? page.starred(*c.star) : page.tiles);
  }
}

// Where two tiles cross, the one that travels further is drawn over the
// other in every frame (never the one, then the other); once they rest the
// tiles stack as before, so assistive technology meets them in the same
// order.
TEST(AdaptiveGrid, WhereTilesCrossTheOneThatTravelsFurtherIsOnTop) {
  GridPage page(820);
  const std::vector<const QObject*> stackedBefore(page.grid->children().begin(), page.grid->children().end());
  const auto before = page.places();
  const std::vector<QWidget*> order = page.starred(11);
  std::vector<QImage> pictures;
  const std::vector<GridFrame> frames = testing::regroupFrames(
      page.window, *page.grid,
      [&] {
        pictures.push_back(grabPartWay(page.window));
        return pictures.back();
      },
      [&] { page.grid->setItems(order, true); });
  const auto after = page.places();
  const auto travel = [&](const QWidget* tile) {
    const QPoint way = after.at(tile).center() - before.at(tile).center();
    return std::hypot(way.x(), way.y());
  };
  const QPoint origin = page.grid->mapTo(&page.window, QPoint());
  int crossings = 0;
  for (std::size_t n = 0; n < frames.size(); ++n) {
    const QImage rgb = pictures[n].convertToFormat(QImage::Format_RGB32);
    const auto& places = frames[n].places;
    for (auto i = places.begin(); i != places.end(); ++i)
      for (auto j = std::next(i); j != places.end(); ++j) {
        const auto& [a, atA] = *i;
        const auto& [b, atB] = *j;
        if (travel(a) == travel(b)) continue;
        const QRect both = atA.intersected(atB).adjusted(2, 2, -2, -2);
        if (both.width() < 4 || both.height() < 4) continue;
        const auto* further = static_cast<const GridTile*>(travel(a) > travel(b) ? a : b);
        const auto* lesser = static_cast<const GridTile*>(further == a ? b : a);
        int ofFurther = 0, ofLesser = 0;
        for (int y = both.top(); y <= both.bottom(); ++y)
          for (int x = both.left(); x <= both.right(); ++x) {
            const QColor seen = rgb.pixelColor(QPoint(x, y) + origin);
            ofFurther += seen.rgb() == further->fill().rgb();
            ofLesser += seen.rgb() == lesser->fill().rgb();
          }
        crossings += ofFurther > 0;
        EXPECT_EQ(ofLesser, 0) << "frame " << n << ": " << lesser->objectName().toStdString() << " over "
                               << further->objectName().toStdString();
      }
  }
  EXPECT_GT(crossings, 3);
  EXPECT_EQ(std::vector<const QObject*>(page.grid->children().begin(), page.grid->children().end()), stackedBefore);
}

TEST(AdaptiveGrid, ItemsTakeTheirPlacesAtOnceWhereNothingShouldMove) {
  struct Case {
    const char* name;
    int from, to;
    bool reduced;
    bool painted;
  };
  for (const Case& c : {Case{"under reduced motion", 820, 500, true, true},
                        Case{"within the same columns", 820, 800, false, true},
                        Case{"before it was ever painted", 820, 500, false, false}}) {
    SCOPED_TRACE(c.name);
    testing::ReducedMotion reduced(c.reduced);
    std::unique_ptr<GridPage> page;
    if (c.painted) {
      page = std::make_unique<GridPage>(c.from);
      page->window.resize(c.to, page->window.height());
    } else {
      // Shown and laid out at one width, then at another, before a paint.
      page = std::make_unique<GridPage>(c.from);
      page->window.hide();
      page->window.show();
      page->window.resize(c.to, page->window.height());
    }
    letPaint();
    EXPECT_FALSE(page->grid->regrouping());
    expectAtRest(*page, page->tiles);
  }
  // A star under reduced motion: the tiles are in their new places at once.
  testing::ReducedMotion reduced(true);
  GridPage page(820);
  page.grid->setItems(page.starred(11), true);
  letPaint();
  EXPECT_FALSE(page.grid->regrouping());
  expectAtRest(page, page.starred(11));
}

// What leaves while the tiles move: a tile deleted on its way (the others
// take their places at once, and the motion goes on without it), and the
// whole grid deleted half way (nothing left stepping it).
TEST(AdaptiveGrid, WhatIsDeletedOnItsWayLeavesNothingBehind) {
  {
    GridPage page(820);
    page.grid->setItems(page.starred(11), true);
    for (int frame = 0; frame < 4; ++frame) testing::stepFrame();
    ASSERT_TRUE(page.grid->regrouping());
    std::vector<QWidget*> order = page.starred(11);
    QWidget* gone = order[5];
    order.erase(order.begin() + 5);
    page.tiles.erase(std::find(page.tiles.begin(), page.tiles.end(), gone));
    delete gone;
    EXPECT_FALSE(page.grid->regrouping());
    EXPECT_EQ(page.grid->items(), order);
    for (int frame = 0; frame < 40; ++frame) testing::stepFrame();
    expectAtRest(page, order);
  }
  {
    auto page = std::make_unique<GridPage>(820);
    page->grid->setItems(page->starred(11), true);
    for (int frame = 0; frame < 4; ++frame) testing::stepFrame();
    ASSERT_TRUE(page->grid->regrouping());
    page.reset();
    for (int frame = 0; frame < 40; ++frame) testing::stepFrame();
    EXPECT_TRUE(Animator::instance().idle());
  }
}

}  // namespace
}  // namespace sorvel::design
