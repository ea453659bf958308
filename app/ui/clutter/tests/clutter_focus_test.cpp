// Desorden's lists in the room the page has in a window of 980 × 640: the
// large files, scrolled down with the wheel, the keyboard focus on a row's
// box: the session's answer after a move to the Trash lists the files
// again, and the focus stays on the list, not on a row that now shows
// another file. The copies of many groups, walked with Tab and Shift+Tab.
#include <gtest/gtest.h>

#include <QScrollBar>

#include "preset_session.h"
#include "ui/clutter/clutter_results.h"
#include "ui/design/controls.h"
#include "ui/design/tests/focus_checks.h"

namespace sorvel::clutter {
namespace {

using design::testing::focusInside;

TEST(ClutterFocus, AnAnswerLeavesTheFocusOnTheList) {
  testing::PresetSession f;
  f.session.show(kit::ClutterPhaseKind::ready, kit::ClutterTab::large);
  ClutterResults page(f.session);
  design::testing::showActive(page, {684, 404});
  auto* list = qobject_cast<LargeList*>(page.list());
  ASSERT_TRUE(list);
  design::VirtualColumn& column = *list->column();
  design::testing::turnWheel(column, 1);
  const auto rows = column.rowsInView();
  ASSERT_GE(rows.size(), 2u);
  static_cast<FileRow*>(rows[1].second)->checkbox()->setFocus(Qt::TabFocusReason);

  kit::LargeFilesReport fewer = *f.session.large();
  fewer.files.erase(fewer.files.begin());
  f.session.setLarge(fewer);
  EXPECT_EQ(focusInside(page), &column);
}

// 120 groups of one to four copies: from the "Duplicados" pill Tab
// reaches every copy's box in order, each scrolled wholly into the list's
// view as it takes the focus, then goes on out of the list; Shift+Tab from
// there comes back through every box the other way, to the pill.
TEST(ClutterFocus, TabWalksEveryCopyOfEveryGroup) {
  testing::PresetSession f;
  f.session.show(kit::ClutterPhaseKind::ready, kit::ClutterTab::duplicates);
  kit::DuplicatesReport report;
  QStringList copies;
  for (int g = 0; g < 120; ++g) {
    kit::DupGroup group;
    group.hash = QStringLiteral("h%1").arg(g);
    group.bytes = 2'000'000;
    for (int c = 0; c <= g % 4; ++c) {
      const QString path = QStringLiteral("/home/ana/Copias/%1/foto %2.jpg").arg(c).arg(g);
      group.files.push_back({path, QStringLiteral("foto %1.jpg").arg(g), std::nullopt, false, c == 0});
      copies << path;
    }
    group.wasted = group.bytes * (group.files.size() - 1);
    report.groups.push_back(group);
  }
  report.groupCount = static_cast<std::int64_t>(report.groups.size());
  f.session.setDuplicates(report);
  ClutterResults page(f.session);
  design::testing::showActive(page, {684, 404});
  auto* list = qobject_cast<DuplicateList*>(page.list());
  ASSERT_TRUE(list);
  const auto name = [](QWidget* w) {
    auto* box = qobject_cast<design::RoundCheckbox*>(w);
    return box ? box->accessibleText() : QStringLiteral("(%1)").arg(w->metaObject()->className());
  };
  QWidget* pill = page.pills()->pill(1);
  pill->setFocus(Qt::TabFocusReason);

  const QStringList forward = design::testing::walkWithTab(*list->column(), true, 1000, name);
  EXPECT_EQ(forward, copies);
  QWidget* out = focusInside(page);
  EXPECT_TRUE(out && !list->isAncestorOf(out));
  const QStringList back = design::testing::walkWithTab(*list->column(), false, 1000, name);
  EXPECT_EQ(back, QStringList(copies.rbegin(), copies.rend()));
  EXPECT_EQ(focusInside(page), pill);
}

}  // namespace
}  // namespace sorvel::clutter
