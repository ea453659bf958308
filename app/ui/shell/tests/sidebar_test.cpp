// The sidebar's marks and pill, without a window.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "ui/design/hero_art.h"
#include "ui/design/live_clock.h"
#include "ui/design/motion.h"
#include "ui/design/tests/widget_grab.h"
#include "ui/design/tokens.h"
#include "ui/shell/sidebar.h"
#include "ui/shell/sidebar_icons.h"
#include "ui/shell/window_chrome.h"
#include "ui/tests/grab/grab.h"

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

using design::testing::advance;

// The apps row's mark and the space around it, as drawn now.
QImage markOf(Sidebar& sidebar) {
  const SidebarRow* row = sidebar.row(kit::Module::apps);
  const QPoint corner = row->pos() + row->iconRect().topRight().toPoint();
  return sidebar.grab().toImage().convertToFormat(QImage::Format_ARGB32).copy(QRect(corner - QPoint(14, 14), QSize(28, 28)));
}

// A badge that comes grows from 0.4 of its size while it fades in, one that
// goes shrinks and fades away the same way, and a busy badge's arc eases to
// a new progress. Part-way the mark is drawn between its two looks; at rest
// it is drawn exactly as a badge given to a hidden sidebar, and nothing is
// left running. With less motion every change shows at once.
TEST(SidebarBadge, BadgesGrowInShrinkAwayAndTheirArcEases) {
  using B = kit::SidebarBadge;
  struct Case {
    const char* name;
    std::optional<B> before, after;
    bool reduce;
  };
  for (const Case& c : {Case{"one comes", std::nullopt, B::ready(), false},
                        Case{"one goes", B::busy(0.5), std::nullopt, false},
                        Case{"the progress moves on", B::busy(0.2), B::busy(0.6), false},
                        Case{"less motion", std::nullopt, B::busy(0.3), true}}) {
    SCOPED_TRACE(c.name);
    design::testing::ReducedMotion preference(c.reduce);
    const auto badges = [](std::optional<B> b) {
      return b ? QHash<kit::Module, B>{{kit::Module::apps, *b}} : QHash<kit::Module, B>{};
    };
    Sidebar still;
    still.resize(Sidebar::width, 700);
    still.setBadges(badges(c.after));
    still.show();

    Sidebar sidebar;
    sidebar.resize(Sidebar::width, 700);
    sidebar.show();
    sidebar.setBadges(badges(c.before));
    design::Animator::instance().finishAll();
    const SidebarRow* row = sidebar.row(kit::Module::apps);
    const QImage start = markOf(sidebar);

    sidebar.setBadges(badges(c.after));
    advance(0.06);
    const QImage partWay = markOf(sidebar);
    if (c.reduce) {
      EXPECT_TRUE(design::Animator::instance().idle());
      EXPECT_EQ(partWay, markOf(still));
    } else if (c.before && c.after) {
      EXPECT_EQ(row->badgePresence(), 1);
      EXPECT_GT(row->shownArc(), 0.2 + 0.02);
      EXPECT_LT(row->shownArc(), 0.6 - 0.02);
    } else {
      EXPECT_GT(row->badgePresence(), 0.05);
      EXPECT_LT(row->badgePresence(), 0.95);
      EXPECT_TRUE(row->drawsBadge());
    }
    if (!c.reduce) {
      EXPECT_NE(partWay, start);
      EXPECT_NE(partWay, markOf(still));
    }

    advance(1);
    EXPECT_TRUE(design::Animator::instance().idle());
    EXPECT_EQ(row->drawsBadge(), c.after.has_value());
    EXPECT_EQ(markOf(sidebar), markOf(still));
  }
}

