#include "kit/core/tool_runner.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStringDecoder>

#include <memory>
#include <thread>

namespace sorvel::kit {

QString ToolOutput::text() const {
  if (!started || timedOut) return {};
  return ToolRunner::strictUtf8(output);
}

namespace ToolRunner {
namespace {

struct Running {
  std::unique_ptr<QProcess> process;
  QDeadlineTimer deadline;
};

Running start(const ToolRun& tool) {
  Running r;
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
