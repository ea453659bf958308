/*
 * Finds the user's processes by name, groups each match under its top-most matching ancestor, and
 * asks them to quit through their windows and their session-bus quit action, with SIGTERM only
 * under `force`. PoliteAppCloser does the matching and the waiting. Everything that touches the
 * system goes through a QuitPlatform, by default LinuxQuitPlatform, which reads /proc, holds pids
 * by pidfd and passes reach questions to QuitReach. `quit` takes the watches on the calling
 * thread, runs the close requests on a worker, then polls the watches with a QTimer on the
 * application's event loop and calls back once. AppCloser::shared hands out the installed closer
 * when one is set, else a single static PoliteAppCloser.
 */
#include "kit/core/linux/polite_app_closer.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusMessage>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <map>
#include <set>

#include "kit/core/linux/live_processes.h"
#include "kit/core/linux/terminating_app_closer.h"
#include "kit/core/linux/x11_windows.h"
#include "kit/core/worker_task.h"

namespace sorvel::kit {

// ---- The shared closer ------------------------------------------------------

namespace {
// Set only through `install`; while it is null, `shared` falls back to its own static closer.
AppCloser* installedCloser = nullptr;
}  // namespace

AppCloser& AppCloser::shared() {
  if (installedCloser) return *installedCloser;
  static PoliteAppCloser desktop;
  return desktop;
}

// The pointer is stored, not owned, so the closer must outlive its use through `shared`; null
// brings back the default.
void AppCloser::install(AppCloser* closer) { installedCloser = closer; }

// ---- Linux ------------------------------------------------------------------

namespace {

// Flags are 0. On failure it returns -1 with errno set, ESRCH when no such process exists and
// ENOSYS on kernels without the call, which `watch` tells apart.
int pidfdOpen(std::int32_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

class PidfdWatch : public ProcessWatch {
 public:
  explicit PidfdWatch(int fd) : fd_(fd) {}
  ~PidfdWatch() override { ::close(fd_); }
  bool running() const override {
    // The descriptor turns readable when the process has ended (a zombie too).
    pollfd p{fd_, POLLIN, 0};
    // A zero timeout makes this a snapshot. Only 0 (nothing readable) counts as running, so a poll
    // error also reads as gone.
    return ::poll(&p, 1, 0) == 0;
  }
  // The signal goes through the descriptor, so it reaches the process that was opened even if its
  // pid has since been reused.
  void terminate() override { ::syscall(SYS_pidfd_send_signal, fd_, SIGTERM, nullptr, 0); }

 private:
  int fd_;
};

// Where pidfd is missing (kernels before 5.3): the pid itself.
class PidWatch : public ProcessWatch {
 public:
  explicit PidWatch(std::int32_t pid) : pid_(pid) {}
  bool running() const override { return TerminatingAppCloser::running(pid_); }
  void terminate() override {
    // Guards 0 and negative ids, which `kill` would take as this process group or every process.
    if (pid_ > 0) ::kill(pid_, SIGTERM);
  }

 private:
  std::int32_t pid_;
};

}  // namespace

LinuxQuitPlatform::LinuxQuitPlatform() : LinuxQuitPlatform(Options{}) {}
LinuxQuitPlatform::LinuxQuitPlatform(Options options)
    : options_(std::move(options)), reach_(QuitReach::Options{options_.bus, options_.windows}) {}

std::vector<OwnProcess> LinuxQuitPlatform::ownProcesses() {
  std::vector<OwnProcess> out;
  const std::int32_t self = static_cast<std::int32_t>(::getpid());
  // Only processes of the real user id. This process is left out so the closer never matches
  // itself.
  LiveProcesses(options_.procRoot).forEachOf(::getuid(), [&](LiveProcess& process) {
    if (process.pid() != self)
      out.push_back({process.pid(), process.parent(), process.name(), process.executableName()});
  });
  return out;
}

std::unique_ptr<ProcessWatch> LinuxQuitPlatform::watch(std::int32_t pid) {
  // Zero and negative pids are rejected, since they name groups, not processes.
  if (pid <= 0) return nullptr;
  const int fd = pidfdOpen(pid);
  if (fd >= 0) return std::make_unique<PidfdWatch>(fd);
  // ESRCH means it has already gone. Any other failure, such as ENOSYS, falls back to the bare pid
  // after checking that it still runs.
  if (errno == ESRCH) return nullptr;
  if (!TerminatingAppCloser::running(pid)) return nullptr;
  return std::make_unique<PidWatch>(pid);
}

std::vector<std::int32_t> LinuxQuitPlatform::closeWindows(const std::vector<std::int32_t>& pids) {
  // With windows turned off no window request is sent, so none is reported as reached.
  return options_.windows ? X11Windows::close(pids) : std::vector<std::int32_t>{};
}

std::optional<std::set<std::int32_t>> LinuxQuitPlatform::windowOwners() { return reach_.windowOwners(); }

std::set<std::int32_t> LinuxQuitPlatform::busQuitters() { return reach_.busQuitters(); }

std::vector<std::int32_t> LinuxQuitPlatform::quitOverBus(const std::vector<std::int32_t>& pids) {
  const std::set<std::int32_t> wanted(pids.begin(), pids.end());
  std::set<std::int32_t> reached;
  // Each pair is a bus name offering an enabled quit action and the pid owning it. One process may
  // own several names, and each one is asked.
  for (const auto& [name, pid] : QuitReach::quitters(options_.bus)) {
    if (!wanted.contains(pid)) continue;
    QDBusMessage call = QDBusMessage::createMethodCall(name, QuitReach::objectPath(name),
                                                       QStringLiteral("org.freedesktop.Application"),
                                                       QStringLiteral("ActivateAction"));
    call << QStringLiteral("quit") << QVariant::fromValue(QVariantList{}) << QVariant::fromValue(QVariantMap{});
    // Blocks up to 2000 ms per name. Only a proper reply counts, not an error or a timeout, and
    // the set merges names that share a pid.
    if (options_.bus.call(call, QDBus::Block, 2000).type() == QDBusMessage::ReplyMessage) reached.insert(pid);
  }
  return {reached.begin(), reached.end()};
}

// ---- The closer -------------------------------------------------------------

PoliteAppCloser::PoliteAppCloser(std::shared_ptr<QuitPlatform> platform)
    : PoliteAppCloser(std::move(platform), Options{}) {}

PoliteAppCloser::PoliteAppCloser(std::shared_ptr<QuitPlatform> platform, Options options)
    : platform_(platform ? std::move(platform) : std::make_shared<LinuxQuitPlatform>()), options_(options) {}

std::vector<RunningApp> PoliteAppCloser::matching(const std::vector<OwnProcess>& processes, const QString& name) {
  const QString target = name.toLower();
  // An empty name matches nothing rather than every process whose executable name could not be
  // read.
  if (target.isEmpty()) return {};
  std::map<std::int32_t, const OwnProcess*> matched;
  for (const OwnProcess& p : processes) {
    // Compared case-insensitively against the comm name or the executable's file name. For a
    // repeated pid, `emplace` keeps the first entry.
    if (p.comm.toLower() == target || (!p.executable.isEmpty() && p.executable.toLower() == target))
      matched.emplace(p.pid, &p);
  }
  // Each match belongs to its top-most matching ancestor.
  const auto topOf = [&](std::int32_t pid) {
    std::int32_t top = pid;
    // The 64-step bound stops a parent cycle (A's parent B, B's parent A) from looping forever.
    for (int depth = 0; depth < 64; ++depth) {
      const auto parent = matched.find(matched.at(top)->parent);
      // A process that names itself as its parent ends the climb.
      if (parent == matched.end() || parent->first == top) break;
      top = parent->first;
    }
    return top;
  };
  std::vector<RunningApp> apps;
  std::map<std::int32_t, std::size_t> appOf;
  for (const OwnProcess& p : processes) {
    // Skips non-matches and later duplicates of a pid, so each pid is counted once. The order of
    // `processes` fixes the order of the apps.
    if (!matched.contains(p.pid) || matched.at(p.pid) != &p) continue;
    const std::int32_t top = topOf(p.pid);
    const auto at = appOf.find(top);
    if (at == appOf.end()) {
      appOf.emplace(top, apps.size());
      // The app takes its top's comm name. Example: 10 (parent 1), 11 (parent 10) and 12 (parent
      // 11), all named "app", give {10, 11, 12}. If 11 is listed before 10, the app starts as {10,
      // 11}, and 10 is then skipped because it is its own top.
      apps.push_back({matched.at(top)->comm, QString(), {top}});
      if (top != p.pid) apps.back().pids.push_back(p.pid);
    } else if (top != p.pid) {
      apps[at->second].pids.push_back(p.pid);
    }
  }
  return apps;
}

std::vector<RunningApp> PoliteAppCloser::find(const QString& name) {
  return matching(platform_->ownProcesses(), name);
}

// One process list serves every name, so the answers for all names describe the same moment.
std::vector<std::vector<RunningApp>> PoliteAppCloser::findEach(const std::vector<QString>& names) {
  std::vector<std::vector<RunningApp>> out;
  if (names.empty()) return out;
  const std::vector<OwnProcess> processes = platform_->ownProcesses();
  for (const QString& name : names) out.push_back(matching(processes, name));
  return out;
}

std::vector<bool> PoliteAppCloser::reachable(const std::vector<RunningApp>& apps) {
  std::vector<bool> reached(apps.size(), true);
  // With `force`, SIGTERM reaches everything, so all are reachable. An empty list gives an empty
  // answer.
  if (options_.force || apps.empty()) return reached;
  const std::optional<std::set<std::int32_t>> owners = platform_->windowOwners();
  // When window owners cannot be told (Wayland, or no answer from the follower in time), any
  // process may have a window, so all count as reachable.
  if (!owners) return reached;
  const std::set<std::int32_t> quitters = platform_->busQuitters();
  for (std::size_t i = 0; i < apps.size(); ++i)
    reached[i] = std::any_of(apps[i].pids.begin(), apps[i].pids.end(),
                             [&](std::int32_t pid) { return owners->contains(pid) || quitters.contains(pid); });
  return reached;
}

void PoliteAppCloser::quit(const std::vector<RunningApp>& apps, std::function<void()> then) {
  // Held from now on, so that an id given to a new process is never waited for.
  auto watches = std::make_shared<std::vector<std::unique_ptr<ProcessWatch>>>();
  std::vector<std::int32_t> pids;
  for (const RunningApp& app : apps) {
    for (std::int32_t pid : app.pids) {
      // A null watch means the process has already gone. Its pid is left out of the requests too.
      if (auto held = platform_->watch(pid)) {
        watches->push_back(std::move(held));
        pids.push_back(pid);
      }
    }
  }
  // Under `force`, SIGTERM goes out at once from this thread, before the window and bus requests
  // start on the worker.
  if (options_.force)
    for (auto& held : *watches) held->terminate();
  // Waits for them all, or for none when nothing reached them.
  auto wait = [watches, pollMs = options_.pollMs, polls = options_.polls, then = std::move(then)](bool asked) {
    // Nothing reached them, so the watches are dropped. The timer then runs at interval 0 and
    // calls back on the next pass of the loop.
    if (!asked) watches->clear();
    auto checks = std::make_shared<int>(0);
    // Parented to the application so it goes with it; otherwise it deletes itself after the last
    // tick.
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setTimerType(Qt::PreciseTimer);
    // Nothing to wait for: the answer still comes later, never during the call.
    timer->setInterval(watches->empty() ? 0 : pollMs);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, watches, checks, polls, then] {
      const bool gone =
          std::none_of(watches->begin(), watches->end(), [](const auto& held) { return held->running(); });
      // With pollMs 250 and polls 20, it ends at the first tick where all have gone, or at the
      // 20th tick, about 5 s in. With polls of 0 or less, the first tick ends it.
      if (!gone && ++*checks < polls) return;
      timer->stop();
      timer->deleteLater();
      if (then) then();
    });
    timer->start();
  };
  // Nothing is held, so no request is sent and the callback still comes later through the
  // zero-interval timer.
  if (pids.empty()) {
    wait(false);
    return;
  }
  // Copied so the worker keeps the platform alive even if the closer goes first.
  std::shared_ptr<QuitPlatform> platform = platform_;
  runOnWorkerThen(
      QCoreApplication::instance(),
      [platform, pids] {
        // Both results are taken before they are combined, so a reached window never
        // short-circuits away the bus request.
        const bool windows = !platform->closeWindows(pids).empty();
        const bool bus = !platform->quitOverBus(pids).empty();
        return windows || bus;
      },
      [wait = std::move(wait), force = options_.force](bool reached) { wait(reached || force); });
}

}  // namespace sorvel::kit
