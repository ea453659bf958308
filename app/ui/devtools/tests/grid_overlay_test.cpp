// The layout grid over a plain window: its 8-point lines and their
// crossings, a probe's pink box with its name, an area's blue outline with
// the dashed line at its inset; and the probes' re-measuring.
#include "ui/devtools/grid_overlay.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPainter>

#include "ui/shell/layout_probes.h"
#include "ui/tests/grab/grab.h"

namespace sorvel::devtools {
namespace {

using grab::colorAt;
using grab::settle;

class GridOverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("APP_GRID", "1");
    shell::LayoutProbes::clear();
  }
  void TearDown() override {
    qunsetenv("APP_GRID");
    shell::LayoutProbes::clear();
  }
};

// A black window with one area and one probe inside it.
struct Window {
  Window() {
    root.resize(200, 160);
    root.setAutoFillBackground(true);
    QPalette pal;
    pal.setColor(QPalette::Window, Qt::black);
    root.setPalette(pal);
    area = new QWidget(&root);
    area->setGeometry(40, 40, 120, 100);
    probe = new QWidget(area);
    probe->setGeometry(50, 60, 30, 16);
    shell::LayoutProbes::gridArea(area, QStringLiteral("page"), 32);
    shell::LayoutProbes::gridProbe(probe, QStringLiteral("big-number"));
    overlay = new GridOverlay(&root);
  }
  QWidget root;
  QWidget* area = nullptr;
  QWidget* probe = nullptr;
  GridOverlay* overlay = nullptr;
};

TEST_F(GridOverlayTest, GridProbesAndAreas) {
  Window w;
  w.root.show();
  settle();
  const QImage shot = w.root.grab().toImage();
  const auto red = [&](int x, int y) { return colorAt(shot, {x, y}).red(); };
  const auto blue = [&](int x, int y) { return colorAt(shot, {x, y}).blue(); };
  // Lines every 8 points, nothing between them; a crossing is no lighter
  // or darker hole than the lines it joins.
  EXPECT_GT(blue(16, 4), 5);
  EXPECT_GT(blue(4, 24), 5);
  EXPECT_EQ(colorAt(shot, {4, 4}), QColor(Qt::black));
  EXPECT_GE(blue(16, 24), blue(16, 4));
  // The probe: a pink box at (90, 100) in the window.
  EXPECT_GT(red(90, 110), 150);
  EXPECT_GT(red(105, 100), 150);
  EXPECT_LT(red(105, 108), 60);
  // Its name just above the box.
  int pinkAbove = 0;
  for (int x = 92; x < 130; ++x)
    for (int y = 88; y < 99; ++y) pinkAbove += red(x, y) > 150 ? 1 : 0;
  EXPECT_GT(pinkAbove, 5);
  // The area: a solid outline, then dashes 32 points inside, 4 on and 4 off.
  EXPECT_GT(blue(40, 50), 100);
  EXPECT_GT(blue(60, 140), 100);
  int on = 0;
  for (int x = 73; x < 127; ++x) on += blue(x, 72) > 60 ? 1 : 0;
  EXPECT_GT(on, 15);
  EXPECT_LT(on, 45);
}

TEST_F(GridOverlayTest, ProbesFollowMovesAndLeaveWhenHidden) {
  Window w;
  w.root.show();
  settle();
  const auto frameOf = [](const QString& name) {
    for (const auto& p : shell::LayoutProbes::probes())
      if (p.name == name) return std::optional<QRect>(p.frame);
    return std::optional<QRect>();
  };
  EXPECT_EQ(frameOf(QStringLiteral("big-number")), QRect(90, 100, 30, 16));
  w.area->move(20, 10);  // an ancestor moves
  settle();
  EXPECT_EQ(frameOf(QStringLiteral("big-number")), QRect(70, 70, 30, 16));
  // A newcomer takes the name over; the old one leaving changes nothing.
  auto* other = new QLabel(&w.root);
  other->setGeometry(5, 5, 10, 10);
  other->show();
  shell::LayoutProbes::gridProbe(other, QStringLiteral("big-number"));
  w.probe->hide();
  settle();
  EXPECT_EQ(frameOf(QStringLiteral("big-number")), QRect(5, 5, 10, 10));
  delete other;
  EXPECT_FALSE(frameOf(QStringLiteral("big-number")));
  const auto records = shell::LayoutProbes::records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].area, QStringLiteral("page"));
  EXPECT_EQ(records[0].inset, 32);
}

}  // namespace
}  // namespace sorvel::devtools
