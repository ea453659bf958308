// The activity page in the main window: empty, and with seven cleanups, a
// health answer and the disk; the recommendations' clicks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <algorithm>
#include <QTest>

#include "kit/activity/activity.h"
#include "kit/cleanup/cleanup_session.h"
#include "kit/core/wall_clock.h"
#include "kit/protection/protection_session.h"
#include "ui/activity/activity_screen.h"
#include "ui/activity/freed_card.h"
#include "ui/activity/recommendations_card.h"
#include "ui/design/accessibility.h"
#include "ui/design/score_ring.h"
#include "ui/design/tests/focus_checks.h"
#include "ui/shell/main_window.h"
#include "ui/tests/grab/grab.h"

namespace sorvel::grab {
namespace {

using activity::ActivityScreen;
namespace Ink = design::Ink;

class ActivityGrab : public ::testing::Test {
 protected:
  // Wednesday 15 April 2026, noon UTC.
  const QDateTime now{QDate(2026, 4, 15), QTime(12, 0), Qt::UTC};

  ActivityGrab() {
    // The window asks for the system's health when it opens: let that answer
    // land before a test sets its own.
    grab(window(), QStringLiteral("activity-start"));
    EXPECT_TRUE(waitFor([&] { return rig.model().session().system().has_value(); }));
    rig.model().session().setHealth(std::nullopt);
    rig.model().session().setSystem(std::nullopt);
  }
  ActivityScreen* show(const QString& name) {
    rig.model().setModule(kit::Module::activity);
    grab(window(), name);
    return window().findChild<ActivityScreen*>();
  }
  void addRecord(int daysAgo, std::int64_t freed, std::int64_t removed) {
    rig.model().container().insert({now.addDays(-daysAgo), freed, removed, {QStringLiteral("chrome")}});
  }
  shell::MainWindow& window() { return *rig.mainWindow(); }

  kit::WallClock::Fixed clock{now};
  GrabSetup setup;
  ShellRig rig{setup};
};

TEST_F(ActivityGrab, EmptyHistoryAndNoHealthYet) {
  auto* page = show(QStringLiteral("activity-empty"));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->title()->text(), QStringLiteral("Actividad"));
  EXPECT_EQ(page->since(), QString());
  EXPECT_EQ(page->state()->word(), QStringLiteral("Sin datos aún"));
  EXPECT_EQ(page->state()->wordColor(), Ink::textTertiary);
  EXPECT_EQ(page->state()->ring()->value(), 0);
  EXPECT_FALSE(page->state()->disk()->isVisible());
  EXPECT_EQ(page->freed()->total()->bytes(), 0u);
  EXPECT_TRUE(page->freed()->total()->accessibleText().contains(QStringLiteral("Aún no has limpiado con Sorvel")));
  ASSERT_EQ(page->freed()->chart()->weeks().size(), 8u);
  for (const auto& week : page->freed()->chart()->weeks()) EXPECT_EQ(week.bytes, 0u);
  EXPECT_EQ(page->history()->emptyText(), QStringLiteral("Cuando limpies, verás aquí cuánto liberaste y cuándo."));
  // The sentence is shown whole, across the card's width: its rectangle
  // spans the card inside its padding and is tall enough for its lines.
  const QLabel* empty = page->history()->emptyLine();
  const QRect card = page->history()->rect();
  EXPECT_EQ(empty->width(), card.width() - 2 * 24);
  const QRect shown(empty->mapTo(page->history(), QPoint(0, 0)), empty->size());
  EXPECT_TRUE(card.adjusted(24, 24, -24, -24).contains(shown));
  const QRect needed =
      empty->fontMetrics().boundingRect(QRect(0, 0, empty->width(), 1000), Qt::TextWordWrap, empty->text());
  EXPECT_LE(needed.width(), empty->width());
  EXPECT_GE(empty->height(), needed.height());
  EXPECT_LE(needed.height(), 2 * empty->fontMetrics().lineSpacing());
  const auto& items = page->recommendations()->items();
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items[0].title, QStringLiteral("Haz una puesta a punto"));
  EXPECT_EQ(items[0].detail, QStringLiteral("Aún no has analizado este Mac."));
  EXPECT_EQ(items[1].title, QStringLiteral("Revisa la protección"));
  EXPECT_TRUE(textsOf(window()).contains(QStringLiteral("Recomendaciones")));
}

