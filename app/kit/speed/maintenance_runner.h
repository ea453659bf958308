#pragma once
// Runs the maintenance jobs and measures the machine for them. The only
// place the maintenance feature starts processes, all through the kit's
// tool runner on a worker thread.
//
// Every process gets an argument vector (the batch script is one argument of
// `/bin/sh -c`, the user's folders are further arguments, never text inside
// the script), an empty standard input, its two output streams read apart
// as they come, and a time limit after which it is killed with everything it
// started (one running with administrator rights cannot be: it is left to
// finish on its own). What it wrote until then still counts. The
// application quitting stops a run as its limit would.
//
// A tool that opens every file of a folder waits for good on a FIFO there
// (update-desktop-database on one among the desktop entries, fc-cache among
// the fonts): opening a FIFO waits until something opens its other end,
// which nothing in a batch ever does. So any process of a run held opening
// a FIFO for `fifoWaitLimitMs` is stopped, the job it belongs to fails
// saying so (naming the FIFO when one is in the folders the job reads), and
// the batch goes on with its next job. A process running with administrator
// rights cannot be looked at.
//
// Called on the main thread; every call returns at once and calls back on
// the main thread once, unless its context object has gone by then.
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "kit/speed/maintenance.h"

namespace sorvel::kit {

// How one process ended.
struct MaintenanceRunResult {
  int status = -1;        // the exit status; -1 when it did not start, crashed or was stopped
  QString output;         // standard output as UTF-8 (empty when not UTF-8)
  QString error;          // standard error the same way; the launch error when it did not start
  bool timedOut = false;  // stopped at its time limit
  // Each time a process of it was stopped, held opening a FIFO: how many
  // characters of `output` had come by then.
  std::vector<qsizetype> fifoStops;
};

// The user's folders a Linux batch may touch, each empty when it failed the
// check: absolute, an existing folder of the user's own, neither "/" nor the
// home folder itself. One that does not exist at all holds nothing for a
// job to reset or rebuild: such a job has nothing to do and succeeds.
struct MaintenanceFolders {
  QString cache;  // XDG_CACHE_HOME, else ~/.cache
  QString data;   // XDG_DATA_HOME, else ~/.local/share
  bool cacheAbsent = false;
  bool dataAbsent = false;

  static MaintenanceFolders current();
  static bool usable(const QString& path);
  // Nothing is at `path`, not even a link (an absolute path only).
  static bool absent(const QString& path);
};

namespace MaintenanceRunner {

inline constexpr int probeLimitMs = 10'000;
inline constexpr int batchLimitMs = 15 * 60'000;
// Long enough that a FIFO some other program is about to open is left to
// it; short enough that the user hears of the failure within seconds.
inline constexpr int fifoWaitLimitMs = 2'000;

// What a batch run gave: the jobs whose "OK:" line came, and why each of
// the others failed; or the user dismissed the administrator dialog (then
// nothing ran).
struct Performed {
  QSet<MaintenanceTask> succeeded;
  bool cancelled = false;
  QHash<MaintenanceTask, QString> why;  // MaintenanceWhy's words
};

// Runs `program` (a name looked up on PATH, or an absolute path).
void run(const QString& program, const QStringList& arguments, int limitMs, QObject* context,
         std::function<void(const MaintenanceRunResult&)> done);

// `snapper -c root list` and `tracker3 status` side by side: the snapshots
// listed (0 when snapper is missing or may not list), and whether the
// desktop search answers; and the jobs whose programs are not on PATH.
void probe(QObject* context, std::function<void(const MaintenanceProbe&)> done);

// Runs `tasks`: those needing administrator rights first, in one
// `pkexec /bin/sh -c SCRIPT` (dismissing its dialog, status 126, runs nothing
// else), then the others in one `/bin/sh -c SCRIPT sorvel CACHE DATA`. A job
// needing a folder that failed its check is left out and counts as failed;
// one whose folder does not exist is left out and succeeds.
void perform(const std::vector<MaintenanceTask>& tasks, QObject* context, std::function<void(const Performed&)> done,
             const MaintenanceFolders& folders = MaintenanceFolders::current());

}  // namespace MaintenanceRunner
}  // namespace sorvel::kit
