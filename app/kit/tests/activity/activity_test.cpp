#include "kit/activity/activity.h"

#include <gtest/gtest.h>

#include <time.h>

#include <limits>

#include "kit/core/computer_name.h"
#include "test_env.h"

namespace sorvel::kit {
namespace {

using Activity::Recommendation;

// Madrid time, whose clocks move on the last Sundays of March and October.
class ActivityTest : public ::testing::Test {
 protected:
  ActivityTest() { tzset(); }
  ~ActivityTest() override {
    tzset();
  }
  testing::EnvVar tz{"TZ", "Europe/Madrid"};
};

QDateTime local(int y, int m, int d, int h = 0, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)); }

CleanupRecord record(const QDateTime& date, std::int64_t freed, std::int64_t removed = 1) {
  return CleanupRecord{date, freed, removed, {QStringLiteral("x")}};
}

TEST_F(ActivityTest, WeeksStartOnLocalMondaysAndCountTheirOwnRecords) {
  // Sunday 5 April 2026: the last week starts on Monday 30 March, the day
  // after the change to summer time.
  const QDateTime now = local(2026, 4, 5, 23, 30);
  const std::vector<CleanupRecord> records = {
      record(local(2026, 3, 30), 1500000000),           // the current week's first instant
      record(local(2026, 3, 29, 23, 59), 7),            // the Sunday before: the week before
      record(local(2026, 4, 6), 1000),                   // next Monday 00:00: not shown
      record(local(2026, 2, 9), 40),                     // the first week's Monday
      record(local(2026, 2, 8, 23, 59), 999),            // older than the first week
      record(local(2026, 3, 3), -500),                   // negative counts as 0
      record(local(2026, 3, 4), 20),
  };
  const auto weeks = Activity::weeks(records, now);
  ASSERT_EQ(weeks.size(), 8u);
  EXPECT_EQ(weeks.back().start, local(2026, 3, 30));
  EXPECT_EQ(weeks.front().start, local(2026, 2, 9));
  for (std::size_t i = 1; i < weeks.size(); ++i) {
    EXPECT_EQ(weeks[i].start.date().dayOfWeek(), 1);
    EXPECT_EQ(weeks[i].start.time(), QTime(0, 0));
    EXPECT_EQ(weeks[i - 1].start.date().addDays(7), weeks[i].start.date());
  }
  // The week of 23 March holds the change to summer time.
  const std::vector<std::uint64_t> bytes = {40, 0, 0, 20, 0, 0, 7, 1500000000};
  for (std::size_t i = 0; i < weeks.size(); ++i) EXPECT_EQ(weeks[i].bytes, bytes[i]) << i;
  // Every record but the negative one counts in the total.
  EXPECT_EQ(Activity::totalFreed(records), 1500000000u + 7 + 1000 + 40 + 999 + 20);
}

