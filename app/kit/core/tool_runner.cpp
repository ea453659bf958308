#include "kit/core/tool_runner.h"

#include <signal.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "kit/core/linux/child_lifetime.h"
#include "kit/core/linux/proc_files.h"
#include "kit/core/quitting.h"

namespace sorvel::kit {

QString ToolOutput::text() const {
  if (!started || timedOut) return {};
  return ToolRunner::strictUtf8(output);
}

namespace ToolRunner {
namespace {

// How often the processes of a tool are looked at for FIFO waits.
constexpr int fifoLookMs = 250;

// The tools running in this process.
struct Runs {
  std::mutex mutex;
  std::condition_variable ended;
  int running = 0;  // tools started and neither ended nor left to themselves
};

Runs& runs() {
  static Runs r;
  return r;
}

// One tool counted among those running from its start to its end, or
// until it is left to finish on its own; none starts while the application
// quits. Admitted and counted in one step, so the quit's wait, which comes
// after its mark, sees every tool that did not see the mark.
class Ticket {
 public:
  Ticket() {
    Runs& r = runs();
    const std::lock_guard lock(r.mutex);
    admitted_ = !Quitting::underWay();
    if (admitted_) ++r.running;
    counted_ = admitted_;
  }
  ~Ticket() { leave(); }
  Ticket(const Ticket&) = delete;
  Ticket& operator=(const Ticket&) = delete;
  bool admitted() const { return admitted_; }

  // Nobody waits for the tool any more.
  void leave() {
    if (!counted_) return;
    counted_ = false;
    Runs& r = runs();
    {
      const std::lock_guard lock(r.mutex);
      --r.running;
    }
    r.ended.notify_all();
  }

 private:
  bool admitted_ = false;
  bool counted_ = false;
};

// Stops the processes of one tool that stay held opening a FIFO.
class FifoWatch {
 public:
  explicit FifoWatch(int limitMs) : limitMs_(limitMs) { sinceLook_.start(); }

  // Looks at the processes below `pid` (no more often than every
  // `fifoLookMs`) and stops each one seen waiting for `limitMs`; true when
  // it stopped one.
  bool stopHeld(qint64 pid) {
    if (limitMs_ <= 0 || pid <= 0 || sinceLook_.elapsed() < fifoLookMs) return false;
    sinceLook_.restart();
    std::map<std::int32_t, QElapsedTimer> still;
    bool stopped = false;
    std::vector<std::int32_t> processes = ProcFiles::descendants(static_cast<std::int32_t>(pid));
    processes.push_back(static_cast<std::int32_t>(pid));
    for (std::int32_t process : processes) {
      if (process <= 0 || !ProcFiles::waitsForFifoPartner(process)) continue;
      auto seen = held_.find(process);
      if (seen != held_.end() && seen->second.elapsed() >= limitMs_) {
        ::kill(process, SIGKILL);
        stopped = true;
      } else if (seen == held_.end()) {
        QElapsedTimer since;
        since.start();
        still.emplace(process, since);
      } else {
        still.emplace(process, seen->second);
      }
    }
    held_ = std::move(still);
    return stopped;
  }

