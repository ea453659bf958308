#pragma once
// Small files of /proc (status, stat, comm, cgroup), read whole up to a
// bound: they are made up as they are read, and a process may go at any
// moment, so an unreadable one reads as empty.
#include <QByteArray>
#include <QString>
#include <optional>

#include <sys/types.h>

namespace sorvel::kit::ProcFiles {

// The file's bytes, at most `limit` of them; empty when it cannot be read.
QByteArray read(const QString& path, qint64 limit = 64 * 1024);

// The real user id of the process whose /proc folder is `pidDir`, from the
// first number of its "Uid:" line.
std::optional<uid_t> owner(const QString& pidDir);

}  // namespace sorvel::kit::ProcFiles
