// Desorden's large files in the room the page has in a window of
// 980 × 640, scrolled down with the wheel, the keyboard focus on a row's
// box: the session's answer after a move to the Trash lists the files
// again, and the focus stays on the list, not on a row that now shows
// another file.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTemporaryDir>

#include "kit/core/feedback.h"
#include "kit/core/settings.h"
#include "kit/core/wall_clock.h"
#include "kit/core/write_queue.h"
#include "ui/clutter/clutter_results.h"
#include "ui/design/tests/focus_checks.h"

namespace sorvel::clutter {
namespace {

using design::testing::focusInside;

TEST(ClutterFocus, AnAnswerLeavesTheFocusOnTheList) {
  QTemporaryDir dir;
  kit::Settings settings(dir.filePath(QStringLiteral("settings.json")));
  kit::Feedback feedback(settings, std::make_shared<kit::SoundLog>());
  kit::WriteQueue queue;
  kit::ClutterSession session(kit::EngineClient(dir.filePath(QStringLiteral("no-engine"))), queue, feedback);
  kit::WallClock::Fixed clock(QDateTime(QDate(2026, 12, 13), QTime(10, 0), Qt::UTC));
  session.show(kit::ClutterPhaseKind::ready, kit::ClutterTab::large);
  ClutterResults page(session);
  design::testing::showActive(page, {684, 404});
  auto* list = qobject_cast<LargeList*>(page.list());
  ASSERT_TRUE(list);
  design::VirtualColumn& column = *list->column();
  design::testing::turnWheel(column, 1);
  const auto rows = column.rowsInView();
  ASSERT_GE(rows.size(), 2u);
  static_cast<FileRow*>(rows[1].second)->checkbox()->setFocus(Qt::TabFocusReason);

  kit::LargeFilesReport fewer = *session.large();
  fewer.files.erase(fewer.files.begin());
  session.setLarge(fewer);
  EXPECT_EQ(focusInside(page), &column);
}

}  // namespace
}  // namespace sorvel::clutter
