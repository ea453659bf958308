/*
 * Derives a local copy's display name from its path and sums the per-provider local bytes into a
 * report total.
 */
#include "kit/cloud.h"

#include <QStringView>

namespace sorvel::kit {

QString CloudFile::name() const {
  QStringView rest(path);
  while (rest.size() > 1 && rest.endsWith(QLatin1Char('/'))) rest.chop(1);
  if (rest == QLatin1String("/")) return rest.toString();
  // A path with no slash gives -1 + 1, so the whole path is returned.
  return rest.mid(rest.lastIndexOf(QLatin1Char('/')) + 1).toString();
}

std::uint64_t CloudReport::localBytes() const {
  std::uint64_t total = 0;
  for (const CloudSummary& summary : summaries) total += summary.localBytes;
  return total;
}

}  // namespace sorvel::kit
