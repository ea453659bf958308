// The main window's pages where they line up with each other, at the
// window's default size and at its minimum.
#include <gtest/gtest.h>

#include "kit/devtools/snapshot_pages.h"
#include "ui/cleanup/tuneup_results.h"
#include "ui/protection/protection_cards.h"
#include "ui/protection/protection_results.h"
#include "ui/shell/main_window.h"
#include "ui/shell/module_page.h"
#include "ui/spacemap/breadcrumbs.h"
#include "ui/spacemap/node_list.h"
#include "ui/spacemap/space_map_results.h"
#include "ui/spacemap/sunburst.h"
#include "ui/speed/speed_results.h"
#include "ui/tests/grab/grab.h"

namespace sorvel::grab {
namespace {

using shell::MainWindow;

class WindowLayout : public ::testing::Test {
 protected:
  WindowLayout() { setup.stall(QStringLiteral("system"), 5); }
  MainWindow& window() { return *rig.mainWindow(); }
  // Puts the model into the snapshot run's page of that name.
  void show(const QString& page) {
    for (const kit::Snapshot::Page& p : kit::Snapshot::pages({}))
      if (p.name == page) p.prepare(rig.model());
    grab(window(), page);
  }
  // A widget's rectangle in the window.
  QRect inWindow(const QWidget* w) { return QRect(w->mapTo(&window(), QPoint()), w->size()); }
  // Where the page's content ends on the right: the page inset from the
  // window's edge.
  int contentRight() { return window().pageArea()->geometry().right() - shell::ModulePage::sidePadding; }

  GrabSetup setup;
  ShellRig rig{setup};
};

// The result pages beside their hero end their cards where the page's
// inset begins, every one of them at the same edge.
TEST_F(WindowLayout, CardColumnsEndAtThePageInset) {
  const auto lastRight = [&](const auto& cards) {
    EXPECT_FALSE(cards.empty());
    return cards.empty() ? 0 : inWindow(cards.front()).right();
  };
  show(QStringLiteral("tuneup-results"));
  auto* tuneup = window().page()->findChild<cleanup::TuneupResults*>();
  ASSERT_TRUE(tuneup);
  EXPECT_EQ(lastRight(tuneup->cards()), contentRight());
  show(QStringLiteral("speed-results"));
  auto* speed = window().page()->findChild<speed::SpeedResults*>();
  ASSERT_TRUE(speed);
  EXPECT_EQ(lastRight(speed->cards()), contentRight());
  show(QStringLiteral("protection-results"));
  auto* protection = window().page()->findChild<protection::ProtectionResults*>();
  ASSERT_TRUE(protection);
  EXPECT_EQ(inWindow(protection->defenses()).right(), contentRight());
}

// The space map's results start at the page's inset like every other page:
// the breadcrumbs and the chart's square, its glow reaching past them.
TEST_F(WindowLayout, TheSpaceMapStartsAtThePageInset) {
  show(QStringLiteral("spacemap-results"));
  auto* results = window().page()->findChild<spacemap::SpaceMapResults*>();
  ASSERT_TRUE(results && results->chart());
  const int inset = window().pageArea()->x() + shell::ModulePage::sidePadding;
  EXPECT_EQ(inWindow(results->breadcrumbs()).left(), inset);
  const QRectF square = results->chart()->chartRect().translated(results->chart()->mapTo(&window(), QPoint()));
  EXPECT_NEAR(square.left(), inset, 1);
  EXPECT_EQ(results->chart()->chartSide(), spacemap::Sunburst::side);
  // At the window's minimum size the list keeps what it needs and the
  // square gives way, its glow still inside the page.
  window().resize(window().minimumSize());
  settle();
  EXPECT_LT(results->chart()->chartSide(), spacemap::Sunburst::side);
  EXPECT_LE(inWindow(results->list()).right(), contentRight());
  EXPECT_EQ(inWindow(results->breadcrumbs()).left(), inset);
}

}  // namespace
}  // namespace sorvel::grab
