#pragma once
// The kit's one way to run a system tool and read what it says: an argument
// vector (never a shell line), the tool found on PATH unless its path is
// absolute, standard output and error read together or apart, and a time
// limit after which the tool is stopped.
//
// Every call blocks until its tools have ended, so callers run it on a
// worker thread, never on the main thread. Any thread may call it.
//
// Each tool runs in a process group of its own, which what it starts joins
// (a process it detaches, `( program & )`, too), so its stop reaches them
// all. The runner is what makes every tool end: its limits and its watch for
// FIFO waits live in this process. So the application, quitting, stops
// every tool it still runs, as at the tool's limit, instead of leaving it
// behind with nothing to stop it (kit::Quitting); and should this process
// end without a quit (a crash, SIGKILL), each tool's group is killed then
// (ChildLifetime::groupEndsWithProcess).
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace sorvel::kit {

struct ToolRun {
  // Tools wait this long at most: one past it is stopped, with every
  // process it started, and counts as having written nothing. One running
  // as another user cannot be stopped: it is left to finish on its own.
  static constexpr int defaultLimitMs = 10000;

  QString program;  // a name looked up on PATH, or an absolute path
  QStringList arguments;
  bool mergedStreams = true;  // standard error arrives inside `output`
  int limitMs = defaultLimitMs;
  // A process of the tool (the tool or one it started, at any depth) held
  // this long opening a FIFO that nothing opens the other way is stopped:
  // it would wait for good. 0: never looked for. The tool goes on as it
  // would after that process failed (a shell, with its next command).
  int fifoWaitLimitMs = 0;
};

struct ToolOutput {
  bool started = false;   // false: missing, not executable or refused
  bool timedOut = false;  // stopped at its limit; `output` and `errors` hold what came before
  int exitCode = -1;
  QByteArray output;
  QByteArray errors;   // only when the streams are apart
  QString startError;  // why it did not start, when it did not
  // Each time a process of it was stopped for waiting on a FIFO: how many
  // bytes of `output` had come by then.
  std::vector<qsizetype> fifoStops;

  // `output` as UTF-8; the empty text when the tool did not run, was
  // stopped, or wrote bytes that are not UTF-8.
  QString text() const;
};

namespace ToolRunner {

// Runs one tool to its end or its limit.
ToolOutput run(const ToolRun& tool);

// Runs every tool at once, each read and waited for on a thread of its own,
// so that each keeps its own limit from its own start: one that hangs costs
// the others nothing. The answers keep the order given.
std::vector<ToolOutput> runAll(const std::vector<ToolRun>& tools);

// `bytes` decoded as UTF-8, or the empty text when they are not UTF-8.
QString strictUtf8(const QByteArray& bytes);

// Returns once no tool runs (each has ended, been stopped or been left to
// finish on its own), true then; false when `boundMs` passed first. The
// quit's wait (Quitting::waitForTools).
bool waitUntilNoneRuns(int boundMs);

}  // namespace ToolRunner
}  // namespace sorvel::kit
