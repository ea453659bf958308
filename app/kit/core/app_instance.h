#pragma once
// One running copy of the application per history store. A start on the
// store a running copy holds hands its request to that copy, which brings
// its main window forward, and ends at once; a start on another store runs
// beside it. What else the environment says (the runtime folder, the
// settings folders, a session bus or none) makes no second copy: the hold
// belongs to the store. Runs that do a job of their own (the self-test, a
// snapshot run) take no part: the application never asks.
//
// Two starts at once on one store: exactly one of them runs. A copy holds
// its store until its process has ended, its quit included (the quit may
// wait minutes for a job that cannot stop half-way, and writes the history
// after it): a start meanwhile hears that the copy is ending, and what it
// waits for, and may wait for that end, then run, so that no two copies
// ever write one store. A copy that crashed holds nothing any more: the
// next start runs.
//
// A request carries the desktop's token of the start that made it (the
// start was the user's doing), so that the desktop lets the running copy
// bring its window to the front, as it would have let the start's own
// window come up, and ends the start's launch feedback (a busy pointer).
//
// `LinuxAppInstance` (linux/) is the desktop's. Main thread only.
#include <QString>
#include <functional>
#include <optional>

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
    held,        // this process holds the store now (or runs without the hold: `unheld`): it runs
    handedOver,  // a running copy holds it and took the request: this process ends with status 0
    // A running copy holds it and quits: it ends once the job it waits for
    // (`endingJob`) has ended. `whenEnded` tells when; claim again then.
    ending,
    // A running copy holds it and did not take the request in time, or,
    // quitting, had not ended in time: this process ends.
    unanswered,
  };

  // Why a copy runs without holding its store: the lock's file could not
  // be made or locked there.
  struct Unheld {
    QString lock;    // the lock's file
    QString reason;  // the system's words for the failure
  };

  virtual ~AppInstance() = default;

  // Takes the store for this process, or hands the request of this start
  // (with its `token`) to the copy that holds it. Asked before the store
  // opens or any window shows, and again after `whenEnded` said the
  // quitting copy has ended.
  virtual Claim claim(const LaunchToken& token) = 0;

  // After `ending`: the job the quitting copy said it waits for, by the
  // engine's name for it ("tweak-apply", "uninstall"); empty when it named
  // none.
  virtual QString endingJob() const = 0;
  // After `ending`: from the event loop, `ended(true)` once the quitting
  // copy's process has ended, or `ended(false)` once `endingMs` passed since
  // it first said it quits (stuck). Called once; never after `release`.
  virtual void whenEnded(std::function<void(bool ended)> ended) = 0;

  // After `held`: none when this process holds the store; otherwise why it
  // runs without the hold, and a later start will not find it.
  virtual std::optional<Unheld> unheld() const = 0;

  // From now on each later start's request, from the event loop, brings the
  // main window forward: `window` names its native window (asked before it
  // shows; 0 for none), `show` shows it, raised and active, and around that
  // the desktop is told the request's token.
  using NativeWindow = std::function<quintptr()>;
  virtual void onRequest(NativeWindow window, std::function<void()> show) = 0;

  // The application quits: its event loop has returned, and what its jobs
  // did is still to be recorded. The store stays held until the process
  // ends; a later start's request is answered meanwhile that this copy is
  // ending, with the job `awaitedJob` names at that moment (empty for none),
  // and the window does not come back.
  virtual void quitting(std::function<QString()> awaitedJob) = 0;

  // Gives the store up now, or stops waiting for a quitting copy: a later
  // start runs on its own (also done when this goes). Nothing once it is
  // given up or never held. The application itself never gives its store
  // up: it ends its process instead.
  virtual void release() = 0;

  // The lock of the store `store`: the file beside it, as the file system
  // resolves it (a link followed, "." and ".." taken out), so that every
  // spelling of one store finds one lock.
  static QString lockPath(const QString& store);
};

}  // namespace sorvel::kit
