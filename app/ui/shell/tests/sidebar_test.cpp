// The sidebar's marks and pill, without a window.
#include <gtest/gtest.h>

#include "grab.h"
#include "ui/design/tokens.h"
#include "ui/shell/sidebar.h"
#include "ui/shell/window_chrome.h"

namespace sorvel::shell {
namespace {

TEST(SidebarBadge, BusyArcIsClampedAndTheSpinnerTurns300DegreesASecond) {
  EXPECT_DOUBLE_EQ(SidebarRow::badgeArc(kit::SidebarBadge::busy(0.0)), 0.04);
  EXPECT_DOUBLE_EQ(SidebarRow::badgeArc(kit::SidebarBadge::busy(1.5)), 1.0);
  EXPECT_DOUBLE_EQ(SidebarRow::badgeArc(kit::SidebarBadge::busy(0.5)), 0.5);
  EXPECT_DOUBLE_EQ(SidebarRow::badgeArc(kit::SidebarBadge::busy()), 0.3);
  EXPECT_DOUBLE_EQ(SidebarRow::spinnerAngle(0.5), 150.0);
  EXPECT_LE(Sidebar::spinnerFps, 30);
}

TEST(SidebarBadge, TheSpinnerStandsStillInABackgroundWindow) {
  Sidebar sidebar;
  sidebar.resize(Sidebar::width, 700);
  sidebar.setBadges({{kit::Module::apps, kit::SidebarBadge::busy()}});
  EXPECT_FALSE(sidebar.spinning());  // never shown, never active
  sidebar.setBadges({});
  EXPECT_FALSE(sidebar.spinning());
}

TEST(HealthPill, SaysTheStatusInItsColour) {
  HealthPill pill;
  EXPECT_EQ(pill.text(), QStringLiteral("Salud: …"));
  EXPECT_EQ(pill.dotColor(), design::Ink::textTertiary);
  pill.setStatus(kit::HealthStatus::good);
  EXPECT_EQ(pill.text(), QStringLiteral("Salud: Buena"));
  EXPECT_EQ(pill.dotColor(), design::Palette::healthGood);
  pill.setStatus(kit::HealthStatus::attention);
  EXPECT_EQ(pill.text(), QStringLiteral("Salud: Requiere atención"));
  pill.resize(pill.sizeHint());
  const QImage image = grab::grab(pill, QStringLiteral("health-pill"));
  EXPECT_TRUE(grab::near(grab::colorAt(image, {16, HealthPill::height / 2}), design::Palette::healthAttention, 20));
}

TEST(WindowChrome, PressesNearAnEdgeResizeAndInsideMove) {
  const QSize size(1180, 760);
  EXPECT_EQ(WindowChrome::edgesAt(size, {600, 300}), Qt::Edges());
  EXPECT_EQ(WindowChrome::edgesAt(size, {2, 300}), Qt::LeftEdge);
  EXPECT_EQ(WindowChrome::edgesAt(size, {1178, 758}), Qt::RightEdge | Qt::BottomEdge);
  EXPECT_EQ(WindowChrome::edgesAt(size, {600, 1}), Qt::TopEdge);
}

}  // namespace
}  // namespace sorvel::shell
