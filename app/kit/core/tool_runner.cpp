#include "kit/core/tool_runner.h"

#include <signal.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringDecoder>

#include <map>
#include <memory>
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
      if (seen == held_.end()) {
        QElapsedTimer since;
        since.start();
        still.emplace(process, since);
      } else if (seen->second.elapsed() >= limitMs_) {
        ::kill(process, SIGKILL);
        stopped = true;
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

struct Running {
  std::unique_ptr<QProcess> process;
  QDeadlineTimer deadline;
  int fifoWaitLimitMs = 0;
};

Running start(const ToolRun& tool) {
  Running r;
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
      p.kill();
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

QString strictUtf8(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) return {};
  return text;
}

}  // namespace ToolRunner
}  // namespace sorvel::kit
