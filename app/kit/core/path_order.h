#pragma once
// The order paths are sent to the engine in: ascending by their UTF-8 bytes
// (the engine's own order, and Unicode scalar order; QString's own order
// compares UTF-16 units and puts characters beyond U+FFFF before U+E000…).
#include <QSet>
#include <QString>
#include <QStringList>
#include <algorithm>

namespace sorvel::kit {

inline QStringList sortedByUtf8(const QSet<QString>& paths) {
  QStringList list(paths.begin(), paths.end());
  std::sort(list.begin(), list.end(), [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
  return list;
}

}  // namespace sorvel::kit
