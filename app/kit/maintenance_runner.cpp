/*
 * Runs maintenance commands as child processes and answers each on the caller's callback at most
 * once. `run` starts one program with empty input, gathers its output and error streams, and
 * enforces a time limit by terminating, then killing. `probe` runs two such commands side by side
 * and answers when both have. `perform` splits tasks into those needing admin rights and the rest,
 * runs the admin batch first through pkexec or osascript, and then the plain batch through a
 * shell. `MaintenanceFolders` checks the cache and data folders that the plain batch is given.
 */
#include "kit/maintenance_runner.h"

#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QUtf8StringView>
#include <memory>

namespace sorvel::kit {

namespace {

// A stopped process gets this long to end after SIGTERM, and as long again
// after SIGKILL, before its caller is answered without it.
constexpr int stopGraceMs = 2000;
// pkexec's exit status when the user dismissed its dialog.
constexpr int dialogDismissed = 126;

// Output that is not valid UTF-8 becomes a null string rather than a lossy decode. When `answer`
// falls back to stderr for a null error, an invalid stderr therefore leaves the error null.
QString strictUtf8(const QByteArray& bytes) {
  return QUtf8StringView(bytes).isValidUtf8() ? QString::fromUtf8(bytes) : QString();
}

// An unset variable and an empty one both fall back, so XDG_CACHE_HOME="" gives home + "/.cache".
QString folderFromEnv(const char* name, const QString& fallback) {
  const QString value = qEnvironmentVariable(name);
  return value.isEmpty() ? fallback : value;
}

}  // namespace

// A folder that fails `usable` is cleared rather than replaced, and `perform` then drops every
// task that needs it.
MaintenanceFolders MaintenanceFolders::current() {
  const QString home = QDir::homePath();
  MaintenanceFolders out;
  out.cache = folderFromEnv("XDG_CACHE_HOME", home + QStringLiteral("/.cache"));
  out.data = folderFromEnv("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
  if (!usable(out.cache)) out.cache.clear();
  if (!usable(out.data)) out.data.clear();
  return out;
}

// A folder is accepted only when it is absolute, is an existing directory owned by the calling
// user, and is neither / nor the home folder once links are resolved. For example,
// XDG_DATA_HOME=$HOME resolves to the home folder and is refused.
bool MaintenanceFolders::usable(const QString& path) {
  if (path.isEmpty() || !QDir::isAbsolutePath(path)) return false;
  const QFileInfo info(path);
  if (!info.isDir() || info.ownerId() != ::getuid()) return false;
  const QString canonical = info.canonicalFilePath();
  return !canonical.isEmpty() && canonical != QStringLiteral("/") &&
         canonical != QFileInfo(QDir::homePath()).canonicalFilePath();
}

namespace MaintenanceRunner {

void run(const QString& program, const QStringList& arguments, int limitMs, QObject* context,
         std::function<void(const MaintenanceRunResult&)> done) {
  // Shared by the signal lambdas, which outlive this call. `answered` makes `done` fire at most
  // once, whichever comes first: the finish, a failed start, or the timeout's last step.
  struct State {
    QByteArray out;
    QByteArray err;
    bool timedOut = false;
    bool answered = false;
  };
  auto state = std::make_shared<State>();
  auto* process = new QProcess(context);
  process->setProgram(program);
  process->setArguments(arguments);
  // Input is empty, so a command that prompts reads end of file instead of waiting.
  process->setStandardInputFile(QProcess::nullDevice());
  process->setProcessChannelMode(QProcess::SeparateChannels);

  // Once `context` is destroyed, `answer` drops the result instead of calling `done`, so a caller
  // that has gone away hears nothing.
  const QPointer<QObject> guard(context);
  const auto answer = [state, done = std::move(done), guard](int status, QString error) {
    if (state->answered || guard.isNull()) return;
    state->answered = true;
    MaintenanceRunResult result;
    result.status = status;
    result.output = strictUtf8(state->out);
    result.error = error.isNull() ? strictUtf8(state->err) : std::move(error);
    result.timedOut = state->timedOut;
    done(result);
  };
  QObject::connect(process, &QProcess::readyReadStandardOutput, process,
                   [process, state]() { state->out += process->readAllStandardOutput(); });
  QObject::connect(process, &QProcess::readyReadStandardError, process,
                   [process, state]() { state->err += process->readAllStandardError(); });
  // A run stopped by the limit reports -1 here even when it exited normally, because timedOut is
  // already set.
  QObject::connect(process, &QProcess::finished, process, [process, state, answer](int code, QProcess::ExitStatus how) {
    state->out += process->readAllStandardOutput();
    state->err += process->readAllStandardError();
    answer(how == QProcess::NormalExit && !state->timedOut ? code : -1, QString());
    process->deleteLater();
  });
  // Of the process errors, only FailedToStart is never followed by `finished`, so it alone answers
  // here, with Qt's error text.
  QObject::connect(process, &QProcess::errorOccurred, process, [process, answer](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) return;
    answer(-1, process->errorString());
    process->deleteLater();
  });

  // Parented to the process, so the timer goes when the process is deleted after answering.
  auto* limit = new QTimer(process);
  limit->setSingleShot(true);
  // When the limit is reached: SIGTERM, then SIGKILL 2000 ms later, then 2000 ms after that the
  // caller gets -1 even if no `finished` came. The answer therefore arrives at most about 4 s past
  // the limit.
  QObject::connect(limit, &QTimer::timeout, process, [process, state, answer]() {
    state->timedOut = true;
    process->terminate();
    QTimer::singleShot(stopGraceMs, process, [process, answer]() {
      process->kill();
      // One that may not be signalled (it runs as another user) is left to
      // end on its own; its caller hears now.
      QTimer::singleShot(stopGraceMs, process, [answer]() { answer(-1, QString()); });
    });
  });
  process->start();
  limit->start(limitMs);
}

// Both commands run at once. `pending` counts down from 2 and `done` fires after the second
// answer; if `context` dies first, neither answers and `done` never fires.
void probe(QObject* context, std::function<void(const MaintenanceProbe&)> done) {
  struct State {
    MaintenanceProbe probe;
    int pending = 2;
  };
  auto state = std::make_shared<State>();
  auto finishOne = [state, done = std::move(done)]() {
    if (--state->pending == 0) done(state->probe);
  };
  run(QStringLiteral("snapper"), {QStringLiteral("-c"), QStringLiteral("root"), QStringLiteral("list")}, probeLimitMs,
      context, [state, finishOne](const MaintenanceRunResult& r) {
        // Any failure, including snapper missing or timing out, counts as no local snapshots.
        state->probe.localSnapshots = r.status == 0 ? MaintenanceProbeText::snapperSnapshots(r.output) : 0;
        finishOne();
      });
  run(QStringLiteral("tracker3"), {QStringLiteral("status")}, probeLimitMs, context,
      [state, finishOne](const MaintenanceRunResult& r) {
        state->probe.spotlightEnabled = r.status == 0;
        finishOne();
      });
}

// Tasks needing admin go into one elevated batch and the rest run as the user. A plain task that
// needs the cache or data folder is dropped when that folder was cleared as unusable, so it is
// neither run nor counted.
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

  // Captures copies and the shared tally, so it can run either at once or after the admin batch
  // answers.
  const auto runPlain = [plain, folders, context, performed, done, system]() {
    if (plain.empty()) {
      done(*performed);
      return;
    }
    const QString script = MaintenanceScript::shell(plain, system);
    const bool mac = system == MaintenanceSystem::macos;
    // With sh -c, "sorvel" becomes $0 and the cache and data folders become $1 and $2 for the
    // script. The zsh batch on macOS gets no folders.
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
  // On Linux, elevation is pkexec running /bin/sh; on macOS it is an AppleScript that wraps the
  // same shell script.
  const QString program = mac ? QStringLiteral("/usr/bin/osascript") : QStringLiteral("pkexec");
  const QStringList args = mac ? QStringList{QStringLiteral("-e"), MaintenanceScript::appleScript(script)}
                               : QStringList{QStringLiteral("/bin/sh"), QStringLiteral("-c"), script};
  run(program, args, batchLimitMs, context, [performed, done, runPlain, mac](const MaintenanceRunResult& r) {
    // Dismissal means, on macOS, a failed run whose error text contains -128, and elsewhere
    // pkexec's 126. In that case nothing more runs, the plain batch included, and the caller gets
    // Performed{{}, true}.
    const bool dismissed = mac ? r.status != 0 && r.error.contains(QLatin1String("-128")) : r.status == dialogDismissed;
    if (dismissed) {
      done(Performed{{}, true});
      return;
    }
    // Otherwise, even after a failed admin run, the successes in its output are counted and the
    // plain batch follows.
    performed->succeeded += MaintenanceScript::succeeded(r.output);
    runPlain();
  });
}

}  // namespace MaintenanceRunner
}  // namespace sorvel::kit
