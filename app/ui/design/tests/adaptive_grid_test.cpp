// The design kit's adaptive grid regrouping, picture by picture: every
// item goes from its old place to its new one drawn whole in every picture,
// never over another or cut by the grid, what lies under the grid follows
// the rows without a jump, and where nothing should move (reduced motion, a resize
// within the same columns, a grid not seen yet) the items take their places
// at once.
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
using testing::letPaint;

// A card of the grid: a faint surface and its name in white across it.
class GridTile : public QWidget {
 public:
  GridTile(int n, QWidget* parent) : QWidget(parent), name_(QStringLiteral("Elemento %1").arg(n)) {}
  QSize sizeHint() const override { return {150, 60}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(white(0.08));
    p.drawRoundedRect(QRectF(rect()), 10, 10);
    QFont font = p.font();
    font.setPixelSize(18);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(rect().adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, name_);
  }

 private:
  QString name_;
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
};

// Steps the page's motion frame by frame until its grid rests, checking
// each picture, the first one as soon as the window has taken `width` (when
// given); `frameAction` runs before the picture of each frame.
testing::RegroupSeen regroupFrames(GridPage& page, std::optional<int> width, std::vector<int>& belowTops,
                                   const std::function<void(int)>& frameAction = {}) {
  testing::RegroupSeen seen;
  if (width) page.window.resize(*width, page.window.height());
  for (int frame = 0; frame < 200; ++frame) {
    if (frameAction) frameAction(frame);
    letPaint();
    testing::checkRegroupPicture(grabPartWay(page.window), page.window, *page.grid, seen,
                                 "picture " + std::to_string(frame));
    belowTops.push_back(page.below->y());
    if (!page.grid->regrouping() && frame > 0) break;
    advance(frameSeconds);
  }
  return seen;
}

// Where the tiles stand now.
std::map<const QWidget*, QRectF> placesOf(const GridPage& page) {
  std::map<const QWidget*, QRectF> out;
  for (const QWidget* tile : page.tiles) out[tile] = QRectF(tile->geometry());
  return out;
}

// The bright ink of the page's grid at rest.
int inkAtRest(GridPage& page) {
  testing::RegroupSeen seen;
  testing::checkRegroupPicture(grabPartWay(page.window), page.window, *page.grid, seen, "at rest");
  return seen.leastInk;
}

// Every item in its place, and nothing left moving.
void expectAtRest(const GridPage& page) {
  EXPECT_FALSE(page.grid->regrouping());
  EXPECT_EQ(page.grid->graphicsEffect(), nullptr);
  EXPECT_TRUE(Animator::instance().idle());
  const std::vector<AdaptiveGrid::Drawn> drawn = page.grid->drawn();
  ASSERT_EQ(drawn.size(), page.tiles.size());
  const int columns = AdaptiveGrid::columns(page.grid->width(), gridMeasures);
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    EXPECT_EQ(drawn[i].item, page.tiles[i]);
    EXPECT_EQ(drawn[i].rect, QRectF(page.tiles[i]->geometry()));
    EXPECT_EQ(page.tiles[i]->y(), static_cast<int>(i) / columns * (60 + 10));
  }
  EXPECT_EQ(page.grid->height(), page.grid->heightForWidth(page.grid->width()));
}

// Each tile was first drawn inside its old place (narrowed as far as the
// grid narrowed) and last in its new place.
void expectFromOldToNew(const testing::RegroupSeen& seen, const std::map<const QWidget*, QRectF>& old) {
  double extent = 0;
  for (const auto& [tile, place] : old) extent = std::max(extent, place.right());
  const double k = std::min(1.0, seen.firstWidth / extent);
  for (const auto& [tile, place] : old) {
    const QRectF was(place.x() * k, place.y(), place.width() * k, place.height());
    ASSERT_TRUE(seen.first.count(tile));
    EXPECT_TRUE(was.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(seen.first.at(tile)))
        << tile->objectName().toStdString() << " first drawn away from its old place";
    EXPECT_EQ(seen.last.at(tile), QRectF(tile->geometry()));
  }
}

