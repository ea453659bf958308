#pragma once
// One running copy of the application per user data: the history store and
// the settings a start would use. A start whose user data a running copy
// already holds hands its request to that copy, which brings its main window
// forward, and ends at once; a start with other user data (another store,
// other settings folders) runs beside it. Runs that do a job of their own
// (the self-test, a snapshot run) take no part: the application never asks.
//
// Two starts at once on the same user data: exactly one of them runs. A copy
// holds its user data until its process has ended, its quit included (the
// quit may wait minutes for a job that cannot stop half-way, and writes the
// history after it): a start meanwhile waits for that end, then runs, so
// that no two copies ever write one store or one settings file. A copy that
// crashed holds nothing any more: the next start runs.
//
// A request carries the desktop's token of the start that made it (the
// start was the user's doing), so that the desktop lets the running copy
// bring its window to the front, as it would have let the start's own
// window come up, and ends the start's launch feedback (a busy pointer).
//
// `LinuxAppInstance` (linux/) is the desktop's. Main thread only.
#include <QString>
#include <functional>

namespace sorvel::kit {

// The desktop's token of one start, from the environment it gave the
// process; each is empty when the desktop gave none.
struct LaunchToken {
  QString startupId;        // an X desktop's startup notification id (DESKTOP_STARTUP_ID)
  QString activationToken;  // a Wayland desktop's activation token (XDG_ACTIVATION_TOKEN)
  bool operator==(const LaunchToken&) const = default;
};

class AppInstance {
 public:
  enum class Claim {
    held,        // this process holds the user data now: it runs
    handedOver,  // a running copy holds it and took the request: this process ends with status 0
    // A running copy holds it and did not take the request in time, or,
    // quitting, had not ended in time: this process ends.
    unanswered,
  };

  virtual ~AppInstance() = default;

  // Takes the user data for this process, or hands the request of this start
  // (with its `token`) to the copy that holds it; a copy that is quitting
  // is waited for. Asked once, before the store opens or any window shows.
  virtual Claim claim(const LaunchToken& token) = 0;

  // From now on each later start's request, from the event loop, brings the
  // main window forward: `window` names its native window (asked before it
  // shows; 0 for none), `show` shows it, raised and active, and around that
  // the desktop is told the request's token.
  using NativeWindow = std::function<quintptr()>;
  virtual void onRequest(NativeWindow window, std::function<void()> show) = 0;

  // The application quits: its event loop has returned, and what its jobs
  // did is still to be recorded. The user data stays held until the process
  // ends; a later start's request is answered meanwhile that this copy is
  // ending, and the window does not come back.
  virtual void quitting() = 0;

  // Gives the user data up now: a later start runs on its own (also done
  // when this goes). Nothing once it is given up or never held. The
  // application itself never does: it ends its process instead.
  virtual void release() = 0;

  // The identity of the user data with the store `store` and the settings
  // file `settings`, each resolved as Store::resolvedPath does, so that two
  // spellings of one file (a link, "..") are one identity: 32 hexadecimal
  // digits.
  static QString identity(const QString& store, const QString& settings);
  // That of this process's environment: Store::url() and Settings::defaultPath().
  static QString identity();
};

}  // namespace sorvel::kit
