#pragma once
// Small files of /proc (status, stat, comm, cgroup, wchan), read whole up to a
// bound: they are made up as they are read, and a process may go at any
// moment, so an unreadable one reads as empty.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace sorvel::kit::ProcFiles {

// The file's bytes, at most `limit` of them; empty when it cannot be read.
QByteArray read(const QString& path, qint64 limit = 64 * 1024);

// Whether a process in `state` (the letter its stat and status files give)
// has ended: it runs no more, though its entry still shows, a zombie ("Z")
// waiting for its parent or dead ("X", "x"). Every reader of processes asks
// this, so a closed application that lingers as a zombie counts as closed
// everywhere.
constexpr bool hasEnded(char state) { return state == 'Z' || state == 'X' || state == 'x'; }

// What the kit reads of a process's status file.
struct ProcStatus {
  std::optional<uid_t> uid;  // the real user id, the first number of "Uid:"
  char state = 0;            // the letter of "State:"; 0 when missing
  // Its id in the innermost process namespace it runs in (the last number
  // of "NSpid:"): the id it knows itself by, which differs from the id seen
  // here inside a sandbox (Flatpak, a container); 0 when not given.
  std::int32_t innerPid = 0;
  bool ended() const { return hasEnded(state); }
};

// The status file in the /proc folder `pidDir`; none when it is gone or unreadable.
std::optional<ProcStatus> status(const QString& pidDir);

// What the kit reads of a process's stat file.
struct ProcStat {
  char state = 0;               // "R", "S", "D", "Z"…
  std::int32_t parent = 0;      // 0: none (the kernel's own, or init)
  std::uint64_t cpuTicks = 0;   // user and system time, in clock ticks
  std::uint64_t startTime = 0;  // when it started, in clock ticks after boot
  std::int32_t group = 0;       // its process group

  bool ended() const { return hasEnded(state); }
};

// The text of a stat file. Its name sits in parentheses and may hold
// anything (") ", digits, blanks), so the fields are counted from the last
// ")". None when the text is not a stat file's (no name, fewer fields, the
// state or a number missing). `name`, when given, is pointed at the name
// inside `text`.
std::optional<ProcStat> parseStat(std::string_view text, std::string_view* name = nullptr);

// The stat file in the /proc folder `pidDir`; none when it is gone or unreadable.
std::optional<ProcStat> stat(const QString& pidDir);

// Every process below `pid` that has not ended: its children, theirs and so
// on. A process that ends meanwhile may be missing.
std::vector<std::int32_t> descendants(std::int32_t pid);

// Every process that has not ended in the process group whose leader is
// `pid`, and every one below `pid` (one below it may have left the group
// for one of its own), `pid` itself aside: what stopping a program with
// all it started must reach, a detached process (its parent gone, so no
// longer below it) among them.
std::vector<std::int32_t> groupAndDescendants(std::int32_t pid);

// Whether the process is held opening a FIFO until something opens its
// other end: with nothing to open it, it stays there for good. False when
// this cannot be read (another user's process, a kernel that hides it).
bool waitsForFifoPartner(std::int32_t pid);

}  // namespace sorvel::kit::ProcFiles
