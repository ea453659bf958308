#include "kit/core/relative_date.h"

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <QTimeZone>
#include <array>
#include <memory>
#include <mutex>

namespace sorvel::kit::RelativeDate {

namespace {

struct Difference {
  double amount;
  URelativeDateTimeUnit unit;
};

// Whole calendar units from `from` to `to`, the largest first, each taking
// what the larger ones left; the first that is not zero.
Difference largestUnit(const QDateTime& from, const QDateTime& to) {
  const bool past = to < from;
  QDateTime start = past ? to : from;
  const QDateTime end = past ? from : to;
  const double sign = past ? -1 : 1;

  int months = (end.date().year() - start.date().year()) * 12 + end.date().month() - start.date().month();
  if (start.addMonths(months) > end) --months;
  if (months >= 12) return {sign * (months / 12), UDAT_REL_UNIT_YEAR};
  if (months > 0) return {sign * months, UDAT_REL_UNIT_MONTH};
  start = start.addMonths(months);
  const qint64 seconds = start.secsTo(end);
  const qint64 days = seconds / 86400;
  if (days >= 7) return {sign * static_cast<double>(days / 7), UDAT_REL_UNIT_WEEK};
  if (days > 0) return {sign * static_cast<double>(days), UDAT_REL_UNIT_DAY};
  const std::array<std::pair<qint64, URelativeDateTimeUnit>, 3> clock{
      {{3600, UDAT_REL_UNIT_HOUR}, {60, UDAT_REL_UNIT_MINUTE}, {1, UDAT_REL_UNIT_SECOND}}};
  for (const auto& [size, unit] : clock) {
    if (seconds >= size) return {sign * static_cast<double>(seconds / size), unit};
  }
  return {0, UDAT_REL_UNIT_SECOND};
}

}  // namespace

QString string(const QDateTime& date, const QDateTime& now) {
  const Difference difference = largestUnit(now.toUTC(), date.toUTC());
  // One formatter for the process; ICU formatters are not safe to share
  // between threads while formatting, hence the lock.
  static std::mutex lock;
  static std::unique_ptr<icu::RelativeDateTimeFormatter> formatter;
  std::lock_guard guard(lock);
  UErrorCode status = U_ZERO_ERROR;
  if (!formatter) {
    formatter = std::make_unique<icu::RelativeDateTimeFormatter>(icu::Locale("es", "ES"), nullptr, UDAT_STYLE_LONG,
                                                                 UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status)) {
      formatter.reset();
      return {};
    }
  }
  icu::UnicodeString text;
  formatter->format(difference.amount, difference.unit, text, status);
  if (U_FAILURE(status)) return {};
  return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

}  // namespace sorvel::kit::RelativeDate
