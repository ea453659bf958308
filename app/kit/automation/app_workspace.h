#pragma once
// What game mode needs of the desktop: the applications running now, a
// polite request for some of them to quit with word of those that left,
// opening one again in the background, word of every application launch (a
// game started from a game library counts as one), word when one process
// ends, and the games the user ended game mode for, each followed while its
// processes run on without a break.
// `LinuxAppWorkspace` (linux_app_workspace.h) reads this user's processes;
// tests give a fake.
//
// Main thread only, the callbacks there too; only a look at the running
// applications (`runningAppsLook`) runs on any thread.
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace sorvel::kit {

// One running desktop application, seen through one of its processes.
struct WorkspaceApp {
  std::int32_t pid = 0;
  std::optional<QString> id;    // its desktop-file id ("org.gnome.TextEditor")
  std::optional<QString> url;   // its desktop entry's path; none: it cannot be opened again
  std::optional<QString> name;  // its name in the user's language
  QString icon;                 // a theme icon name or a file; empty: none
  bool regular = false;         // an application of the user's, shown in menus
  // A request to quit reaches it: one of its windows can be asked to close
  // (or the desktop cannot tell). One it cannot reach would stay whatever it
  // was asked, so it is never offered to close.
  bool closable = true;
  bool operator==(const WorkspaceApp&) const = default;
};

class AppWorkspace {
 public:
  virtual ~AppWorkspace() = default;

  // A look at the applications running when it is taken, in the order the
  // system lists them. It may take seconds (it reads the processes and asks
  // the closer what its request reaches, whose first answer waits for its
  // first readings of the desktop), so it is taken on a worker thread: made
  // here, it holds what it reads with, not the workspace, and runs on any
  // thread, also once the workspace has gone.
  virtual std::function<std::vector<WorkspaceApp>()> runningAppsLook() = 0;
  // The same look taken here and now, waiting for it: on a worker thread,
  // or in a test.
  std::vector<WorkspaceApp> runningApps() { return runningAppsLook()(); }
  // This application's own desktop-file id; none when it has none.
  virtual std::optional<QString> ownId() const = 0;
  // Asks the applications to quit as their user would (they may ask to
  // save; nothing is ever forced), then calls `gone` once, later, with
  // those of them that left: every process of theirs ended within the wait.
  // An application the request could not reach (no window, no quit action)
  // is not waited for and has not left.
  virtual void quit(const std::vector<WorkspaceApp>& apps, std::function<void(std::vector<WorkspaceApp>)> gone) = 0;
  // Starts the application of a desktop entry again without bringing it
  // forward; nothing when it runs already. True when it was started.
  virtual bool openInBackground(const QString& url) = 0;
  // Calls `launched` (not empty) once for each application launch from now
  // on; an empty function stops the watch.
  virtual void watchLaunches(std::function<void()> launched) = 0;
  // The game library folders (absolute paths): a program started from one
  // of them is a launch as well, where games are not desktop applications.
  virtual void setGameFolders(const std::vector<QString>& folders) { (void)folders; }
  // Calls `exited` once when the process ends; an empty function (or a new
  // call) ends the previous watch. A process that cannot be watched is not.
  virtual void watchExit(std::int32_t pid, std::function<void()> exited) = 0;

  // The games the user ended game mode for, by name (as the engine names
  // them): the desktop keeps them, each followed while it runs on.
  //
  // Follows `game` from now on through its processes `pids`, by the program
  // each runs, with those of it followed already: a process of one of those
  // programs started while another still runs joins it. A game none of
  // whose processes can be seen is not followed.
  virtual void followGame(const QString& game, const std::vector<std::int32_t>& pids) = 0;
  // Follows `game` by name alone, for a game whose processes are not this
  // desktop's to see (made up): it runs on until forgotten.
  virtual void followGameByName(const QString& game) = 0;
  // The games followed, as of the last look.
  virtual std::vector<QString> followedGames() = 0;
  // Whether `game` is followed and has run on without a break since: some
  // program of it has never been left without a process (quit and started
  // again, however quickly, is a break). One that has not is followed no
  // more.
  virtual bool gameRunsOn(const QString& game) = 0;
  // Follows `game` no more.
  virtual void forgetGame(const QString& game) = 0;
};

// The system's notifications, one title and one line of body.
class Notifier {
 public:
  virtual ~Notifier() = default;
  virtual void notify(const QString& title, const QString& body) = 0;
};

}  // namespace sorvel::kit
