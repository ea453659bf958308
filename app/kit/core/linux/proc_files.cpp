#include "kit/core/linux/proc_files.h"

#include <QFile>
#include <QList>

namespace sorvel::kit::ProcFiles {

QByteArray read(const QString& path, qint64 limit) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.read(limit);
}

std::optional<uid_t> owner(const QString& pidDir) {
  for (const QByteArray& line : read(pidDir + QStringLiteral("/status")).split('\n')) {
    if (!line.startsWith("Uid:")) continue;
    const QList<QByteArray> fields = line.mid(4).simplified().split(' ');
    bool ok = false;
    const uint uid = fields.value(0).toUInt(&ok);
    if (ok) return static_cast<uid_t>(uid);
  }
  return std::nullopt;
}

}  // namespace sorvel::kit::ProcFiles
