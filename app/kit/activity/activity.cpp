/*
 * Turns cleanup history, system and health records and the app model's state into what the
 * activity page shows: weekly freed-byte bars, a running total, gigabyte ticks for the chart's
 * axis, Spanish date strings and an ordered list of recommendations. Byte sums go through
 * addClamped, so a huge history stops at the 64-bit maximum instead of wrapping. Dates are
 * formatted by ICU under one shared mutex, always from the local calendar day. inputsOf copies the
 * model's state into a plain struct so that recommendations only reads its argument, and perform
 * maps each recommendation's action back onto the model.
 */
#include "kit/activity/activity.h"

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <QTimeZone>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>

#include "kit/cleanup/cleanup_session.h"
#include "kit/cloud/cloud_session.h"
#include "kit/core/byte_format.h"
#include "kit/core/relative_date.h"
#include "kit/shell/app_model.h"

namespace sorvel::kit::Activity {

namespace {

// Zero or negative freed bytes become 0, so a record can never lower a sum and the cast to
// unsigned never wraps.
std::uint64_t freedOf(const CleanupRecord& record) {
  return record.freedBytes > 0 ? static_cast<std::uint64_t>(record.freedBytes) : 0;
}

std::uint64_t addClamped(std::uint64_t a, std::uint64_t b) {
  // Saturating add: when b is larger than the room left above a, the result is the maximum. E.g. a
  // = max − 3 and b = 5: 5 > 3, so max is returned instead of a + b wrapping round to 1.
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// The local calendar date of `date` written with an ICU pattern in es_ES.
// The date is handed to ICU as noon UTC and formatted in UTC, so ICU's own
// idea of the time zone never moves it to another day.
QString formatDate(const QDateTime& date, const char* pattern) {
  // The calendar day is taken in local time first, so a moment that is late on the 3rd locally but
  // already the 4th in UTC still prints as the 3rd.
  const QDate day = date.toLocalTime().date();
  const QDateTime noon(day, QTime(12, 0), Qt::UTC);
  // All callers share this one mutex, so only one formatter is built and used at a time, from any
  // thread.
  static std::mutex lock;
  std::lock_guard guard(lock);
  UErrorCode status = U_ZERO_ERROR;
  icu::SimpleDateFormat format(icu::UnicodeString::fromUTF8(pattern), icu::Locale("es", "ES"), status);
  // If ICU cannot build a formatter for the pattern, the result is an empty string rather than
  // partial text.
  if (U_FAILURE(status)) return {};
  // The formatter takes ownership of the created UTC zone; together with the noon-UTC input, the
  // printed day is always the local day computed above.
  format.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8("UTC")));
  icu::UnicodeString text;
  format.format(static_cast<UDate>(noon.toMSecsSinceEpoch()), text);
  // UnicodeString stores UTF-16 code units, the same units QChar holds, so the buffer is copied
  // straight into the QString.
  return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

}  // namespace

// Each of the eight weeks scans every record, so the cost is eight passes over the history;
// records need no particular order.
std::vector<Week> weeks(const std::vector<CleanupRecord>& records, const QDateTime& now) {
  const QDate today = now.toLocalTime().date();
  // dayOfWeek runs from 1 for Monday to 7 for Sunday, so adding 1 − dayOfWeek lands on this week's
  // Monday; a Thursday (4) moves back 3 days, a Monday stays put.
  const QDate monday = today.addDays(1 - today.dayOfWeek());
  std::vector<Week> out;
  out.reserve(8);
  for (int k = -7; k <= 0; ++k) {
    // Week k starts k weeks from this Monday: k = 0 is the week holding now, k = −7 the oldest, so
    // the output runs oldest first.
    Week week{monday.addDays(7 * k).startOfDay(), 0};
    // The end is the next Monday's own local start of day, taken from the date rather than start
    // plus 168 hours, so a week that spans a clock change still ends at midnight.
    const QDateTime end = monday.addDays(7 * (k + 1)).startOfDay();
    for (const CleanupRecord& record : records) {
      // Half-open range: a record exactly at a Monday's midnight counts in the week starting then
      // and never in the one before.
      if (record.date >= week.start && record.date < end) week.bytes = addClamped(week.bytes, freedOf(record));
    }
    out.push_back(week);
  }
  return out;
}

std::uint64_t totalFreed(const std::vector<CleanupRecord>& records) {
  std::uint64_t total = 0;
  // An empty history gives 0; each addition saturates at the maximum.
  for (const CleanupRecord& record : records) total = addClamped(total, freedOf(record));
  return total;
}

// Picks the smallest step among 1, 2, 5, 10, 20, 50, … GB that reaches the tallest bar in at most
// five steps.
GbTicks gbTicks(std::uint64_t tallestBytes) {
  const double tallest = static_cast<double>(tallestBytes) / 1e9;
  // Zero bytes (an empty or all-zero chart) gives step 1 and ticks 0 and 1, so the axis always has
  // a range.
  if (tallest <= 0) return {1, {0, 1}};
  constexpr std::array<std::int64_t, 3> multiples{1, 2, 5};
  std::int64_t step = 0;
  // The scale grows tenfold until some multiple fits. Example: tallest 12.3 GB needs 13 steps of 1
  // and 7 of 2, but ceil(12.3 / 5) = 3 ≤ 5, so the step is 5.
  for (std::int64_t scale = 1; step == 0; scale *= 10) {
    for (std::int64_t m : multiples) {
      if (std::ceil(tallest / static_cast<double>(m * scale)) <= 5) {
        step = m * scale;
        break;
      }
    }
  }
  GbTicks ticks{step, {}};
  // Continuing the example, 3 steps of 5 give the ticks 0, 5, 10 and 15, the last being the first
  // tick at or above 12.3.
  const auto steps = static_cast<std::int64_t>(std::ceil(tallest / static_cast<double>(step)));
  // The loop is inclusive, so steps + 1 values are pushed, starting at 0.
  for (std::int64_t i = 0; i <= std::max<std::int64_t>(steps, 1); ++i) ticks.values.push_back(i * step);
  return ticks;
}

QString gbLabel(std::int64_t gigabytes) { return ByteFormat::count(gigabytes) + QStringLiteral(" GB"); }

// Quoted 'de' is literal text in the ICU pattern; MMMM gives the full month name in Spanish.
QString longDate(const QDateTime& date) { return formatDate(date, "d 'de' MMMM 'de' y"); }

QString axisDate(const QDateTime& date) { return formatDate(date, "d MMM"); }

// The list is newest first, so back() is the oldest record and the text counts from it.
std::optional<QString> sinceText(const std::vector<CleanupRecord>& newestFirst) {
  if (newestFirst.empty()) return std::nullopt;
  return QStringLiteral("Desde el ") + longDate(newestFirst.back().date);
}

QString historyDate(const QDateTime& date, const QDateTime& now) {
  QString text = RelativeDate::string(date, now);
  // Only the first character is replaced by its upper-case form; an empty relative text is
  // returned unchanged.
  if (!text.isEmpty()) text.replace(0, 1, text.left(1).toUpper());
  return text;
}

std::optional<DiskUse> diskUse(const std::optional<SystemInfo>& system) {
  // A zero total would divide by zero in the fraction, so it is treated like a missing record.
  if (!system || system->diskTotal == 0) return std::nullopt;
  DiskUse use;
  use.total = system->diskTotal;
  // A record may report more available than its total: then nothing is used.
  use.used = use.total - std::min(system->diskAvailable, use.total);
  // used never exceeds total, so the fraction stays within 0…1.
  use.fraction = static_cast<double>(use.used) / static_cast<double>(use.total);
  use.text = ByteFormat::string(use.used) + QStringLiteral(" de ") + ByteFormat::string(use.total) +
             QStringLiteral(" usados");
  return use;
}

QString stateWord(const std::optional<Health>& health) {
  // Without a health record the card shows a fixed "no data yet" text instead of a status title.
  return health ? title(health->status) : QStringLiteral("Sin datos aún");
}

double scoreFraction(const std::optional<Health>& health) {
  if (!health) return 0;
  // A score of 73 gives 0.73; a score above 100 or below 0 is pinned to the ring's ends.
  return std::clamp(static_cast<double>(health->score) / 100.0, 0.0, 1.0);
}

RecommendationInputs inputsOf(const AppModel& model, const std::vector<CleanupRecord>& newestFirst,
                              const QDateTime& now) {
  RecommendationInputs in;
  // front() is the newest record; with no history latestCleanup stays empty, which makes
  // recommendations offer a first tune-up.
  if (!newestFirst.empty()) in.latestCleanup = newestFirst.front().date;
  in.protection = model.protection().phase().kind;
  in.protectionWarnings = model.protection().warnings();
  in.cloud = model.cloud().phase().kind;
  in.cloudSelectedBytes = model.cloud().selectedBytes();
  in.fullDiskAccess = model.permissions().fullDiskAccess();
  in.notifications = model.permissions().notifications();
  in.now = now;
  return in;
}

// Each rule adds at most one item, always in the same order, so the list does not reshuffle
// between refreshes.
std::vector<Recommendation> recommendations(const RecommendationInputs& in) {
  using Art = Recommendation::Art;
  using Action = Recommendation::Action;
  std::vector<Recommendation> items;
  const QString tuneupTitle = QStringLiteral("Haz una puesta a punto");
  if (!in.latestCleanup) {
    items.push_back({Art::tuneup, tuneupTitle, QStringLiteral("Aún no has analizado este Mac."), Action::tuneupScan});
  } else if (*in.latestCleanup < in.now.addSecs(-604800)) {
    items.push_back({Art::tuneup, tuneupTitle, QStringLiteral("Hace más de una semana de la última limpieza."),
                     Action::tuneupScan});
  }
  // Warnings count only once protection is ready; an idle protection instead offers a first check,
  // and any other phase adds nothing.
  if (in.protection == ProtectionPhaseKind::ready && in.protectionWarnings >= 1) {
    // Exactly one warning takes the singular title; any other count is written out, e.g. 3 gives
    // "3 cosas que revisar en Protección".
    const QString title = in.protectionWarnings == 1 ? QStringLiteral("1 cosa que revisar en Protección")
                                                     : QString::number(in.protectionWarnings) +
                                                           QStringLiteral(" cosas que revisar en Protección");
    items.push_back({Art::protection, title, QStringLiteral("Defensas desactivadas, inicio sospechoso o apps sin firma."),
                     Action::openProtection});
  } else if (in.protection == ProtectionPhaseKind::idle) {
    items.push_back({Art::protection, QStringLiteral("Revisa la protección"),
                     QStringLiteral("Comprueba las defensas de macOS y quién usa tu cámara o micrófono."),
                     Action::checkProtection});
  }
  // Needs both a ready cloud phase and a nonzero selection; the selected size is formatted into
  // the title.
  if (in.cloud == CloudPhaseKind::ready && in.cloudSelectedBytes > 0) {
    items.push_back({Art::cloud,
                     QStringLiteral("Libera ") + ByteFormat::string(in.cloudSelectedBytes) + QStringLiteral(" de la nube"),
                     QStringLiteral("Archivos que llevas meses sin tocar siguen en la nube sin ocupar tu disco."),
                     Action::openCloud});
  }
  if (!in.fullDiskAccess) {
    items.push_back({Art::diskAccess, QStringLiteral("Da acceso total al disco"),
                     QStringLiteral("Para vaciar la Papelera y llegar a las cachés protegidas."), Action::askDiskAccess});
  }
  // An authorized status needs nothing and an unavailable one cannot be turned on, so only the
  // remaining statuses produce an item.
  if (in.notifications != NotificationStatus::authorized && in.notifications != NotificationStatus::unavailable) {
    items.push_back({Art::notifications, QStringLiteral("Activa los avisos"),
                     QStringLiteral("Te avisamos cuando el disco se esté llenando."), Action::askNotifications});
  }
  // The fallback keeps the list from ever being empty, so the page always has one card.
  if (items.empty()) {
    items.push_back({Art::activity, QStringLiteral("Todo en orden"), QStringLiteral("Vuelve a mirar dentro de unos días."),
                     Action::none});
  }
  return items;
}

// Switches the module before starting that module's scan where the action asks for one; the
// permission actions only show their card.
void perform(Recommendation::Action action, AppModel& model) {
  using Action = Recommendation::Action;
  switch (action) {
    case Action::tuneupScan:
      model.setModule(Module::tuneup);
      model.session().scan();
      break;
    case Action::openProtection: model.setModule(Module::protection); break;
    case Action::checkProtection:
      model.setModule(Module::protection);
      model.protection().scan();
      break;
    case Action::openCloud: model.setModule(Module::cloud); break;
    case Action::askDiskAccess: model.showPermission(OnboardingStep::diskAccess); break;
    case Action::askNotifications: model.showPermission(OnboardingStep::notifications); break;
    case Action::none: break;
  }
}

}  // namespace sorvel::kit::Activity
