#include "kit/core/linux/proc_files.h"

#include <QDir>
#include <QList>
#include <QStringList>
#include <unordered_map>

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

QList<QByteArray> statFields(const QByteArray& stat) {
  const qsizetype close = stat.lastIndexOf(')');
  if (close < 0) return {};
  return stat.mid(close + 1).simplified().split(' ');
}

std::int32_t parentOf(const QByteArray& stat) { return statFields(stat).value(1).toInt(); }

std::vector<std::int32_t> descendants(std::int32_t pid) {
  std::unordered_multimap<std::int32_t, std::int32_t> children;
  const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& entry : entries) {
    bool number = false;
    const std::int32_t child = entry.toInt(&number);
    if (!number) continue;
    const std::int32_t parent = parentOf(read(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"), 4096));
    if (parent > 0) children.emplace(parent, child);
  }
  std::vector<std::int32_t> out;
  std::vector<std::int32_t> next{pid};
  while (!next.empty()) {
    const std::int32_t parent = next.back();
    next.pop_back();
    const auto [from, to] = children.equal_range(parent);
    for (auto it = from; it != to; ++it) {
      out.push_back(it->second);
      next.push_back(it->second);
    }
  }
  return out;
}

bool waitsForFifoPartner(std::int32_t pid) {
  // The kernel function a FIFO's opener sleeps in until the other end opens.
  return read(QStringLiteral("/proc/%1/wchan").arg(pid), 256).trimmed() == "wait_for_partner";
}

}  // namespace sorvel::kit::ProcFiles
