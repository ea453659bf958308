#pragma once
// The running processes of an installed application, for its "Cerrar":
// the user's own running processes (the kit's one walk, live_processes.h)
// whose name or executable file name, lower-cased, is the application's
// name lower-cased, or whose program is the application's program (its
// AppImage, else the program its desktop entry's Exec starts; one replaced
// on disk while it runs is still itself), the way the engine tells that an
// application runs. This program's own process is never among them. Any
// thread.
#include <QString>
#include <optional>
#include <vector>

#include <sys/types.h>

#include "kit/core/app_closer.h"
#include "kit/core/module_models.h"

namespace sorvel::kit::AppProcesses {

struct Options {
  QString procRoot = QStringLiteral("/proc");
  std::optional<uid_t> uid;          // the processes' owner; none: this user
  std::optional<qint64> ownPid;      // left out; none: this process
  std::optional<QString> searchPath; // for a relative program; none: this process's PATH
};

// The path of the application's program: an AppImage's own path, else its
// desktop entry's Exec program, a bare name as found on the search path
// (see ProgramFile). None when there is none.
std::optional<QString> program(const AppInfo& app, const Options& options = {});

// The application's running processes, as one application to quit (none
// when nothing of it runs).
std::vector<RunningApp> find(const AppInfo& app, const Options& options = {});
// `find` for each of `apps`, in order, from one reading of the processes.
std::vector<std::vector<RunningApp>> findEach(const std::vector<AppInfo>& apps, const Options& options = {});

// What a request to quit the application asks `closer` to quit: the
// closer's own matches by name, then the processes `find` adds (those
// started from the application's program under another name), each process
// once.
std::vector<RunningApp> toQuit(const AppInfo& app, AppCloser& closer, const Options& options = {});
// `toQuit` for each of `apps`, in order, from one look at the processes of
// the closer's and one of this reader's.
std::vector<std::vector<RunningApp>> toQuitEach(const std::vector<AppInfo>& apps, AppCloser& closer,
                                                const Options& options = {});

}  // namespace sorvel::kit::AppProcesses
