#pragma once
// The one walk of the processes that run on this machine, read from /proc
// (or a folder standing in for it), which every part of the kit asks: the
// desktop's running applications for game mode, the monitor's rows and
// their quit, an installed application's processes, the closer's look for
// a name, a tool's descendants. So they all agree on what runs and which
// program a process is.
//
// - Running: a process whose stat file reads and that has not ended
//   (ProcFiles::hasEnded: a zombie waiting for its parent, a dead one). A
//   process is told apart from a later one given the same id by its start.
// - Its program: the file its "exe" link names. A program replaced or
//   removed on disk while it runs (every package upgrade of a running
//   program) reads "<path> (deleted)": the path it was started from is
//   taken, unless a file of that whole name is there. A process of another
//   user hides its link (none); a sandboxed one (a Flatpak application, a
//   container: it runs in a process namespace below this one's) names a
//   file of its sandbox, which is no program here: it has an executable
//   name but no program, and is known by its name and its desktop unit.
// - Cost: the walk lists the folder and reads each process's stat file
//   once; the rest (owner, program, cgroup) is read the first time a
//   visitor asks, once per process and walk. A visitor that keeps what it
//   learnt per process and start asks again only for new processes.
//
// Any thread; a walk takes no lock.
#include <QByteArray>
#include <QString>

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "kit/core/linux/proc_files.h"

namespace sorvel::kit {

// One running process as a walk found it. Valid during its visit only.
class LiveProcess {
 public:
  std::int32_t pid() const { return pid_; }
  std::int32_t parent() const { return stat_.parent; }
  std::int32_t group() const { return stat_.group; }  // its process group
  // When it started, in clock ticks after boot.
  std::uint64_t start() const { return stat_.startTime; }
  std::uint64_t cpuTicks() const { return stat_.cpuTicks; }
  // Its name (at most 15 bytes, as the kernel keeps it), as read.
  std::string_view nameBytes() const { return name_; }
  QString name() const;

  // The real user id that owns it; none when its status cannot be read.
  std::optional<uid_t> owner();
  // It runs in a process namespace below this one's: a sandbox.
  bool sandboxed();
  // Its executable's path as its link names it, " (deleted)" dropped as
  // above; none when the link cannot be read. Inside a sandbox, a path of
  // the sandbox's.
  std::optional<QString> executable();
  // The file name of `executable`; empty when there is none.
  QString executableName();
  // The program it runs on this machine: its executable, unless it is
  // sandboxed; none when that cannot be told.
  std::optional<QString> program();
  // The text of its cgroup file (empty when it cannot be read).
  const QByteArray& cgroup();
  // Reads one more small file of its folder into `buffer` in a single
  // read; none when it cannot be read.
  std::optional<std::string_view> readFile(const char* file, char* buffer, std::size_t size) const;

 private:
  friend class LiveProcesses;
  LiveProcess(const QByteArray& dir, std::int32_t pid, ProcFiles::ProcStat stat, std::string_view name)
      : dir_(dir), pid_(pid), stat_(stat), name_(name) {}
  const std::optional<ProcFiles::ProcStatus>& status();

  QByteArray dir_;  // its folder
  std::int32_t pid_;
  ProcFiles::ProcStat stat_;
  std::string_view name_;
  std::optional<std::optional<ProcFiles::ProcStatus>> status_;
  std::optional<std::optional<QString>> executable_;
  std::optional<QByteArray> cgroup_;
};

class LiveProcesses {
 public:
  explicit LiveProcesses(QString procRoot = QStringLiteral("/proc"));

  // Visits every running process, lowest id first.
  void forEach(const std::function<void(LiveProcess&)>& visit) const;
  // Visits the running processes owned by `uid`, lowest id first.
  void forEachOf(uid_t uid, const std::function<void(LiveProcess&)>& visit) const;
  // Visits the process `pid` when it runs; false when it does not.
  bool visit(std::int32_t pid, const std::function<void(LiveProcess&)>& visit) const;
  // When the process `pid` started, while it runs; none otherwise.
  std::optional<std::uint64_t> startOf(std::int32_t pid) const;
  // Whether the process `pid` that started at `start` runs still: not one
  // given its id later.
  bool runs(std::int32_t pid, std::uint64_t start) const { return startOf(pid) == start; }

  const QString& procRoot() const { return root_; }

 private:
  bool visitOne(std::int32_t pid, const std::function<void(LiveProcess&)>& visit) const;

  QString root_;
  QByteArray rootBytes_;
};

}  // namespace sorvel::kit