TEST(AdaptiveGrid, RegroupsWithoutDrawingOneItemOverAnother) {
  struct Case {
    const char* name;
    int from, to;
    // The width the window goes back to part way (at that picture), if it does.
    std::optional<std::pair<int, int>> back;
    // The least share of its bright ink at rest the grid shows on the way
    // (tiles that pass one another go half as tall, their names fainter).
    double ink = 0.2;
  };
  for (const Case& c : {Case{"fewer columns, more rows", 820, 500, {}},
                        Case{"more columns, fewer rows", 500, 820, {}},
                        // Narrowed to a third at once, the tiles start at a
                        // third of their size, their names faint.
                        Case{"a fast shrink past the old places", 980, 340, {}, 0.08},
                        Case{"back early on the way", 820, 500, std::pair{3, 820}},
                        Case{"back late on the way", 820, 500, std::pair{12, 820}}}) {
    SCOPED_TRACE(c.name);
    GridPage page(c.from);
    const int topBefore = page.below->y();
    const int restInk = inkAtRest(page);
    const auto old = placesOf(page);
    std::vector<int> tops;
    const testing::RegroupSeen seen = regroupFrames(page, c.to, tops, [&](int frame) {
      if (c.back && frame == c.back->first) page.window.resize(c.back->second, page.window.height());
    });
    EXPECT_GT(seen.moving, 2);  // moved, not put there at once
    expectFromOldToNew(seen, old);
    // Every tile shows its name all along, and the grid never goes dark.
    EXPECT_GE(seen.leastInk, c.ink * restInk) << seen.leastInk << " bright pixels at the least, " << restInk
                                              << " at rest";
    // What lies under it follows the rows as they move: no jump, and, but
    // where the width goes back, no going back and forth.
    EXPECT_EQ(tops.front(), topBefore);
    const testing::Travel travel = testing::travelOf(tops);
    if (!c.back) {
      EXPECT_LE(travel.turnedBack, 1 + static_cast<int>(std::ceil(testing::springOvershoot(Motion::rearrange) *
                                                                  std::abs(tops.back() - topBefore))));
    } else {
      EXPECT_EQ(tops.back(), topBefore);
    }
    // It follows the rows over several pictures, not at once.
    EXPECT_GE(std::set<int>(tops.begin(), tops.end()).size(), 4u);
    expectAtRest(page);
  }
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
    expectAtRest(*page);
  }
}

// A change of order: the two tiles that trade places in the last row pass
// each other, smaller, each in a lane of the row; every other tile stays
// exactly where it is all along. A tile taken from the end to the front
// goes its way whole past all the others.
TEST(AdaptiveGrid, AChangeOfOrderMovesOnlyWhatItMust) {
  GridPage page(820);  // 5 columns: rows of 5, 5 and 2
  const auto old = placesOf(page);
  std::vector<QWidget*> order = page.tiles;
  std::swap(order[10], order[11]);
  page.grid->setItems(order, true);
  page.tiles = order;
  std::vector<int> tops;
  testing::RegroupSeen seen = regroupFrames(page, std::nullopt, tops, [&](int) {
    for (const AdaptiveGrid::Drawn& d : page.grid->drawn())
      if (d.item != order[10] && d.item != order[11]) {
        EXPECT_EQ(d.rect, old.at(d.item));
      }
  });
  EXPECT_GT(seen.moving, 2);
  EXPECT_GT(seen.smaller, 2);
  expectFromOldToNew(seen, old);
  expectAtRest(page);

  const auto before = placesOf(page);
  std::rotate(order.begin(), order.end() - 1, order.end());
  page.grid->setItems(order, true);
  page.tiles = order;
  seen = regroupFrames(page, std::nullopt, tops);
  EXPECT_GT(seen.moving, 2);
  expectFromOldToNew(seen, before);
  expectAtRest(page);
}

}  // namespace
}  // namespace sorvel::design
