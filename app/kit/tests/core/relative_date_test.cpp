/*
 * Checks RelativeDate::string against one fixed UTC moment. Each row pairs a date shifted from
 * that moment with the Spanish phrase it must give, from seconds up to years, named days and one
 * future date.
 */
#include "kit/core/relative_date.h"

#include <gtest/gtest.h>

namespace sorvel::kit {
namespace {

TEST(RelativeDate, LargestUnitNamedWhereSpanishHasAName) {
  // A fixed now, passed as the second argument, keeps every row independent of the real clock.
  const QDateTime now(QDate(2026, 12, 13), QTime(2, 0), Qt::UTC);
  const struct {
    QDateTime date;
    const char* text;
  } rows[] = {
      {now, "ahora"},
      {now.addSecs(-30), "hace 30 segundos"},
      {now.addSecs(-3 * 3600), "hace 3 horas"},
      {now.addDays(-1), "ayer"},
      {now.addDays(-3), "hace 3 días"},
      {now.addDays(-8), "la semana pasada"},
      {now.addDays(-20), "hace 2 semanas"},
      {now.addMonths(-1), "el mes pasado"},
      {now.addMonths(-7).addDays(-3), "hace 7 meses"},
      {now.addMonths(-13), "el año pasado"},
      {now.addYears(-3).addDays(-40), "hace 3 años"},
      {now.addDays(2), "pasado mañana"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(RelativeDate::string(row.date, now).toStdString(), row.text) << row.date.toString().toStdString();
}

}  // namespace
}  // namespace sorvel::kit
