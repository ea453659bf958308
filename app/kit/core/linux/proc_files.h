#pragma once
// Small files of /proc (status, stat, comm, cgroup, wchan), read whole up to a
// bound: they are made up as they are read, and a process may go at any
// moment, so an unreadable one reads as empty.
#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include <sys/types.h>

namespace sorvel::kit::ProcFiles {

// The file's bytes, at most `limit` of them; empty when it cannot be read.
QByteArray read(const QString& path, qint64 limit = 64 * 1024);

// The real user id of the process whose /proc folder is `pidDir`, from the
// first number of its "Uid:" line.
std::optional<uid_t> owner(const QString& pidDir);

// The fields of a stat file's text after the parenthesised name (which may
// hold anything, ") " included), from the state on; none without a name.
QList<QByteArray> statFields(const QByteArray& stat);

// The parent id in the text of a stat file; 0 when there is none.
std::int32_t parentOf(const QByteArray& stat);

// Every process below `pid`: its children, theirs and so on. A process
// that ends meanwhile may be missing.
std::vector<std::int32_t> descendants(std::int32_t pid);

// Whether the process is held opening a FIFO until something opens its
// other end: with nothing to open it, it stays there for good. False when
// this cannot be read (another user's process, a kernel that hides it).
bool waitsForFifoPartner(std::int32_t pid);

}  // namespace sorvel::kit::ProcFiles
