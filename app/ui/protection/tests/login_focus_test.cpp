// Protección's risky login items, in the room the page has in a window of
// 980 × 640, scrolled down with the wheel: "Quitar" pressed with the
// keyboard keeps the focus in its place while the removal runs, and once
// the session's answer takes the row away the next row's "Quitar" has it.
#include <gtest/gtest.h>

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
#include "ui/protection/protection_cards.h"
#include "ui/protection/protection_results.h"

namespace sorvel::protection {
namespace {

using design::testing::focusInside;
using design::testing::quitarOf;

// Item n gets the id "user:agent-n" and the name "Agente n", and is removable so its row offers
// "Quitar". For n = 1 that is "user:agent-1", the id the canned removal report below names.
kit::ProtectionSession::Risky riskyItem(int n) {
  kit::StartupItem item;
  item.id = QStringLiteral("user:agent-") + QString::number(n);
  item.name = QStringLiteral("Agente ") + QString::number(n);
  item.removable = true;
  return {item, {kit::StartupRisk::knownAdware}};
}

TEST(ProtectionLoginFocus, ARemovedRowHandsTheFocusToTheNextRow) {
  QTemporaryDir dir;
  kit::testing::FakeEngine fake;
  kit::Settings settings(dir.filePath(QStringLiteral("settings.json")));
  kit::Feedback feedback(settings, std::make_shared<kit::SoundLog>());
  kit::WriteQueue queue;
  kit::ProtectionSession session(fake.client(), queue, feedback);
  session.show(kit::ProtectionPhaseKind::ready, false);
  // Three rows, so the middle one has a row after it to take the focus once it goes.
  session.setRisky({riskyItem(0), riskyItem(1), riskyItem(2)});
  ProtectionActions actions;
  actions.opensLink = [](const QString&) { return false; };
  ProtectionResults page(session, actions);
  // Shown and active, so keyboard focus and key clicks reach the buttons. At 684 × 404 the cards
  // overflow, which lets the wheel scroll them.
  design::testing::showActive(page, {684, 404});
  auto* card = page.findChild<StartupCard*>();
  ASSERT_TRUE(card);
  // The scroll value is kept to check that neither the key press nor the row's removal moves the
  // page.
  design::testing::turnWheel(*page.scroller(), 2);
  const int scrolled = page.scroller()->verticalScrollBar()->value();
  ASSERT_GT(scrolled, 0);
  const QList<QWidget*> rows = card->rows();
  ASSERT_EQ(rows.size(), 3);
  // The middle row's button. Tab focus reason makes it a keyboard focus, as a user tabbing to it
  // would have.
  QAbstractButton* quitar = quitarOf(rows[1]);
  ASSERT_TRUE(quitar && quitar->isVisible());
  quitar->setFocus(Qt::TabFocusReason);

  // This has to be set before the key press, because the press starts the "startup-remove" run
  // that reads this answer. It reports "user:agent-1", the item behind rows[1], as removed.
  fake.setStdout(QStringLiteral("startup-remove"),
                 kit::testing::jsonLine({{"event", "startup_remove_report"},
                                         {"report", {{"error", nullptr}, {"id", "user:agent-1"},
                                                     {"reason", nullptr}, {"status", "removed"}}}}));
  QTest::keyClick(quitar, Qt::Key_Space);
  ASSERT_FALSE(session.removing().isEmpty());
  // While the removal is in flight the row shows its busy mark instead of "Quitar", and the mark's
  // spinner must hold the focus.
  EXPECT_EQ(focusInside(page), rows[1]->findChild<design::BusyLink*>()->spinner());
  EXPECT_EQ(page.scroller()->verticalScrollBar()->value(), scrolled);
  ASSERT_TRUE(kit::testing::waitUntil([&] { return session.removing().isEmpty(); }));
  // rows was taken before the removal, so rows[2] is still the third item's row, now next after
  // the removed one.
  EXPECT_EQ(focusInside(page), quitarOf(rows[2]));
  EXPECT_EQ(page.scroller()->verticalScrollBar()->value(), scrolled);
}

}  // namespace
}  // namespace sorvel::protection
