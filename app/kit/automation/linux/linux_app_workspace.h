#pragma once
// The desktop as game mode sees it on Linux.
//
// - Applications: this user's running processes, grouped by the desktop
//   application each is, as the monitor groups them (the one rule of
//   `ApplicationEntries`: the entry whose program it runs, else the entry
//   of its systemd "app-…" unit or Flatpak sandbox). One per instance (a
//   unit, or an entry's processes outside one); closable when the closer's
//   request reaches one of the instance's processes (one of its windows or
//   its quit action on the bus). The look holds a copy of the walk, the
//   shared entries and the application's closer as it is when the look is
//   made, so any thread may take it.
// - A polite quit: through the application's one closer (window close
//   requests, the application's own "quit" action) to every process of the
//   application's instance, so it may ask to save; never forced. It has left
//   once none of those processes runs (told apart from a later process given
//   the same id by its start) when the closer's wait is over.
// - Entries: those of the applications folders, followed as they change
//   (`ApplicationEntries`): an application installed while this runs is
//   known once its entry lands, in the list and in the looks for launches.
// - Opening again: the entry's Exec as an argument vector, detached, with
//   its standard streams on /dev/null; not while a process of that entry
//   runs, as a second copy would start beside it. Without this
//   application's activation token or start-up id, and with a start-up id
//   stamped just before the user's last action (see backgroundEnvironment).
//   GTK makes the stamp its window's user time, and a window manager that
//   compares that with the focused window's leaves the user's window in
//   front. Openbox heeds only a user time of 0, which a program sets
//   itself: it gives the new window the focus unless the user acted within
//   the last half second.
// - Launches: while watched, a look every 2 s. A launch is the start of a
//   desktop application: an application shown in menus with an instance
//   (as above: a unit instance, or an entry's processes outside a unit) or a
//   program of a game folder that the last look did not see, or that none of
//   the processes the last look saw it in runs any more: quit and started
//   again between two looks is a launch, and so is a process given an old
//   one's id (told apart by its start time). Shells, helpers, double-forked
//   children, an application's or program's further processes while it
//   runs, anything matched to no entry are none. One call per look, however
//   many started.
// - A process's end: pidfd_open and a socket notifier; a process that
//   cannot be opened (not ours, gone, a made-up pid) is not watched.
// - A followed game, by its name: each of its programs (the program a
//   process runs, see LiveProcess, or the process alone when that cannot be
//   told) with the processes of this user's that ran it at the last look,
//   looked at again at every poll and every question: a program runs on
//   while one of those processes still runs, taking in the program's
//   processes started meanwhile; once none does it is dropped, even if the
//   program was started again, and the game with its last program. A game
//   followed by name alone is never looked at.
#include <QObject>
#include <QProcessEnvironment>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>

#include "kit/automation/app_workspace.h"
#include "kit/automation/linux/x11_user_time.h"
#include "kit/core/linux/live_processes.h"
#include "kit/monitor/application_entries.h"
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
    // How long the applications folders stay quiet after a change before
    // they are read again.
    int entriesSettleMs = 500;
    // Where the entries' bare programs are looked for; none: PATH.
    std::optional<QString> searchPath;
    // When the user last acted, in X server time (none: unknown).
    std::function<std::optional<std::uint32_t>()> lastUserTime = X11UserTime::lastUserTime;
  };
  explicit LinuxAppWorkspace(Options options, QObject* parent = nullptr);
  ~LinuxAppWorkspace() override;

  std::function<std::vector<WorkspaceApp>()> runningAppsLook() override;
  std::optional<QString> ownId() const override { return options_.ownId; }
  void quit(const std::vector<WorkspaceApp>& apps, std::function<void(std::vector<WorkspaceApp>)> gone) override;
  bool openInBackground(const QString& url) override;
  void watchLaunches(std::function<void()> launched) override;
  void setGameFolders(const std::vector<QString>& folders) override;
  void watchExit(std::int32_t pid, std::function<void()> exited) override;
  void followGame(const QString& game, const std::vector<std::int32_t>& pids) override;
  void followGameByName(const QString& game) override;
  std::vector<QString> followedGames() override;
  bool gameRunsOn(const QString& game) override;
  void forgetGame(const QString& game) override;

  // The environment of an application opened again in the background: no
  // activation token or start-up id of this application's, and one that
  // asks not to be brought forward when the user's last action is known.
  static QProcessEnvironment backgroundEnvironment(QProcessEnvironment environment,
                                                   std::optional<std::uint32_t> lastUserTime);

  // One look now, as the poll takes every `pollMs` while launches are
  // watched: the followed game's programs, then launches (none without a
  // watch).
  void look();

 private:
  // One process of this user's that game mode cares for: its id and start,
  // its desktop application's instance (see ProcessApp) and entry when it
  // has one, and its program when that lies in a game folder.
  struct Process {
    std::int32_t pid;
    std::uint64_t start;
    QString key;
    const DesktopEntry* entry;
    QString gameProgram;
  };
  // Those processes in id order; game programs only `withGames`.
  std::vector<Process> processes(bool withGames);
  // The same from `walk`, told by `reading`, whose entries they point to;
  // game programs only in `gameFolders`. Any thread.
  static std::vector<Process> processesOf(const LiveProcesses& walk, const ApplicationEntries::Reading& reading,
                                          uid_t uid, const std::vector<QString>& gameFolders, bool withGames);
  // A process told apart from any later one that is given its id again: its
  // id and its start (clock ticks after boot).
  using ProcessMark = std::pair<std::int32_t, std::uint64_t>;
  // What a look compares with the last: each instance of an application
  // shown in menus ("app " and its key) and each program running from a game
  // folder ("game " and its path), with the processes it runs in.
  using Launchables = std::map<QString, std::set<ProcessMark>>;
  Launchables launchables();
  // One program of the followed game: its executable (empty: a process
  // whose executable could not be read, followed alone) and the processes
  // that ran it at the last look.
  struct Followed {
    QString program;
    std::set<ProcessMark> marks;
  };
  // A game the user ended game mode for: followed by name alone, or by its
  // programs.
  struct FollowedGame {
    bool byName = false;
    std::vector<Followed> programs;
  };
  void updateFollowed();

  Options options_;
  LiveProcesses walk_;
  std::shared_ptr<ApplicationEntries> entries_;
  // The reading the processes last looked were told by: their entries
  // live as long as it does.
  std::shared_ptr<const ApplicationEntries::Reading> reading_;
  QTimer poll_;
  Launchables seen_;
  std::vector<QString> gameFolders_;  // each ending in "/"
  std::function<void()> launched_;
  int exitFd_ = -1;
  std::unique_ptr<QSocketNotifier> exitNotifier_;
  std::function<void()> exited_;
  std::map<QString, FollowedGame> followed_;  // a game followed by programs with none left is dropped
};

}  // namespace sorvel::kit