TEST_F(ActivityGrab, SevenCleanupsHealthAndDisk) {
  const std::vector<std::pair<int, std::int64_t>> history = {
      {3, 1500000000}, {5, 200000000}, {9, 2000000000}, {12, 1}, {20, 0}, {30, 300000000}, {400, 5000000000}};
  for (const auto& [days, freed] : history) addRecord(days, freed, days == 3 ? 1 : days);
  auto& session = rig.model().session();
  session.setHealth(kit::Health{kit::HealthStatus::attention, 62, {}});
  kit::SystemInfo system;
  system.diskTotal = 494000000000;
  system.diskAvailable = 263000000000;
  session.setSystem(system);
  auto* page = show(QStringLiteral("activity-history"));
  ASSERT_TRUE(page);
  const QImage shot = grab(window(), QStringLiteral("activity-history"));

  EXPECT_EQ(page->since(), kit::Activity::sinceText(rig.model().container().records()));
  EXPECT_TRUE(page->since().startsWith(QStringLiteral("Desde el ")));
  EXPECT_TRUE(page->since().endsWith(QStringLiteral(" de 2025")));

  EXPECT_EQ(page->state()->word(), QStringLiteral("Requiere atención"));
  EXPECT_EQ(page->state()->wordColor(), design::Palette::healthAttention);
  EXPECT_EQ(page->state()->ring()->accessibleText(), QStringLiteral("Salud 62 %"));
  EXPECT_DOUBLE_EQ(page->state()->ring()->shown(), 0.62);
  EXPECT_EQ(page->state()->diskText(), QStringLiteral("231 GB de 494 GB usados"));
  EXPECT_NEAR(page->state()->diskBar()->value(), 231.0 / 494.0, 1e-9);

  // The arc starts at twelve o'clock in the state colour; the empty part of
  // the track (lower left, past 62 %) is not.
  auto* ring = page->state()->ring();
  const QRect circle = ring->ringRect().toRect();
  EXPECT_EQ(circle.size(), QSize(112, 112));
  // The circle itself stands at the card's inner edge; its glow spreads
  // into the card's padding.
  EXPECT_EQ(ring->mapTo(page->state(), circle.topRight()).x(), page->state()->width() - 24 - 1);
  const QPoint top = ring->mapTo(&window(), QPoint(circle.center().x() + 3, circle.top() + 4));
  EXPECT_GT(shareNear(shot, QRect(top - QPoint(2, 2), QSize(5, 5)), design::Palette::healthAttention, 90), 0.2);
  const QPoint lowerLeft = ring->mapTo(&window(), circle.topLeft() + QPoint(8, circle.height() / 2 + 20));
  EXPECT_EQ(shareNear(shot, QRect(lowerLeft - QPoint(2, 2), QSize(5, 5)), design::Palette::healthAttention, 60), 0);

  EXPECT_EQ(page->freed()->total()->bytes(), 9000000001u);
  const auto& weeks = page->freed()->chart()->weeks();
  ASSERT_EQ(weeks.size(), 8u);
  // Sunday 12 April (3 days), Friday 10 and Monday 6 April fall in the week
  // before this one; nothing yet in this week.
  EXPECT_EQ(weeks[6].bytes, 3700000000u);
  EXPECT_EQ(weeks[7].bytes, 0u);
  // The tallest bar is filled with the cleanup world's colours.
  auto* chart = page->freed()->chart();
  const QRectF bar = chart->barRect(6);
  ASSERT_FALSE(bar.isEmpty());
  const QPoint mid = chart->mapTo(&window(), bar.center().toPoint());
  const QColor fill = colorAt(shot, mid);
  EXPECT_GT(fill.greenF(), fill.redF());
  EXPECT_GT(fill.greenF(), 0.3);

  const auto rows = page->history()->rows();
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].date, QStringLiteral("Hace 3 días"));
  EXPECT_EQ(rows[0].count, QStringLiteral("1 elemento"));
  EXPECT_EQ(rows[0].size, QStringLiteral("1,5 GB"));
  EXPECT_EQ(rows[4].count, QStringLiteral("20 elementos"));
  EXPECT_EQ(rows[4].size, QStringLiteral("0 B"));
  EXPECT_EQ(page->history()->emptyText(), QString());
  // A cleanup 3 days ago: no tune-up to recommend.
  for (const auto& item : page->recommendations()->items())
    EXPECT_NE(item.title, QStringLiteral("Haz una puesta a punto"));
}

