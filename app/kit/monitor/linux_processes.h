#pragma once
// The busiest applications of a Linux machine, read from /proc.
//
// Processes of one desktop application (the application each is, by the
// one rule of application_entries.h) form one row keyed by its desktop
// entry; any other process is a lone "pid:N" row. What never changes for a
// process (owner, executable, application) is read once per process and
// remembered under its pid and start time, so a pid the system hands to a
// new process never inherits the old one's owner or application; the
// applications are told again once the entries change.
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/core/app_closer.h"
#include "kit/core/linux/live_processes.h"
#include "kit/monitor/application_entries.h"
#include "kit/monitor/desktop_units.h"
#include "kit/monitor/system_snapshot.h"

namespace sorvel::kit {

struct ProcessLists {
  std::vector<ProcessUsage> memory;  // most memory first
  std::vector<ProcessUsage> cpu;     // most processor first
};

class LinuxProcessTable {
 public:
  struct Options {
    QString procRoot = QStringLiteral("/proc");
    QStringList applicationDirs = DesktopUnits::standardApplicationDirs();
    uid_t uid = 0;  // the current user
    std::optional<QString> searchPath;  // for the entries' bare programs; none: PATH
  };
  explicit LinuxProcessTable(Options options);

  // Reads every process that has not ended. Processor use is measured since the previous
  // call; on the first call every process is at 0 and the processor list
  // takes any `limit` rows. Ties are ordered by id.
  ProcessLists read(std::int64_t nowNanos, int limit);

 private:
  struct Facts {
    std::uint64_t startTime = 0;
    std::optional<uid_t> uid;
    QString key;  // group key
    QString name;
    std::optional<QString> appPath;
    QByteArray toldAs;  // the process name its application was told under: an exec may change both
    QByteArray comm;  // the process name a lone process's `name` was made under
    bool nameRead = false;
  };
  Facts factsOf(LiveProcess& process, const ApplicationEntries::Reading& entries);
  const QString& loneName(Facts& facts, LiveProcess& process);

  Options options_;
  LiveProcesses processes_;
  std::shared_ptr<ApplicationEntries> entries_;
  std::shared_ptr<const ApplicationEntries::Reading> factsRead_;  // the reading the facts were told by
  long clockTicks_;
  long pageSize_;
  std::map<std::int32_t, Facts> facts_;
  std::map<std::int32_t, std::pair<std::uint64_t, std::uint64_t>> lastTimes_;  // pid → (start time, cpu ticks)
  std::optional<std::int64_t> lastNanos_;
};

// Which running applications a process row stands for, for the widget's quit.
class AppFinder {
 public:
  virtual ~AppFinder() = default;
  // Cheap, from what the row already holds: whether a quit is offered (the
  // user's own processes of a regular desktop application other than this
  // program).
  virtual bool offersQuit(const ProcessUsage& row) = 0;
  // The application's instances running now, re-read from the system: the
  // user's own running processes that are the row's application, one entry
  // per instance (see ProcessApp), leaving out the instance this program
  // runs in. Empty when `offersQuit` is false.
  virtual std::vector<RunningApp> runningApps(const ProcessUsage& row) = 0;
};

class LinuxAppFinder : public AppFinder {
 public:
  struct Options {
    QString procRoot = QStringLiteral("/proc");
    QStringList applicationDirs = DesktopUnits::standardApplicationDirs();
    uid_t uid = 0;
    std::int32_t ownPid = 0;
    std::optional<QString> searchPath;  // for the entries' bare programs; none: PATH
  };
  explicit LinuxAppFinder(Options options);

  bool offersQuit(const ProcessUsage& row) override;
  std::vector<RunningApp> runningApps(const ProcessUsage& row) override;

 private:
  Options options_;
  std::shared_ptr<ApplicationEntries> entries_;
};

}  // namespace sorvel::kit
