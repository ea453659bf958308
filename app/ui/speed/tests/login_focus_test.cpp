// Velocidad's login items, in the room the page has in a window of
// 980 × 640, scrolled down with the wheel: "Quitar" pressed with the
// keyboard keeps the focus in its place while the removal runs, and once
// the session's answer takes the row away the next row's "Quitar" has it.
#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include "fake_engine.h"
#include "kit/core/feedback.h"
#include "kit/core/settings.h"
#include "kit/core/write_queue.h"
#include "ui/design/busy_link.h"
#include "ui/design/tests/focus_checks.h"
#include "ui/design/tests/frames.h"
#include "ui/speed/speed_results.h"
#include "ui/speed/startup_section.h"

namespace sorvel::speed {
namespace {

using design::testing::focusInside;
using design::testing::quitarOf;

TEST(SpeedLoginFocus, ARemovedRowHandsTheFocusToTheNextRow) {
  QTemporaryDir dir;
  kit::testing::FakeEngine fake;
  kit::Settings settings(dir.filePath(QStringLiteral("settings.json")));
  kit::Feedback feedback(settings, std::make_shared<kit::SoundLog>());
  kit::WriteQueue queue;
  kit::MaintenanceSession session(fake.client(), queue, feedback);
  session.show(kit::MaintenancePhaseKind::ready, kit::MaintenanceProbe{0, false, {}}, {});
  SpeedResults page(session);
  design::testing::showActive(page, {684, 404});
  auto* scroller = page.findChild<QScrollArea*>();
  ASSERT_TRUE(scroller && page.startup());
  design::testing::turnWheel(*scroller, 20);
  const int scrolled = scroller->verticalScrollBar()->value();
  ASSERT_GT(scrolled, 0);
  // The removable items first, by name: Google, Spotify, Zoom.
  const QList<QWidget*> rows = page.startup()->rows();
  ASSERT_GE(rows.size(), 3);
  QAbstractButton* quitar = quitarOf(rows[1]);
  ASSERT_TRUE(quitar && quitar->isVisible());
  quitar->setFocus(Qt::TabFocusReason);

  fake.setStdout(QStringLiteral("startup-remove"),
                 kit::testing::jsonLine({{"event", "startup_remove_report"},
                                         {"report", {{"error", nullptr}, {"id", rows[1]->objectName().toStdString()},
                                                     {"reason", nullptr}, {"status", "removed"}}}}));
  QTest::keyClick(quitar, Qt::Key_Space);
  ASSERT_FALSE(session.removingStartup().isEmpty());
  EXPECT_EQ(focusInside(page), rows[1]->findChild<design::BusyLink*>()->spinner());
  EXPECT_EQ(scroller->verticalScrollBar()->value(), scrolled);
  ASSERT_TRUE(kit::testing::waitUntil([&] { return session.removingStartup().isEmpty(); }));
  EXPECT_EQ(focusInside(page), quitarOf(rows[2]));
  EXPECT_EQ(scroller->verticalScrollBar()->value(), scrolled);
}

}  // namespace
}  // namespace sorvel::speed
