#include "kit/core/tool_runner.h"

#include <signal.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringDecoder>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "kit/core/linux/proc_files.h"

namespace sorvel::kit {

QString ToolOutput::text() const {
  if (!started || timedOut) return {};
  return ToolRunner::strictUtf8(output);
}

namespace ToolRunner {
namespace {

// How often the processes of a tool are looked at for FIFO waits.
constexpr int fifoLookMs = 250;

// The tools running in this process, and whether it is closing.
struct Runs {
  std::mutex mutex;
  std::condition_variable ended;
  int running = 0;
  int closing = 0;  // Closing objects alive
};

Runs& runs() {
  static Runs r;
  return r;
}

bool closing() {
  Runs& r = runs();
  const std::lock_guard lock(r.mutex);
  return r.closing > 0;
}

// One tool counted among those running from its start to its end; none
// starts while the process is closing.
class Ticket {
 public:
  Ticket() {
    Runs& r = runs();
    const std::lock_guard lock(r.mutex);
    admitted_ = r.closing == 0;
    if (admitted_) ++r.running;
  }
  ~Ticket() {
    if (!admitted_) return;
    Runs& r = runs();
    {
      const std::lock_guard lock(r.mutex);
      --r.running;
    }
    r.ended.notify_all();
  }
  Ticket(const Ticket&) = delete;
  Ticket& operator=(const Ticket&) = delete;
  bool admitted() const { return admitted_; }

 private:
  bool admitted_ = false;
};

// Stops the processes of one tool that stay held opening a FIFO.
class FifoWatch {
 public:
  explicit FifoWatch(int limitMs) : limitMs_(limitMs) { sinceLook_.start(); }

  // Looks at the processes below `pid` (no more often than every
  // `fifoLookMs`) and stops each one seen waiting for `limitMs`, or at
  // once while the process is closing; true when it stopped one.
  bool stopHeld(qint64 pid) {
    const bool now = closing();
    if ((limitMs_ <= 0 && !now) || pid <= 0 || sinceLook_.elapsed() < fifoLookMs) return false;
    sinceLook_.restart();
    std::map<std::int32_t, QElapsedTimer> still;
    bool stopped = false;
    std::vector<std::int32_t> processes = ProcFiles::descendants(static_cast<std::int32_t>(pid));
    processes.push_back(static_cast<std::int32_t>(pid));
    for (std::int32_t process : processes) {
      if (process <= 0 || !ProcFiles::waitsForFifoPartner(process)) continue;
      auto seen = held_.find(process);
      if (now || (seen != held_.end() && seen->second.elapsed() >= limitMs_)) {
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

// Stops the process `pid` and every process it started, at any depth: one
// left behind, its parent gone, would run on with nothing to stop it (held
// on a FIFO, for good).
void stopWithWhatItStarted(qint64 pid) {
  if (pid <= 0) return;
  const std::vector<std::int32_t> below = ProcFiles::descendants(static_cast<std::int32_t>(pid));
  ::kill(static_cast<pid_t>(pid), SIGKILL);
  for (const std::int32_t process : below) ::kill(process, SIGKILL);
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
    const qint64 left = r.deadline.remainingTime();
    if (left == 0) {
      stopWithWhatItStarted(p.processId());
      p.waitForFinished(1000);
      readAvailable(p, out);
      out.timedOut = true;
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

Closing::Closing() {
  Runs& r = runs();
  const std::lock_guard lock(r.mutex);
  ++r.closing;
}

void Closing::waitForTools() const {
  Runs& r = runs();
  std::unique_lock lock(r.mutex);
  r.ended.wait(lock, [&r] { return r.running == 0; });
}

Closing::~Closing() {
  Runs& r = runs();
  const std::lock_guard lock(r.mutex);
  --r.closing;
}

QString strictUtf8(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) return {};
  return text;
}

}  // namespace ToolRunner
}  // namespace sorvel::kit
