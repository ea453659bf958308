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
// - Launches: while watched, a look every 2 s. A launch is the start of a
//   desktop application: an application shown in menus with an instance
//   (as above: a unit instance, or an entry's processes outside a unit) that
//   the last look did not see, or a program started from a game folder.
//   Shells, helpers, double-forked children, an application's further
//   processes, anything matched to no entry are none. One call per look,
//   however many started.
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
    int pollMs = 2000;
  };
  explicit LinuxAppWorkspace(Options options, QObject* parent = nullptr);
  ~LinuxAppWorkspace() override;

  std::vector<WorkspaceApp> runningApps() override;
  std::optional<QString> ownId() const override { return options_.ownId; }
  bool requestQuit(const WorkspaceApp& app) override;
  void openInBackground(const QString& url) override;
  void watchLaunches(std::function<void()> launched) override;
  void setGameFolders(const std::vector<QString>& folders) override;
  void watchExit(std::int32_t pid, std::function<void()> exited) override;

  // One look for launches now, as the poll takes every `pollMs` while
  // watched; nothing without a watch.
  void look();

 private:
  // One desktop application running: the process it was seen through, its
  // instance (the unit's name, or the entry's path outside a unit) and entry.
  struct Instance {
    std::int32_t pid;
    QString key;
    const DesktopUnits::DesktopEntry* entry;
  };
  // The running applications, one per instance; with `gamePrograms`, also
  // the programs of this user's processes that lie in a game folder.
  std::vector<Instance> instances(QSet<QString>* gamePrograms = nullptr);
  // What a look compares with the last: the instances of applications shown
  // in menus, and the programs running from a game folder.
  QSet<QString> launchKeys();
  const DesktopUnits::DesktopEntry* entryForExecutable(const QString& executable);

  Options options_;
  DesktopUnits::EntryDirectory entries_;
  std::optional<std::map<QString, QString>> byExecutable_;  // file name → entry path
  QTimer poll_;
  QSet<QString> seen_;
  std::vector<QString> gameFolders_;  // each ending in "/"
  std::function<void()> launched_;
  int exitFd_ = -1;
  std::unique_ptr<QSocketNotifier> exitNotifier_;
  std::function<void()> exited_;
};

}  // namespace sorvel::kit
