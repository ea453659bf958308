#include "kit/speed/maintenance_runner.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>
#include <memory>

#include "kit/core/tool_runner.h"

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
  if (!usable(out.cache)) out.cache.clear();
  if (!usable(out.data)) out.data.clear();
  return out;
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
  return r;
}

// Runs `tools` side by side on a worker thread through the kit's tool
// runner and hands their results to `done` on the main thread, unless
// `context` has gone by then.
void runOnWorker(std::vector<ToolRun> tools, QObject* context,
                 std::function<void(const std::vector<MaintenanceRunResult>&)> done) {
  const QPointer<QObject> guard(context);
  QThreadPool::globalInstance()->start([tools = std::move(tools), guard, done = std::move(done)]() {
    std::vector<MaintenanceRunResult> results;
    for (const ToolOutput& out : ToolRunner::runAll(tools)) results.push_back(resultOf(out));
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [guard, done, results = std::move(results)]() {
          if (guard) done(results);
        },
        Qt::QueuedConnection);
  });
}

ToolRun tool(const QString& program, const QStringList& arguments, int limitMs) {
  ToolRun t;
  t.program = program;
  t.arguments = arguments;
  t.mergedStreams = false;
  t.limitMs = limitMs;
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
                done(probe);
              });
}

void perform(const std::vector<MaintenanceTask>& tasks, QObject* context, std::function<void(const Performed&)> done,
             const MaintenanceFolders& folders) {
  const MaintenanceSystem system = maintenance_task::thisSystem();
  std::vector<MaintenanceTask> admin;
  std::vector<MaintenanceTask> plain;
  for (MaintenanceTask task : tasks) {
    if (maintenance_task::needsAdmin(task, system)) {
      admin.push_back(task);
    } else if ((!maintenance_task::usesCacheFolder(task) || !folders.cache.isEmpty()) &&
               (!maintenance_task::usesDataFolder(task) || !folders.data.isEmpty())) {
      plain.push_back(task);
    }
  }
  auto performed = std::make_shared<Performed>();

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
    run(mac ? QStringLiteral("/bin/zsh") : QStringLiteral("/bin/sh"), args, batchLimitMs, context,
        [performed, done](const MaintenanceRunResult& r) {
          performed->succeeded += MaintenanceScript::succeeded(r.output);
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
  run(program, args, batchLimitMs, context, [performed, done, runPlain, mac](const MaintenanceRunResult& r) {
    const bool dismissed = mac ? r.status != 0 && r.error.contains(QLatin1String("-128")) : r.status == dialogDismissed;
    if (dismissed) {
      done(Performed{{}, true});
      return;
    }
    performed->succeeded += MaintenanceScript::succeeded(r.output);
    runPlain();
  });
}

}  // namespace MaintenanceRunner
}  // namespace sorvel::kit
