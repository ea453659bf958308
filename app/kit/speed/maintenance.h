#pragma once
// The six system-maintenance jobs of the speed and tools pages, what the
// machine is measured for before offering them, and the text side of running
// them: the one shell script a batch of jobs becomes, the privileged
// statement of macOS, and the reading of a batch's output.
//
// Each job is one line of shell text per system, fixed here and nowhere
// else; nothing from outside enters a script. Where a Linux job needs a
// folder of the user's (the thumbnail cache, the data folder), the script
// reads it from its positional parameters "$1" (the cache folder) and "$2"
// (the data folder), which the runner passes as separate arguments after
// checking them.
//
// A batch prints one line per job: "OK:" and the job's id when its command
// succeeded, "FAIL:" and the id otherwise (on Linux followed by a blank and
// the command's exit status). A job counts as done only when its "OK:" line
// is in the output.
//
// A Linux job whose program is not on PATH (its tool, or pkexec for one with
// administrator rights) cannot run here: the probe lists it as missing, and
// it is unavailable like the snapshots without a snapshot. The macOS tools
// are part of the system.
#include <QHash>
#include <QSet>
#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace sorvel::kit {

// The system-maintenance jobs of the speed and tools pages, in catalogue order.
enum class MaintenanceTask { dns, quickLook, launchServices, fonts, snapshots, spotlight };

// Whose commands a job runs: macOS's or this one's.
enum class MaintenanceSystem { macos, desktopLinux };

namespace maintenance_task {

inline constexpr std::array<MaintenanceTask, 6> allCases = {
    MaintenanceTask::dns,   MaintenanceTask::quickLook, MaintenanceTask::launchServices,
    MaintenanceTask::fonts, MaintenanceTask::snapshots, MaintenanceTask::spotlight};

// The system the application runs on.
MaintenanceSystem thisSystem();

// "dns", "quickLook", "launchServices", "fonts", "snapshots", "spotlight".
QString id(MaintenanceTask task);
// The exact id gives its job; any other text none.
std::optional<MaintenanceTask> fromId(const QString& id);
QString title(MaintenanceTask task);
QString detail(MaintenanceTask task);
// The job's one line of shell text on `system`.
QString command(MaintenanceTask task, MaintenanceSystem system = thisSystem());
// Whether the job runs with administrator rights on `system`.
bool needsAdmin(MaintenanceTask task, MaintenanceSystem system = thisSystem());
// The Linux jobs that read the cache folder ("$1") or the data folder ("$2").
bool usesCacheFolder(MaintenanceTask task);
bool usesDataFolder(MaintenanceTask task);
// The user's folders whose files the Linux job's tool opens one by one,
// given the data folder (empty: it failed its check): where a FIFO in a
// file's place holds the tool up.
QStringList readFolders(MaintenanceTask task, const QString& dataFolder);
// The programs the job needs on PATH on `system`: the job's own tool, then
// pkexec for a job with administrator rights. None on macOS.
QStringList programs(MaintenanceTask task, MaintenanceSystem system = thisSystem());
// Every job with a program not on PATH now, with the first such program.
QHash<MaintenanceTask, QString> missingPrograms(MaintenanceSystem system = thisSystem());

}  // namespace maintenance_task

// One measurement of the machine.
struct MaintenanceProbe {
  int localSnapshots = 0;         // snapshots of the startup volume
  bool spotlightEnabled = false;  // the desktop search index is on
  QHash<MaintenanceTask, QString> missing;  // jobs whose program is not here, with that program

  // Always the DNS cache and the previews; the snapshots too when there is
  // one. Never a job that is unavailable.
  QSet<MaintenanceTask> recommended() const;
  // The snapshots when there is none; the search index when it is off; a
  // job whose program is missing.
  QSet<MaintenanceTask> unavailable() const;
  // Why an unavailable job cannot run now, in its card's words; none for
  // one that can.
  std::optional<QString> unavailableReason(MaintenanceTask task) const;
  // What an analysis ticks: the recommended jobs but the snapshots, which
  // delete backups and so are ticked only by the user.
  QSet<MaintenanceTask> initialSelection() const;
  bool operator==(const MaintenanceProbe&) const = default;
};

// Why a job cannot run, or did not succeed: one short line for its card.
namespace MaintenanceWhy {
// The program is not on this machine.
QString missing(const QString& program);
// The job's command ended with `status` (none: the status is not known).
QString failed(std::optional<int> status);
QString adminRefused();    // pkexec refused the administrator rights
QString cancelled();       // the user dismissed the password dialog
QString tooLong();         // stopped at the batch's time limit
// A process of the job was stopped, held opening `fifo` (when one was found
// where the job reads) for data that would never come.
QString heldByFifo(const std::optional<QString>& fifo);
QString interrupted();     // the batch ended before the job's line
QString cacheFolder();     // the cache folder failed its check
QString dataFolder();      // the data folder failed its check
}  // namespace MaintenanceWhy

namespace MaintenanceScript {

// The jobs' commands on `system`, in the order given, each in a subshell of
// its own with its output discarded and followed by its "OK:" or "FAIL:"
// line, joined by "; ". No jobs: the empty text.
QString shell(const std::vector<MaintenanceTask>& tasks, MaintenanceSystem system = maintenance_task::thisSystem());
// The macOS privileged statement: `script` as an AppleScript
// string run "with administrator privileges".
QString appleScript(const QString& script);
// The jobs whose "OK:" line is in `output`; lines end at any newline kind.
QSet<MaintenanceTask> succeeded(const QString& output);
// The jobs whose "FAIL:" line is in `output`, each with the exit status the
// line names (none when it names none).
QHash<MaintenanceTask, std::optional<int>> failed(const QString& output);

}  // namespace MaintenanceScript

namespace MaintenanceProbeText {
// The snapshots in the output of `snapper -c root list`: every row whose
// number is not 0 (the current state). Headings and rules are not rows.
int snapperSnapshots(const QString& output);
// On macOS: the lines of `tmutil listlocalsnapshots /` that
// name a snapshot ("com.apple").
int tmutilSnapshots(const QString& output);
}  // namespace MaintenanceProbeText

}  // namespace sorvel::kit
