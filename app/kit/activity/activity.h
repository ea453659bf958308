#pragma once
// What the activity page derives from the history and the sessions: the
// bytes freed week by week, the total, the chart's gigabyte ticks, the
// page's dates in Spanish (Spain), the disk in use and the recommendations
// with the actions behind them. Pure functions of their inputs (the current
// time is always passed in), so the page only draws.
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "kit/core/disk_phases.h"
#include "kit/core/engine_models.h"
#include "kit/core/history.h"
#include "kit/core/module.h"
#include "kit/core/permission_center.h"
#include "kit/protection/protection_session.h"

namespace sorvel::kit {

class AppModel;

namespace Activity {

// One bar of the freed-space chart: a week from Monday 00:00 local time.
struct Week {
  QDateTime start;
  std::uint64_t bytes = 0;
  bool operator==(const Week&) const = default;
};

// Exactly eight weeks, oldest first, the last holding `now`. A record counts
// in the week whose start it is at or after and whose next start it is
// before; negative freed bytes count as 0. Weeks begin at the local start
// of their Monday, so a day that loses or gains an hour keeps its edges.
std::vector<Week> weeks(const std::vector<CleanupRecord>& records, const QDateTime& now);

// Every record's freed bytes, negatives as 0, without overflowing.
std::uint64_t totalFreed(const std::vector<CleanupRecord>& records);

// The y axis of the chart, in whole gigabytes: a step of 1, 2 or 5 × 10ⁿ GB
// giving at most five steps, and the ticks from 0 up to the first at or
// above the tallest bar (0 and 1 for an empty chart).
struct GbTicks {
  std::int64_t step = 1;
  std::vector<std::int64_t> values;
  bool operator==(const GbTicks&) const = default;
};
GbTicks gbTicks(std::uint64_t tallestBytes);
// "12 GB", the number grouped the Spanish way.
QString gbLabel(std::int64_t gigabytes);

// "3 de marzo de 2025": the local calendar date of `date`.
QString longDate(const QDateTime& date);
// "3 mar": the axis label of a week.
QString axisDate(const QDateTime& date);
// "Desde el 3 de marzo de 2025" for the oldest record; none without records.
std::optional<QString> sinceText(const std::vector<CleanupRecord>& newestFirst);
// "Hace 3 días", "Ayer": the date relative to `now`, first letter upper-cased.
QString historyDate(const QDateTime& date, const QDateTime& now);

// The disk in use: total less what is available, never below 0, and the
// share in 0…1; none without a total.
struct DiskUse {
  std::uint64_t used = 0;
  std::uint64_t total = 0;
  double fraction = 0;
  QString text;  // "231 GB de 494 GB usados"
  bool operator==(const DiskUse&) const = default;
};
std::optional<DiskUse> diskUse(const std::optional<SystemInfo>& system);

// What the state card says for a health record (or none).
QString stateWord(const std::optional<Health>& health);
// The ring's fraction: the score ÷ 100 within 0…1; 0 without a record.
double scoreFraction(const std::optional<Health>& health);

// One recommendation.
struct Recommendation {
  enum class Art { tuneup, protection, cloud, activity, diskAccess, notifications };
  enum class Action { tuneupScan, openProtection, checkProtection, openCloud, askDiskAccess, askNotifications, none };
  Art art = Art::activity;
  QString title;  // also its identity in the list
  QString detail;
  Action action = Action::none;
  bool operator==(const Recommendation&) const = default;
};

// What the recommendations read.
struct RecommendationInputs {
  std::optional<QDateTime> latestCleanup;  // the newest record's date
  ProtectionPhaseKind protection = ProtectionPhaseKind::idle;
  int protectionWarnings = 0;
  CloudPhaseKind cloud = CloudPhaseKind::idle;
  std::uint64_t cloudSelectedBytes = 0;
  bool fullDiskAccess = false;
  NotificationStatus notifications = NotificationStatus::notDetermined;
  QDateTime now;
};
RecommendationInputs inputsOf(const AppModel& model, const std::vector<CleanupRecord>& newestFirst,
                              const QDateTime& now);

// The rules in order: a tune-up when there is no history or the last one is
// more than a week old, the protection check, the cloud, disk access,
// notifications (not where the desktop has no notification service: there
// is nothing to turn on); "Todo en orden" alone when none applies.
std::vector<Recommendation> recommendations(const RecommendationInputs& in);

// Runs a recommendation's action: modules switch, scans start, permission
// cards show alone.
void perform(Recommendation::Action action, AppModel& model);

}  // namespace Activity

}  // namespace sorvel::kit
