#pragma once
// The desktop's closer. It asks an application to quit the way the desktop
// itself would: a close request to each of its windows (X11, see
// x11_windows.h: `_NET_CLOSE_WINDOW` through the window manager, else
// `WM_DELETE_WINDOW` to the window; a window is an application's by its
// `_NET_WM_PID`, else by the X client that made it) and, where the
// application exports `org.freedesktop.Application` on the session bus, its
// "quit" action. An application may refuse or ask about unsaved work. Only
// with `force` (a choice the user made explicitly) does it also send
// SIGTERM; it never sends SIGKILL.
//
// Processes are held by pidfd from the moment they are matched, so a pid
// the system hands to a new process is never signalled or waited for.
// After the requests it checks every `pollMs` whether they have all gone,
// at most `polls` times, and then calls back once on the main thread. When
// the requests reached none of them (no window of theirs was asked, no quit
// action answered) it calls back without waiting: nothing asked them
// anything. The requests themselves run off the main thread (they talk to
// the X server and the bus). What it would reach is told by the same rule,
// a window or a quit action (quit_reach.h), from what it follows of the
// desktop.
#include <QDBusConnection>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "kit/core/app_closer.h"
#include "kit/core/linux/quit_reach.h"

namespace sorvel::kit {

// One of the user's processes as /proc shows it.
struct OwnProcess {
  std::int32_t pid = 0;
  std::int32_t parent = 0;
  QString comm;        // the process name (at most 15 bytes)
  QString executable;  // the executable's file name; empty when unreadable
  bool operator==(const OwnProcess&) const = default;
};

// A process held from the moment it was found.
class ProcessWatch {
 public:
  virtual ~ProcessWatch() = default;
  virtual bool running() const = 0;
  virtual void terminate() = 0;  // SIGTERM
};

// What the closer needs of the system.
class QuitPlatform {
 public:
  virtual ~QuitPlatform() = default;
  // The current user's processes that have not ended, this one left out.
  virtual std::vector<OwnProcess> ownProcesses() = 0;
  // Holds `pid`; null when it has already gone.
  virtual std::unique_ptr<ProcessWatch> watch(std::int32_t pid) = 0;
  // Called off the main thread. Each answers which of `pids` its requests
  // reached: a window of theirs was asked to close, their quit action
  // answered without an error.
  virtual std::vector<std::int32_t> closeWindows(const std::vector<std::int32_t>& pids) = 0;
  virtual std::vector<std::int32_t> quitOverBus(const std::vector<std::int32_t>& pids) = 0;
  // The processes with a window `closeWindows` reaches now; none when that
  // cannot be told (any process may have one).
  virtual std::optional<std::set<std::int32_t>> windowOwners() { return std::nullopt; }
  // The processes whose quit action `quitOverBus` reaches now.
  virtual std::set<std::int32_t> busQuitters() { return {}; }
};

class LinuxQuitPlatform : public QuitPlatform {
 public:
  struct Options {
    QString procRoot = QStringLiteral("/proc");
    QDBusConnection bus = QDBusConnection::sessionBus();
    bool windows = true;  // ask the X server (when there is one)
  };
  LinuxQuitPlatform();
  explicit LinuxQuitPlatform(Options options);

  std::vector<OwnProcess> ownProcesses() override;
  std::unique_ptr<ProcessWatch> watch(std::int32_t pid) override;
  std::vector<std::int32_t> closeWindows(const std::vector<std::int32_t>& pids) override;
  // Activates the quit action of the applications that offer one.
  std::vector<std::int32_t> quitOverBus(const std::vector<std::int32_t>& pids) override;
  // Both from what the desktop's reach follows.
  std::optional<std::set<std::int32_t>> windowOwners() override;
  std::set<std::int32_t> busQuitters() override;

 private:
  Options options_;
  QuitReach reach_;
};

class PoliteAppCloser : public AppCloser {
 public:
  struct Options {
    int pollMs = 250;
    int polls = 20;
    bool force = false;
  };
  explicit PoliteAppCloser(std::shared_ptr<QuitPlatform> platform = {});
  PoliteAppCloser(std::shared_ptr<QuitPlatform> platform, Options options);

  std::vector<RunningApp> find(const QString& name) override;
  std::vector<std::vector<RunningApp>> findEach(const std::vector<QString>& names) override;
  void quit(const std::vector<RunningApp>& apps, std::function<void()> then) override;
  // An application is reached when one of its processes has a window the
  // close requests reach or a quit action on the bus (what `quit` asks), or
  // where the desktop cannot tell which windows there are; with `force`
  // every one is (SIGTERM reaches it).
  std::vector<bool> reachable(const std::vector<RunningApp>& apps) override;

  // The applications among `processes` called `name` (see AppCloser::find):
  // a match whose parent also matches is a helper and goes with it.
  static std::vector<RunningApp> matching(const std::vector<OwnProcess>& processes, const QString& name);

 private:
  std::shared_ptr<QuitPlatform> platform_;
  Options options_;
};

}  // namespace sorvel::kit
