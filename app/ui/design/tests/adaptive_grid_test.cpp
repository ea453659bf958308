// The design kit's adaptive grid regrouping, picture by picture: items
// fade out of their old places and into their new ones without ever being
// drawn over each other or cut by the grid, what lies under the grid moves
// on the curve, and where nothing should move (reduced motion, a resize
// within the same columns, a grid not seen yet) the items take their places
// at once.
#include "ui/design/adaptive_grid.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QVBoxLayout>
#include <memory>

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

// Every item in its place at full strength, and nothing left moving.
void expectAtRest(const GridPage& page) {
  EXPECT_FALSE(page.grid->regrouping());
  EXPECT_EQ(page.grid->graphicsEffect(), nullptr);
  EXPECT_TRUE(Animator::instance().idle());
  const std::vector<AdaptiveGrid::Drawn> drawn = page.grid->drawn();
  ASSERT_EQ(drawn.size(), page.tiles.size());
  const int columns = AdaptiveGrid::columns(page.grid->width(), gridMeasures);
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    EXPECT_FALSE(drawn[i].leaving);
    EXPECT_EQ(drawn[i].opacity, 1);
    EXPECT_EQ(drawn[i].item, page.tiles[i]);
    EXPECT_EQ(page.tiles[i]->y(), static_cast<int>(i) / columns * (60 + 10));
  }
  EXPECT_EQ(page.grid->height(), page.grid->heightForWidth(page.grid->width()));
}

TEST(AdaptiveGrid, RegroupsWithoutDrawingOneItemOverAnother) {
  struct Case {
    const char* name;
    int from, to;
    // The width the window goes back to part way (at that picture), if it does.
    std::optional<std::pair<int, int>> back;
  };
  for (const Case& c : {Case{"fewer columns, more rows", 820, 500, {}},
                        Case{"more columns, fewer rows", 500, 820, {}},
                        Case{"a fast shrink past the old places", 980, 340, {}},
                        Case{"back while the old places fade out", 820, 500, std::pair{6, 820}},
                        Case{"back while the new places fade in", 820, 500, std::pair{24, 820}}}) {
    SCOPED_TRACE(c.name);
    GridPage page(c.from);
    const int topBefore = page.below->y();
    std::vector<int> tops;
    const testing::RegroupSeen seen = regroupFrames(page, c.to, tops, [&](int frame) {
      if (c.back && frame == c.back->first) page.window.resize(c.back->second, page.window.height());
    });
    EXPECT_GT(seen.withLeaving, 2);  // faded, not gone at once
    EXPECT_GT(seen.withEntering, 2);
    EXPECT_EQ(tops.front(), topBefore);  // what lies under it does not jump
    if (!c.back) {
      EXPECT_TRUE(movesOnSpring(testing::travelOf(tops), Motion::rearrange, tops.back() - topBefore));
    }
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

// A change of order: the items that keep their places stay drawn in full
// all along; the others fade out and in.
TEST(AdaptiveGrid, ItemsThatKeepTheirPlacesStayDrawn) {
  GridPage page(820);
  std::vector<QWidget*> order = page.tiles;
  std::swap(order[3], order[7]);
  std::rotate(order.begin() + 8, order.begin() + 9, order.end());
  page.grid->setItems(order, true);
  page.tiles = order;
  std::vector<int> tops;
  const testing::RegroupSeen seen = regroupFrames(page, std::nullopt, tops, [&](int) {
    for (int kept : {0, 1, 2, 4, 5, 6}) EXPECT_EQ(page.grid->strength(order[kept]), 1) << kept;
  });
  EXPECT_GT(seen.withLeaving, 2);
  EXPECT_GT(seen.withEntering, 2);
  expectAtRest(page);
}

}  // namespace
}  // namespace sorvel::design
