/*
 * Renames an unreadable file to a timestamped ".damaged" name beside it and reports the outcome on
 * standard error.
 */
#include "kit/core/keep_aside.h"

#include <QDateTime>
#include <QFile>
#include <cstdio>

namespace sorvel::kit {

std::optional<QString> keepAside(const QString& path, const QString& reason) {
  // The stamp has second resolution, so calls in the same second share a base and the counter
  // tells them apart.
  const QString base =
      path + QLatin1Char('.') + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
  // Only a name not yet taken is tried, and the first rename attempt ends the search whether or
  // not it succeeds.
  for (int n = 0; n < 1000; ++n) {
    QString aside = base;
    if (n > 0) aside += QLatin1Char('-') + QString::number(n);
    aside += QStringLiteral(".damaged");
    if (QFile::exists(aside)) continue;
    QFile file(path);
    if (file.rename(aside)) {
      std::fprintf(stderr, "Sorvel: %s could not be read (%s); kept it as %s and went on without it\n",
                   qPrintable(path), qPrintable(reason), qPrintable(aside));
      return aside;
    }
    std::fprintf(stderr, "Sorvel: %s could not be read (%s) and could not be kept aside: %s\n", qPrintable(path),
                 qPrintable(reason), qPrintable(file.errorString()));
    return std::nullopt;
  }
  std::fprintf(stderr, "Sorvel: %s could not be read (%s) and could not be kept aside\n", qPrintable(path),
               qPrintable(reason));
  return std::nullopt;
}

}  // namespace sorvel::kit