TEST_F(ActivityTest, TotalsNeverOverflow) {
  const auto max = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(Activity::totalFreed({record(local(2026, 1, 1), max), record(local(2026, 1, 2), max),
                                  record(local(2026, 1, 3), max), record(local(2026, 1, 4), -1)}),
            std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(Activity::totalFreed({}), 0u);
}

TEST_F(ActivityTest, GigabyteTicksOnOneTwoFiveSteps) {
  const struct {
    std::uint64_t tallest;
    std::int64_t step;
    std::vector<std::int64_t> values;
  } rows[] = {
      {0, 1, {0, 1}},
      {1500000000, 1, {0, 1, 2}},
      {4000000000, 1, {0, 1, 2, 3, 4}},
      {5200000000, 2, {0, 2, 4, 6}},
      {23000000000, 5, {0, 5, 10, 15, 20, 25}},
      {310000000000, 100, {0, 100, 200, 300, 400}},
      {999, 1, {0, 1}},
  };
  for (const auto& row : rows) {
    const auto ticks = Activity::gbTicks(row.tallest);
    EXPECT_EQ(ticks.step, row.step) << row.tallest;
    EXPECT_EQ(ticks.values, row.values) << row.tallest;
  }
  EXPECT_EQ(Activity::gbLabel(12000), QStringLiteral("12.000 GB"));
}

TEST_F(ActivityTest, DatesInSpanish) {
  EXPECT_EQ(Activity::longDate(local(2025, 3, 3, 0, 10)), QStringLiteral("3 de marzo de 2025"));
  // Late in the evening local time is still that local day.
  EXPECT_EQ(Activity::longDate(local(2025, 12, 31, 23, 50)), QStringLiteral("31 de diciembre de 2025"));
  EXPECT_EQ(Activity::axisDate(local(2026, 2, 16)), QStringLiteral("16 feb"));
  EXPECT_EQ(Activity::sinceText({record(local(2026, 3, 1), 1), record(local(2025, 3, 3), 1)}),
            QStringLiteral("Desde el 3 de marzo de 2025"));
  EXPECT_EQ(Activity::sinceText({}), std::nullopt);

  const QDateTime now = local(2026, 4, 5, 12);
  EXPECT_EQ(Activity::historyDate(now.addDays(-3), now), QStringLiteral("Hace 3 días"));
  EXPECT_EQ(Activity::historyDate(now.addDays(-1), now), QStringLiteral("Ayer"));
  EXPECT_EQ(Activity::historyDate(now.addSecs(-2 * 3600), now), QStringLiteral("Hace 2 horas"));
}

TEST_F(ActivityTest, DiskInUseStaysWithinTheTotal) {
  const auto use = [](std::uint64_t total, std::uint64_t available) {
    SystemInfo s;
    s.diskTotal = total;
    s.diskAvailable = available;
    return Activity::diskUse(s);
  };
  const auto normal = use(494000000000, 263000000000);
  ASSERT_TRUE(normal);
  EXPECT_EQ(normal->used, 231000000000u);
  EXPECT_EQ(normal->text, QStringLiteral("231 GB de 494 GB usados"));
  EXPECT_NEAR(normal->fraction, 231.0 / 494.0, 1e-12);
  // More available than the total: nothing in use, not a wrapped count.
  const auto odd = use(100, 250);
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->used, 0u);
  EXPECT_EQ(odd->fraction, 0);
  EXPECT_EQ(use(0, 10), std::nullopt);
  EXPECT_EQ(Activity::diskUse(std::nullopt), std::nullopt);
}

TEST_F(ActivityTest, StateWordAndScore) {
  EXPECT_EQ(Activity::stateWord(std::nullopt), QStringLiteral("Sin datos aún"));
  EXPECT_EQ(Activity::stateWord(Health{HealthStatus::attention, 62, {}}), QStringLiteral("Requiere atención"));
  EXPECT_DOUBLE_EQ(Activity::scoreFraction(Health{HealthStatus::attention, 62, {}}), 0.62);
  EXPECT_EQ(Activity::scoreFraction(std::nullopt), 0);
  EXPECT_EQ(Activity::scoreFraction(Health{HealthStatus::excellent, 140, {}}), 1);
}

QStringList titles(const std::vector<Recommendation>& items) {
  QStringList out;
  for (const auto& item : items) out << item.title;
  return out;
}

