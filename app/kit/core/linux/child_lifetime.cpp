#include "kit/core/linux/child_lifetime.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

// Everything below that runs in a child runs between fork and exec, in a
// copy of a process with many threads (Qt starts it sharing this process's
// memory, this process's thread held until the child execs): system calls
// only, nothing that allocates or locks.

namespace sorvel::kit::ChildLifetime {
namespace {

// The reading end of a pipe whose writing end only this process holds: the
// writing end is closed in every program it starts (at exec), and in the
// watches before theirs. So its reader sees the end of the pipe once this
// process has ended, whatever ended it. -1 when no pipe could be made.
int lifelineReadEnd() {
  static const int readEnd = [] {
    int ends[2];
    return ::pipe2(ends, O_CLOEXEC) == 0 ? ends[0] : -1;
  }();
  return readEnd;
}

// The watch's program: it reads the lifeline (its descriptor 3) until the
// pipe's end, then kills its own process group, itself included.
const char* const watchArguments[] = {"sh", "-c", "while read -r line <&3; do :; done; kill -s KILL 0", nullptr};
const char* const watchEnvironment[] = {nullptr};

// The watch, in the child of the tool's process that vfork made: system
// calls only, then exec or _exit, never a return.
[[noreturn]] void becomeWatch(pid_t tool, int lifeline) noexcept {
  // It ends with the tool: asked first, then checked, so a tool gone in
  // between is seen.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != tool) ::_exit(0);
  // Descriptor 3 without close-on-exec, even where the lifeline was 3 already.
  if (::dup2(lifeline, 3) != 3 || ::fcntl(3, F_SETFD, 0) != 0) ::_exit(0);
  // Nothing else of the tool's: its pipes end when the tool and what it
  // started let go of them, not when the watch does.
  ::close_range(0, 2, 0);
  ::close_range(4, ~0U, 0);
  ::execve("/bin/sh", const_cast<char* const*>(watchArguments), const_cast<char* const*>(watchEnvironment));
  ::_exit(0);
}

// In the tool's process: starts its watch, which runs before the tool does.
void startWatch(int lifeline) noexcept {
  const pid_t tool = ::getpid();
  // The tool's process waits while the watch starts, sharing its memory, as
  // this process's thread waits for the tool's; no copy of this process's
  // memory is made. A watch that cannot start leaves the tool unwatched.
  if (::vfork() == 0) becomeWatch(tool, lifeline);
}

}  // namespace

void stopsWithStarter(QProcess& process) {
  const pid_t starter = ::getpid();
  process.setChildProcessModifier([starter] {
    // Asked first, then checked: a starter gone in between is seen.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != starter) ::_exit(1);
  });
}

void groupEndsWithProcess(QProcess& process) {
  const int lifeline = lifelineReadEnd();
  process.setChildProcessModifier([lifeline] {
    ::setpgid(0, 0);
    if (lifeline >= 0) startWatch(lifeline);
  });
}

}  // namespace sorvel::kit::ChildLifetime
