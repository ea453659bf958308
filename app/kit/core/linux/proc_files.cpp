#include "kit/core/linux/proc_files.h"

#include <QList>

#include "kit/core/regular_file.h"

namespace sorvel::kit::ProcFiles {

QByteArray read(const QString& path, qint64 limit) { return RegularFile::read(path, limit).value_or(QByteArray()); }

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