TEST_F(ActivityTest, RecommendationsInOrder) {
  const QDateTime now = local(2026, 4, 5, 12);
  Activity::RecommendationInputs fresh;
  fresh.now = now;

  Activity::RecommendationInputs clear = fresh;
  clear.latestCleanup = now.addDays(-3);
  clear.protection = ProtectionPhaseKind::ready;
  clear.fullDiskAccess = true;
  clear.notifications = NotificationStatus::authorized;

  const auto with = [&](auto change) {
    Activity::RecommendationInputs in = clear;
    change(in);
    return titles(Activity::recommendations(in));
  };

  const auto first = Activity::recommendations(fresh);
  EXPECT_EQ(titles(first), (QStringList{"Haz una puesta a punto", "Revisa la protección", "Da acceso total al disco",
                                        "Activa los avisos"}));
  EXPECT_EQ(first[0].detail, QStringLiteral("Aún no has analizado este Mac."));
  EXPECT_EQ(first[0].action, Recommendation::Action::tuneupScan);
  EXPECT_EQ(first[1].action, Recommendation::Action::checkProtection);
  EXPECT_EQ(first[2].action, Recommendation::Action::askDiskAccess);
  EXPECT_EQ(first[3].action, Recommendation::Action::askNotifications);

  const auto allClear = Activity::recommendations(clear);
  ASSERT_EQ(allClear.size(), 1u);
  EXPECT_EQ(allClear[0].title, QStringLiteral("Todo en orden"));
  EXPECT_EQ(allClear[0].action, Recommendation::Action::none);

  EXPECT_EQ(with([](auto& in) { in.protectionWarnings = 1; }), QStringList{"1 cosa que revisar en Protección"});
  EXPECT_EQ(with([](auto& in) { in.protectionWarnings = 3; }), QStringList{"3 cosas que revisar en Protección"});
  // A running or failed check adds nothing.
  EXPECT_EQ(with([](auto& in) { in.protection = ProtectionPhaseKind::scanning; }), QStringList{"Todo en orden"});
  EXPECT_EQ(with([](auto& in) { in.protection = ProtectionPhaseKind::failed; }), QStringList{"Todo en orden"});
  // The cloud only when ready with something selected.
  EXPECT_EQ(with([](auto& in) { in.cloud = CloudPhaseKind::ready; }), QStringList{"Todo en orden"});
  EXPECT_EQ(with([](auto& in) {
              in.cloud = CloudPhaseKind::ready;
              in.cloudSelectedBytes = 2500000000;
            }),
            QStringList{"Libera 2,5 GB de la nube"});
  EXPECT_EQ(with([](auto& in) {
              in.cloud = CloudPhaseKind::scanning;
              in.cloudSelectedBytes = 2500000000;
            }),
            QStringList{"Todo en orden"});
  // Provisional or ephemeral notifications still ask.
  EXPECT_EQ(with([](auto& in) { in.notifications = NotificationStatus::provisional; }),
            QStringList{"Activa los avisos"});
  EXPECT_EQ(with([](auto& in) { in.notifications = NotificationStatus::ephemeral; }),
            QStringList{"Activa los avisos"});
  // A desktop without a notification service has nothing to turn on.
  EXPECT_EQ(with([](auto& in) { in.notifications = NotificationStatus::unavailable; }), QStringList{"Todo en orden"});
  // A week to the second is not yet more than a week.
  EXPECT_EQ(with([&](auto& in) { in.latestCleanup = now.addSecs(-604800); }), QStringList{"Todo en orden"});
  const auto stale = Activity::recommendations([&] {
    auto in = clear;
    in.latestCleanup = now.addSecs(-604801);
    return in;
  }());
  ASSERT_EQ(stale.size(), 1u);
  EXPECT_EQ(stale[0].detail, QStringLiteral("Hace más de una semana de la última limpieza."));
}

TEST(ComputerName, PrettyNameThenHostNameThenThisMac) {
  EXPECT_EQ(ComputerName::choose(QStringLiteral(" Portátil de Ana "), "ana-pc"), QStringLiteral("Portátil de Ana"));
  EXPECT_EQ(ComputerName::choose(QStringLiteral("  "), "ana-pc"), QStringLiteral("ana-pc"));
  EXPECT_EQ(ComputerName::choose(std::nullopt, "ana-pc"), QStringLiteral("ana-pc"));
  EXPECT_EQ(ComputerName::choose(std::nullopt, ""), std::nullopt);
  EXPECT_EQ(FixedComputerName(std::nullopt).name(), QStringLiteral("Este Mac"));
}

}  // namespace
}  // namespace sorvel::kit