 private:
  int limitMs_;
  QElapsedTimer sinceLook_;
  std::map<std::int32_t, QElapsedTimer> held_;  // since when each was seen held
};

// The process `pid` that started at `start` (in clock ticks after boot)
// runs still: a zombie has ended, and an id given again is another process.
bool stillRuns(std::int32_t pid, std::uint64_t start) {
  const std::optional<ProcFiles::ProcStat> stat = ProcFiles::stat(QStringLiteral("/proc/%1").arg(pid));
  return stat && !stat->ended() && stat->startTime == start;
}

// Stops the tool `pid` with every process it started: its process group
// (each tool leads one of its own), at any depth, a process whose parent
// has gone (detached, `( program & )`) among them, and what left the group
// below it. One left behind would run on with nothing to stop it (held on a
// FIFO, for good). Returns once those it could signal are gone, not only
// told (a second at most: one held inside the kernel dies when it comes
// out). False when `pid` may not be signalled: it runs as another user (a
// program handed to pkexec), as what it started does.
bool stopWithWhatItStarted(qint64 pid) {
  if (pid <= 0) return true;
  std::vector<std::pair<std::int32_t, std::uint64_t>> family;
  for (const std::int32_t process : ProcFiles::groupAndDescendants(static_cast<std::int32_t>(pid))) {
    if (const std::optional<ProcFiles::ProcStat> stat = ProcFiles::stat(QStringLiteral("/proc/%1").arg(process)))
      family.emplace_back(process, stat->startTime);
  }
  // The tool is not reaped yet, so its group's id is still its own.
  ::kill(-static_cast<pid_t>(pid), SIGKILL);
  const bool stopped = ::kill(static_cast<pid_t>(pid), SIGKILL) == 0 || errno != EPERM;
  std::erase_if(family, [](const auto& process) { return ::kill(process.first, SIGKILL) != 0; });
  const auto running = [&family] {
    return std::any_of(family.begin(), family.end(), [](const auto& p) { return stillRuns(p.first, p.second); });
  };
  const QDeadlineTimer deadline(1000);
  while (running() && !deadline.hasExpired()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return stopped;
}

struct Running {
  std::unique_ptr<Ticket> ticket;
  std::unique_ptr<QProcess> process;
  QDeadlineTimer deadline;
  int fifoWaitLimitMs = 0;
};

Running start(const ToolRun& tool) {
  Running r;
  r.ticket = std::make_unique<Ticket>();
  if (!r.ticket->admitted()) return r;
  r.fifoWaitLimitMs = tool.fifoWaitLimitMs;
  r.process = std::make_unique<QProcess>();
  r.process->setProcessChannelMode(tool.mergedStreams ? QProcess::MergedChannels : QProcess::SeparateChannels);
  r.process->setInputChannelMode(QProcess::ManagedInputChannel);
  // A process group of its own, which whatever it starts joins: its stop
  // reaches them all, those that detach from it too, and so does the end of
  // this process.
  ChildLifetime::groupEndsWithProcess(*r.process);
  r.deadline = QDeadlineTimer(tool.limitMs);
  r.process->start(tool.program, tool.arguments, QIODevice::ReadOnly);
  return r;
}

void readAvailable(QProcess& p, ToolOutput& out) {
  out.output += p.readAllStandardOutput();
  if (p.processChannelMode() == QProcess::SeparateChannels) out.errors += p.readAllStandardError();
}

ToolOutput finish(Running& r) {
  ToolOutput out;
  if (!r.process) {
    out.startError = QStringLiteral("The application is quitting.");
    return out;
  }
  QProcess& p = *r.process;
  if (!p.waitForStarted(static_cast<int>(std::max<qint64>(0, r.deadline.remainingTime())))) {
    if (p.state() != QProcess::NotRunning) {
      // Still starting at the limit.
      p.kill();
      p.waitForFinished(1000);
      out.started = true;
      out.timedOut = true;
    } else {
      out.startError = p.errorString();
    }
    return out;
  }
  out.started = true;
  p.closeWriteChannel();
  FifoWatch fifos(r.fifoWaitLimitMs);
  // Read as it comes, so that a tool writing more than a pipe holds ends.
  while (p.state() != QProcess::NotRunning) {
    // Quitting ends every tool's time.
    const qint64 left = Quitting::underWay() ? 0 : r.deadline.remainingTime();
    if (left == 0) {
      const bool stopped = stopWithWhatItStarted(p.processId());
      if (stopped) p.waitForFinished(1000);
      readAvailable(p, out);
      out.timedOut = true;
      if (!stopped) {
        // It finishes on its own, and nothing waits for it. Destroying its
        // QProcess would, for 30 s: that is let go instead, with its pipes,
        // for the rest of the application's life.
        r.ticket->leave();
        static_cast<void>(r.process.release());
      }
      return out;
    }
    p.waitForFinished(static_cast<int>(std::min<qint64>(left < 0 ? 100 : left, 100)));
    readAvailable(p, out);
    if (fifos.stopHeld(p.processId())) out.fifoStops.push_back(out.output.size());
  }
  readAvailable(p, out);
  out.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return out;
}

}  // namespace

ToolOutput run(const ToolRun& tool) {
  Running r = start(tool);
  return finish(r);
}

std::vector<ToolOutput> runAll(const std::vector<ToolRun>& tools) {
  std::vector<ToolOutput> outputs(tools.size());
  if (tools.size() == 1) {
    outputs[0] = run(tools[0]);
    return outputs;
  }
  // Waiting in turn would judge a tool that ended long ago by a limit that
  // passed while an earlier one hung, and leave its pipe unread meanwhile.
  std::vector<std::thread> waiters;
  waiters.reserve(tools.size());
  for (std::size_t i = 0; i < tools.size(); ++i) waiters.emplace_back([&tools, &outputs, i] { outputs[i] = run(tools[i]); });
  for (std::thread& waiter : waiters) waiter.join();
  return outputs;
}

bool waitUntilNoneRuns(int boundMs) {
  Runs& r = runs();
  std::unique_lock lock(r.mutex);
  return r.ended.wait_for(lock, std::chrono::milliseconds(boundMs), [&r] { return r.running == 0; });
}

QString strictUtf8(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) return {};
  return text;
}

}  // namespace ToolRunner
}  // namespace sorvel::kit