// The busy mark's ring and arc stroke its 12 px disc's own outline: a full
// arc is white 6 px from the icon's corner all round (reaching above the
// row), the disc inside is dark and nothing is drawn past the stroke.
TEST(SidebarBadge, TheBusyRingStrokesTheDiscsOutline) {
  Sidebar sidebar;
  sidebar.resize(Sidebar::width, 700);
  sidebar.setBadges({{kit::Module::apps, kit::SidebarBadge::busy(1.0)}});
  sidebar.show();
  const QImage mark = markOf(sidebar);
  const QPoint corner(14, 14);
  // Pixel centres half a pixel from these points lie 6.5 px from the corner.
  for (QPoint onRing : {QPoint(0, -7), QPoint(-1, 6), QPoint(-7, -1), QPoint(6, 0)})
    EXPECT_GT(mark.pixelColor(corner + onRing).lightness(), 180) << onRing.x() << "," << onRing.y();
  EXPECT_LT(mark.pixelColor(corner + QPoint(0, -3)).lightness(), 90);  // the dark disc
  for (QPoint past : {QPoint(0, -9), QPoint(5, -9)}) EXPECT_LT(mark.pixelColor(corner + past).alpha(), 60);
}

TEST(SidebarBadge, TheSpinnerStandsStillInABackgroundWindow) {
  Sidebar sidebar;
  sidebar.resize(Sidebar::width, 700);
  sidebar.setBadges({{kit::Module::apps, kit::SidebarBadge::busy()}});
  EXPECT_FALSE(sidebar.spinning());  // never shown, never active
  sidebar.setBadges({});
  EXPECT_FALSE(sidebar.spinning());
}

// A busy spinner turns while the window is active and motion is on, and
// follows the motion setting as it changes while the app runs: it stops
// where it stands when motion is reduced (no clock left running) and turns
// again when it is back.
TEST(SidebarBadge, TheSpinnerFollowsTheMotionSettingAsItChanges) {
  design::testing::ReducedMotion preference(false);
  design::testing::ActiveWindow active(true);
  Sidebar sidebar;
  sidebar.resize(Sidebar::width, 700);
  sidebar.show();
  sidebar.setBadges({{kit::Module::apps, kit::SidebarBadge::busy()}});
  design::Animator::instance().finishAll();
  EXPECT_TRUE(sidebar.spinning());
  const QImage turning = markOf(sidebar);
  design::testing::testClock().advance(0.2);  // 60°
  EXPECT_NE(markOf(sidebar), turning);

  preference.set(true);
  EXPECT_FALSE(sidebar.spinning());
  EXPECT_EQ(design::LiveClock::movingCount(), 0);
  const QImage standing = markOf(sidebar);
  design::testing::testClock().advance(0.2);
  EXPECT_EQ(markOf(sidebar), standing);

  preference.set(false);
  EXPECT_TRUE(sidebar.spinning());
  design::testing::testClock().advance(0.2);
  EXPECT_NE(markOf(sidebar), standing);
  sidebar.setBadges({});
  EXPECT_FALSE(sidebar.spinning());
}

