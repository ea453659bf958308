#pragma once
// The desktop as game mode sees it on Linux.
//
// - Applications: this user's processes grouped by desktop application, as
//   the monitor groups them (the systemd "app-…" unit or flatpak named in
//   the process's cgroup), else by the executable against the entries'
//   TryExec and Exec. One per unit instance or, without a unit, per entry.
// - A polite quit: through the application's one closer (window close
//   requests, the application's own "quit" action), so it may ask to save;
//   never forced. Only an application without a process is refused.
// - Opening again: the entry's Exec as an argument vector, detached, with
//   its standard streams on /dev/null.
// - Launches: while watched, a look every 2 s; any new process of this user
//   that this application did not start is a launch (one per look).
// - A process's end: pidfd_open and a socket notifier; a process that
//   cannot be opened (not ours, gone, a made-up pid) is not watched.
#include <QObject>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/types.h>

#include <memory>

#include "kit/automation/app_workspace.h"
#include "kit/monitor/desktop_units.h"

namespace sorvel::kit {

class LinuxAppWorkspace : public QObject, public AppWorkspace {
  Q_OBJECT

 public:
  struct Options {
    QString procRoot = QStringLiteral("/proc");
    QStringList applicationDirs = DesktopUnits::standardApplicationDirs();
    uid_t uid = 0;                 // the current user's, unless set
    std::optional<QString> ownId;  // this application's desktop-file id
    pid_t ownPid = 0;              // this process, unless set
    int pollMs = 2000;
  };
  explicit LinuxAppWorkspace(Options options, QObject* parent = nullptr);
  ~LinuxAppWorkspace() override;

  std::vector<WorkspaceApp> runningApps() override;
  std::optional<QString> ownId() const override { return options_.ownId; }
  bool requestQuit(const WorkspaceApp& app) override;
  void openInBackground(const QString& url) override;
  void watchLaunches(std::function<void()> launched) override;
  void watchExit(std::int32_t pid, std::function<void()> exited) override;

  // This user's processes not started by this application (nor by its
  // children), by id.
  QSet<std::int32_t> foreignProcesses() const;

 private:
  void look();
  const DesktopUnits::DesktopEntry* entryForExecutable(const QString& executable);

  Options options_;
  DesktopUnits::EntryDirectory entries_;
  std::optional<std::map<QString, QString>> byExecutable_;  // file name → entry path
  QTimer poll_;
  QSet<std::int32_t> seen_;
  std::function<void()> launched_;
  int exitFd_ = -1;
  std::unique_ptr<QSocketNotifier> exitNotifier_;
  std::function<void()> exited_;
};

}  // namespace sorvel::kit