// The chart's painted texts lie inside the chart, at the window's least
// size as at its default: the first date, wider than the half week it
// would stand over, starts at the chart's edge instead of past it, and
// still under its week. No two texts meet, and the date is painted where
// its box says.
TEST_F(ActivityGrab, TheChartsTextsLieInsideTheChart) {
  for (int i = 0; i < 7; ++i) addRecord(7 * i + 1, 1'000'000'000LL * (i + 2), 3);
  for (const QSize size : {QSize(980, 640), QSize(1180, 760)}) {
    SCOPED_TRACE(size.width());
    window().resize(size);
    auto* page = show(QStringLiteral("activity-chart-%1").arg(size.width()));
    ASSERT_TRUE(page);
    ASSERT_EQ(window().size(), size);
    const QImage shot = grab(window(), QStringLiteral("activity-chart-%1").arg(size.width()));
    const auto* chart = page->freed()->chart();
    const auto labels = chart->labels();
    ASSERT_EQ(labels.size(), chart->ticks().values.size() + 4);
    for (std::size_t i = 0; i < labels.size(); ++i) {
      EXPECT_TRUE(QRectF(chart->rect()).contains(labels[i].box)) << labels[i].text.toStdString();
      for (std::size_t j = i + 1; j < labels.size(); ++j)
        EXPECT_FALSE(labels[i].box.intersects(labels[j].box)) << labels[i].text.toStdString() << " and "
                                                              << labels[j].text.toStdString();
    }
    const auto& first = labels[chart->ticks().values.size()];
    EXPECT_EQ(first.text, kit::Activity::axisDate(chart->weeks().front().start));
    const QRectF plot = chart->plotRect();
    const double week = plot.width() / 8;
    EXPECT_LT(first.box.left(), plot.left() + week / 2);
    EXPECT_GT(first.box.right(), plot.left() + week / 2);
    // Ink in the first columns of the date's box: its first letter.
    const QRect box = first.box.toAlignedRect().translated(chart->mapTo(&window(), QPoint()));
    const QColor ground = colorAt(shot, QPoint(box.left() + 1, box.top() - 3));
    int inked = 0;
    for (int x = box.left(); x < box.left() + 4; ++x)
      for (int y = box.top(); y <= box.bottom(); ++y) inked += distance(colorAt(shot, {x, y}), ground) > 40;
    EXPECT_GT(inked, 0);
  }
}

// A cleanup recorded while the page is open takes the tune-up row away at
// once, before the event loop turns: a picture taken then (a snapshot run
// waits inside its own loop) must not show the old rows beside the new.
TEST_F(ActivityGrab, ANewCleanupReplacesTheRecommendationRowsAtOnce) {
  auto* page = show(QStringLiteral("activity-before-cleanup"));
  ASSERT_TRUE(page);
  ASSERT_EQ(page->recommendations()->items().front().title, QStringLiteral("Haz una puesta a punto"));
  addRecord(1, 1500000000, 3);
  ASSERT_NE(page->recommendations()->items().front().title, QStringLiteral("Haz una puesta a punto"));
  EXPECT_FALSE(textsOf(window()).contains(QStringLiteral("Haz una puesta a punto")));
  grab(window(), QStringLiteral("activity-after-cleanup"));
  EXPECT_FALSE(textsOf(window()).contains(QStringLiteral("Haz una puesta a punto")));
  EXPECT_TRUE(page->recommendations()->row(QStringLiteral("Revisa la protección"))->isVisible());
}

// A step that comes while the page is on screen (a protection check that
// found things to look at) shows at once: in the first frame after the
// card grows, its row is drawn as it rests, not waiting for its turn.
TEST_F(ActivityGrab, AStepThatComesWhileThePageIsOnScreenShowsAtOnce) {
  auto* page = show(QStringLiteral("activity-before-check"));
  ASSERT_TRUE(page);
  const std::size_t before = page->recommendations()->items().size();
  rig.model().protection().show(kit::ProtectionPhaseKind::ready, true);
  const auto& items = page->recommendations()->items();
  const auto found = std::find_if(items.begin(), items.end(), [](const kit::Activity::Recommendation& item) {
    return item.title.endsWith(QStringLiteral("que revisar en Protección"));
  });
  ASSERT_NE(found, items.end());
  EXPECT_EQ(items.size(), before);
  // The event loop turns once: the new rows show and are laid out.
  QCoreApplication::processEvents();
  QWidget* row = page->recommendations()->row(found->title);
  ASSERT_TRUE(row && row->isVisible());
  const QRect at(row->mapTo(&window(), QPoint()), row->size());
  const QImage first = grabPartWay(window(), QStringLiteral("activity-check-first-frame"));
  const QImage resting = grab(window(), QStringLiteral("activity-check-resting"));
  EXPECT_TRUE(first.copy(at) == resting.copy(at)) << "the new row is not drawn as it rests in its first frame";
}

// The keyboard focus on a recommendation while the steps change: where its
// step stays (a protection check brings another) it goes to that step's new
// row; where its step goes (a cleanup is recorded) to the row now in its
// place. Each time in one move, which a screen reader hears once.
TEST_F(ActivityGrab, TheFocusStaysWithItsRecommendationInOneMove) {
  auto* page = show(QStringLiteral("activity-recommendation-focus"));
  ASSERT_TRUE(page);
  QApplication::setActiveWindow(&window());
  activity::RecommendationsCard* card = page->recommendations();
  const QString tuneup = QStringLiteral("Haz una puesta a punto");
  ASSERT_TRUE(card->row(tuneup));
  card->row(tuneup)->setFocus(Qt::TabFocusReason);
  {
    design::testing::HeardFocus heard;
    rig.model().protection().show(kit::ProtectionPhaseKind::ready, true);
    QWidget* row = card->row(tuneup);
    ASSERT_TRUE(row);
    EXPECT_EQ(QApplication::focusWidget(), row);
    EXPECT_EQ(heard.landed(), QStringList{design::readerName(row)});
  }
  const auto& before = card->items();
  const auto at = static_cast<std::size_t>(
      std::find_if(before.begin(), before.end(), [&](const auto& item) { return item.title == tuneup; }) -
      before.begin());
  design::testing::HeardFocus heard;
  addRecord(1, 1500000000, 3);
  const auto& items = card->items();
  ASSERT_FALSE(card->row(tuneup));
  ASSERT_FALSE(items.empty());
  QWidget* inItsPlace = card->row(items[std::min(at, items.size() - 1)].title);
  EXPECT_EQ(QApplication::focusWidget(), inItsPlace);
  EXPECT_EQ(heard.landed(), QStringList{design::readerName(inItsPlace)});
}

TEST_F(ActivityGrab, RecommendationRowsAct) {
  rig.permissions().status = kit::NotificationStatus::notDetermined;
  auto* page = show(QStringLiteral("activity-recommendations"));
  ASSERT_TRUE(page);
  setup.stall(QStringLiteral("scan"), 5);
  QWidget* tuneup = page->recommendations()->row(QStringLiteral("Haz una puesta a punto"));
  ASSERT_TRUE(tuneup);
  QTest::mouseClick(tuneup, Qt::LeftButton);
  EXPECT_EQ(rig.model().module(), kit::Module::tuneup);
  EXPECT_TRUE(rig.model().session().phase().isBusy());
  rig.model().session().cancel();

  // Permission rows show their card alone.
  page = show(QStringLiteral("activity-recommendations-again"));
  ASSERT_TRUE(page);
  QWidget* notices = page->recommendations()->row(QStringLiteral("Activa los avisos"));
  ASSERT_TRUE(notices);
  QTest::mouseClick(notices, Qt::LeftButton);
  EXPECT_EQ(rig.model().onboarding(), kit::OnboardingStep::notifications);
  EXPECT_TRUE(rig.model().onboardingIsSingle());
}

// The notification status is the system's answer, which comes after the
// page has shown: asked when the page comes on screen, the recommendations
// follow it as it comes, a step that goes taking its row away.
TEST_F(ActivityGrab, RecommendationsFollowTheNotificationStatusAnsweredLate) {
  kit::testing::FakePermissions& system = rig.permissions();
  system.holdsAnswers = true;
  auto* page = show(QStringLiteral("activity-notices-unanswered"));
  ASSERT_TRUE(page);
  // Not answered yet: the centre's status is still "not determined".
  ASSERT_TRUE(page->recommendations()->row(QStringLiteral("Activa los avisos")));
  ASSERT_FALSE(system.heldAnswers.empty()) << "the page never asked the system";
  for (const auto& answer : system.heldAnswers) answer(kit::NotificationStatus::authorized);
  system.heldAnswers.clear();
  grab(window(), QStringLiteral("activity-notices-allowed"));
  EXPECT_FALSE(page->recommendations()->row(QStringLiteral("Activa los avisos")));
  EXPECT_FALSE(textsOf(window()).contains(QStringLiteral("Activa los avisos")));

  // Denied later, in the system's settings: the next time the page shows.
  rig.model().setModule(kit::Module::cleanup);
  settle();
  page = show(QStringLiteral("activity-notices-asked-again"));
  ASSERT_EQ(system.heldAnswers.size(), 1u);
  system.heldAnswers.front()(kit::NotificationStatus::denied);
  system.heldAnswers.clear();
  grab(window(), QStringLiteral("activity-notices-denied"));
  EXPECT_TRUE(page->recommendations()->row(QStringLiteral("Activa los avisos")));
  EXPECT_TRUE(textsOf(window()).contains(QStringLiteral("Activa los avisos")));
}

}  // namespace
}  // namespace sorvel::grab