// A row under the pointer fills with the hover surface, easing out over
// 0.15 s, and empties the same way when the pointer leaves: part-way the
// fill is drawn fainter than the full one. With less motion it comes and
// goes at once. The selected row keeps its highlight only.
TEST(SidebarRowHover, TheFillEasesInAndOutOrJumpsWithLessMotion) {
  for (const bool reduce : {false, true}) {
    SCOPED_TRACE(reduce ? "less motion" : "motion");
    design::testing::ReducedMotion preference(reduce);
    Sidebar sidebar;
    sidebar.resize(Sidebar::width, 700);
    sidebar.show();
    SidebarRow* row = sidebar.row(kit::Module::apps);
    // Right of the title, inside the row's shape.
    const QPoint inRow(row->width() - 16, SidebarRow::rowHeight / 2);
    const auto fill = [&] {
      return design::testing::grabPartWay(sidebar).pixelColor(row->pos() + inRow).lightness();
    };
    const int rest = fill();

    design::testing::hover(*row, inRow);
    ASSERT_TRUE(row->hovering());
    design::testing::advance(0.05);
    const int partWay = fill();
    design::testing::advance(1);
    const int full = fill();
    EXPECT_GT(full, rest + 10);
    if (reduce) {
      EXPECT_EQ(partWay, full);
    } else {
      EXPECT_GT(partWay, rest + 2);
      EXPECT_LT(partWay, full - 2);
    }

    design::testing::unhover(*row);
    design::testing::advance(0.05);
    const int leaving = fill();
    if (reduce) {
      EXPECT_EQ(leaving, rest);
    } else {
      EXPECT_GT(leaving, rest + 2);
      EXPECT_LT(leaving, full - 2);
    }
    design::testing::advance(1);
    EXPECT_EQ(fill(), rest);
    EXPECT_TRUE(design::Animator::instance().idle());
  }
  // The selected row draws no hover fill over its highlight.
  Sidebar sidebar;
  sidebar.show();
  design::testing::hover(*sidebar.row(kit::Module::tuneup), {100, 20});
  design::Animator::instance().finishAll();
  EXPECT_EQ(sidebar.row(kit::Module::tuneup)->hoverFill(), 0);
}

// A folder holding a copy of the program's artwork, for the art cache.
QString artCopy(const QTemporaryDir& dir, const QString& from) {
  QDir().mkpath(dir.filePath(QStringLiteral("art")));
  for (const QString& name : QDir(from + QStringLiteral("/art")).entryList({QStringLiteral("*.png")}))
    QFile::copy(from + QStringLiteral("/art/") + name, dir.filePath(QStringLiteral("art/") + name));
  return dir.path();
}

QImage sidebarPicture() {
  Sidebar sidebar;
  sidebar.resize(Sidebar::width, 700);
  return sidebar.grab().toImage();
}

// Rows draw the pictures made ahead exactly as they draw their own. A
// picture whose artwork changed since is not used, and a file cut short
// offers nothing; the rows draw those themselves.
TEST(SidebarIcons, RowsDrawThePicturesMadeAheadAsTheirOwn) {
  const QString original = design::ArtCache::root();
  const QString changed = design::Art::module(kit::Module::cleanup).imageName();
  QTemporaryDir plain;
  design::ArtCache::setRoot(artCopy(plain, original));
  const QImage own = sidebarPicture();
  ASSERT_FALSE(design::ArtCache::size(changed).isEmpty());  // the artwork is there
  struct Case {
    const char* name;
    std::function<void(const QString& root)> after;
    std::function<bool(kit::Module)> offered;
  };
  for (const Case& c : {
           Case{"made ahead", [](const QString&) {}, [](kit::Module) { return true; }},
           Case{"one artwork changed",
                [&](const QString& root) {
                  QFile art(root + QStringLiteral("/art/") + changed + QStringLiteral(".png"));
                  ASSERT_TRUE(art.open(QIODevice::Append));
                  art.write("more");
                },
                [](kit::Module m) { return m != kit::Module::cleanup; }},
           Case{"cut short",
                [](const QString& root) {
                  QFile file(SidebarIcons::path(root, 1));
                  ASSERT_TRUE(file.resize(file.size() / 2));
                },
                [](kit::Module) { return false; }},
       }) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString root = artCopy(dir, original);
    design::ArtCache::setRoot(root);
    ASSERT_TRUE(SidebarIcons::write(SidebarIcons::path(root, 1), 1));
    c.after(root);
    for (kit::Module m : kit::modules::allCases)
      EXPECT_EQ(!SidebarIcons::prepared(m, 1).isNull(), c.offered(m)) << kit::modules::title(m).toStdString();
    EXPECT_TRUE(SidebarIcons::prepared(kit::Module::cleanup, 2).isNull());  // no file for that ratio
    EXPECT_EQ(sidebarPicture(), own);
  }
  design::ArtCache::setRoot(original);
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
