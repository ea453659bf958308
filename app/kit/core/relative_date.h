#pragma once
// Dates relative to now, the way the pages write them: Spanish (Spain),
// named where the language has a name ("ayer", "el mes pasado"), whole
// words for units ("hace 3 meses", "dentro de 2 días"). The unit is the
// largest calendar unit of the difference that is not zero: years, months,
// weeks, days, hours, minutes, then seconds ("ahora" for none).
#include <QDateTime>
#include <QString>

namespace sorvel::kit::RelativeDate {

// `date` relative to `now`, both compared in UTC.
QString string(const QDateTime& date, const QDateTime& now);

}  // namespace sorvel::kit::RelativeDate
