#include "kit/speed/maintenance_runner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <memory>

#include "kit/core/tool_runner.h"
#include "kit/core/worker_task.h"

namespace sorvel::kit {

namespace {

// pkexec's exit status when the user dismissed its dialog.
constexpr int dialogDismissed = 126;

QString folderFromEnv(const char* name, const QString& fallback) {
  const QString value = qEnvironmentVariable(name);
  return value.isEmpty() ? fallback : value;
}

}  // namespace

MaintenanceFolders MaintenanceFolders::current() {
  const QString home = QDir::homePath();
  MaintenanceFolders out;
  out.cache = folderFromEnv("XDG_CACHE_HOME", home + QStringLiteral("/.cache"));
  out.data = folderFromEnv("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
  out.cacheAbsent = absent(out.cache);
  out.dataAbsent = absent(out.data);
  if (!usable(out.cache)) out.cache.clear();
  if (!usable(out.data)) out.data.clear();
  return out;
}

bool MaintenanceFolders::absent(const QString& path) {
  if (!QDir::isAbsolutePath(path)) return false;
  const QFileInfo info(path);
  return !info.exists() && !info.isSymLink();
}

bool MaintenanceFolders::usable(const QString& path) {
  if (path.isEmpty() || !QDir::isAbsolutePath(path)) return false;
  const QFileInfo info(path);
  if (!info.isDir() || info.ownerId() != ::getuid()) return false;
  const QString canonical = info.canonicalFilePath();
  return !canonical.isEmpty() && canonical != QStringLiteral("/") &&
         canonical != QFileInfo(QDir::homePath()).canonicalFilePath();
}

namespace MaintenanceRunner {

namespace {

MaintenanceRunResult resultOf(const ToolOutput& out) {
  MaintenanceRunResult r;
  r.status = out.started && !out.timedOut ? out.exitCode : -1;
  r.output = ToolRunner::strictUtf8(out.output);
  r.error = out.started ? ToolRunner::strictUtf8(out.errors) : out.startError;
  r.timedOut = out.timedOut;
  for (qsizetype bytes : out.fifoStops) r.fifoStops.push_back(ToolRunner::strictUtf8(out.output.left(bytes)).size());
  return r;
}

// Runs `tools` side by side on a worker thread through the kit's tool
// runner and hands their results to `done` on the main thread, unless
// `context` has gone by then.
void runOnWorker(std::vector<ToolRun> tools, QObject* context,
                 std::function<void(const std::vector<MaintenanceRunResult>&)> done) {
  runOnWorkerThen(
      context,
      [tools = std::move(tools)] {
        std::vector<MaintenanceRunResult> results;
        for (const ToolOutput& out : ToolRunner::runAll(tools)) results.push_back(resultOf(out));
        return results;
      },
      std::move(done));
}

ToolRun tool(const QString& program, const QStringList& arguments, int limitMs) {
  ToolRun t;
  t.program = program;
  t.arguments = arguments;
  t.mergedStreams = false;
  t.limitMs = limitMs;
  t.fifoWaitLimitMs = fifoWaitLimitMs;
  return t;
}

}  // namespace

void run(const QString& program, const QStringList& arguments, int limitMs, QObject* context,
         std::function<void(const MaintenanceRunResult&)> done) {
  runOnWorker({tool(program, arguments, limitMs)}, context,
              [done = std::move(done)](const std::vector<MaintenanceRunResult>& results) { done(results.at(0)); });
}

void probe(QObject* context, std::function<void(const MaintenanceProbe&)> done) {
  runOnWorker({tool(QStringLiteral("snapper"), {QStringLiteral("-c"), QStringLiteral("root"), QStringLiteral("list")},
                    probeLimitMs),
               tool(QStringLiteral("tracker3"), {QStringLiteral("status")}, probeLimitMs)},
              context, [done = std::move(done)](const std::vector<MaintenanceRunResult>& r) {
                MaintenanceProbe probe;
                probe.localSnapshots = r.at(0).status == 0 ? MaintenanceProbeText::snapperSnapshots(r.at(0).output) : 0;
                probe.spotlightEnabled = r.at(1).status == 0;
                probe.missing = maintenance_task::missingPrograms();
                done(probe);
              });
}

namespace {

// The first FIFO, by path, in `folders` or below them (a link to one
// counts: opening it opens the FIFO); none when the first 20,000 entries
// hold none.
std::optional<QString> firstFifo(const QStringList& folders) {
  constexpr int entryBound = 20'000;
  std::optional<QString> first;
  int left = entryBound;
  for (const QString& folder : folders) {
    QDirIterator it(folder, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (left-- > 0 && it.hasNext()) {
      const QString path = it.next();
      struct stat info {};
      if (::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISFIFO(info.st_mode) &&
          (!first || path < *first))
        first = path;
    }
  }
  return first;
}

// The jobs of a batch that were running each time one of its processes was
// stopped for waiting on a FIFO: the first one without its line by then.
QSet<MaintenanceTask> heldJobs(const std::vector<MaintenanceTask>& tasks, const MaintenanceRunResult& batch) {
  QSet<MaintenanceTask> held;
  for (qsizetype at : batch.fifoStops) {
    const QString before = batch.output.left(at);
    const QSet<MaintenanceTask> ok = MaintenanceScript::succeeded(before);
    const auto failed = MaintenanceScript::failed(before);
    for (MaintenanceTask task : tasks) {
      if (ok.contains(task) || failed.contains(task)) continue;
      held.insert(task);
      break;
    }
  }
  return held;
}

// Why a job of a batch has no "OK:" line: its own "FAIL:" line's status,
// else what became of the batch. `runner` is the batch's program (pkexec,
// or the shell).
QString why(MaintenanceTask task, const MaintenanceRunResult& batch,
            const QHash<MaintenanceTask, std::optional<int>>& failed, const QString& runner) {
  if (const auto it = failed.constFind(task); it != failed.cend()) {
    // The shell's "not found": the program went away since it was looked for.
    const QStringList programs = maintenance_task::programs(task);
    if (*it == 127 && !programs.isEmpty()) return MaintenanceWhy::missing(programs.front());
    return MaintenanceWhy::failed(*it);
  }
  if (batch.timedOut) return MaintenanceWhy::tooLong();
  if (batch.status == -1) return MaintenanceWhy::missing(runner);  // it did not start
  if (runner == QLatin1String("pkexec") && batch.status == 127) return MaintenanceWhy::adminRefused();
  return MaintenanceWhy::interrupted();
}

void readBatch(const std::vector<MaintenanceTask>& tasks, const MaintenanceRunResult& batch, const QString& runner,
               const MaintenanceFolders& folders, Performed& performed) {
  const QSet<MaintenanceTask> ok = MaintenanceScript::succeeded(batch.output);
  const auto failed = MaintenanceScript::failed(batch.output);
  const QSet<MaintenanceTask> held = heldJobs(tasks, batch);
  for (MaintenanceTask task : tasks) {
    if (ok.contains(task)) {
      performed.succeeded.insert(task);
    } else if (held.contains(task)) {
      // Its "FAIL:" line names the signal that stopped it; this says why.
      performed.why.insert(task,
                           MaintenanceWhy::heldByFifo(firstFifo(maintenance_task::readFolders(task, folders.data))));
    } else {
      performed.why.insert(task, why(task, batch, failed, runner));
    }
  }
}

}  // namespace

void perform(const std::vector<MaintenanceTask>& tasks, QObject* context, std::function<void(const Performed&)> done,
             const MaintenanceFolders& folders) {
  const MaintenanceSystem system = maintenance_task::thisSystem();
  auto performed = std::make_shared<Performed>();
  std::vector<MaintenanceTask> admin;
  std::vector<MaintenanceTask> plain;
  for (MaintenanceTask task : tasks) {
    if (maintenance_task::needsAdmin(task, system)) {
      admin.push_back(task);
      continue;
    }
    // A folder that fails its check is never handed to a script; one that is
    // not there leaves the job nothing to do.
    const bool cache = maintenance_task::usesCacheFolder(task);
    const bool data = maintenance_task::usesDataFolder(task);
    if ((cache && folders.cache.isEmpty()) || (data && folders.data.isEmpty())) {
      if ((cache && folders.cacheAbsent) || (data && folders.dataAbsent)) {
        performed->succeeded.insert(task);
      } else {
        performed->why.insert(task, cache ? MaintenanceWhy::cacheFolder() : MaintenanceWhy::dataFolder());
      }
      continue;
    }
    plain.push_back(task);
  }

  const auto runPlain = [plain, folders, context, performed, done, system]() {
    if (plain.empty()) {
      done(*performed);
      return;
    }
    const QString script = MaintenanceScript::shell(plain, system);
    const bool mac = system == MaintenanceSystem::macos;
    const QStringList args =
        mac ? QStringList{QStringLiteral("-c"), script}
            : QStringList{QStringLiteral("-c"), script, QStringLiteral("sorvel"), folders.cache, folders.data};
    const QString shell = mac ? QStringLiteral("/bin/zsh") : QStringLiteral("/bin/sh");
    run(shell, args, batchLimitMs, context, [plain, shell, folders, performed, done](const MaintenanceRunResult& r) {
      readBatch(plain, r, shell, folders, *performed);
      done(*performed);
    });
  };

  if (admin.empty()) {
    runPlain();
    return;
  }
  const QString script = MaintenanceScript::shell(admin, system);
  const bool mac = system == MaintenanceSystem::macos;
  const QString program = mac ? QStringLiteral("/usr/bin/osascript") : QStringLiteral("pkexec");
  const QStringList args = mac ? QStringList{QStringLiteral("-e"), MaintenanceScript::appleScript(script)}
                               : QStringList{QStringLiteral("/bin/sh"), QStringLiteral("-c"), script};
  run(program, args, batchLimitMs, context,
      [admin, program, folders, performed, done, runPlain, mac](const MaintenanceRunResult& r) {
        const bool dismissed =
            mac ? r.status != 0 && r.error.contains(QLatin1String("-128")) : r.status == dialogDismissed;
        if (dismissed) {
          Performed cancelled;
          cancelled.cancelled = true;
          done(cancelled);
          return;
        }
        readBatch(admin, r, program, folders, *performed);
        runPlain();
      });
}

}  // namespace MaintenanceRunner
}  // namespace sorvel::kit
