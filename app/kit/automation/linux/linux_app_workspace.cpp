#include "kit/automation/linux/linux_app_workspace.h"

#include "kit/core/app_closer.h"
#include "kit/core/linux/proc_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>

namespace sorvel::kit {

namespace {

std::vector<std::int32_t> processIds(const QString& procRoot) {
  std::vector<std::int32_t> pids;
  for (const QString& name : QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool ok = false;
    const int pid = name.toInt(&ok);
    if (ok && pid > 0) pids.push_back(pid);
  }
  std::sort(pids.begin(), pids.end());
  return pids;
}

QString desktopId(const QString& entryPath) { return QFileInfo(entryPath).completeBaseName(); }

// When the process started, in clock ticks after boot (its stat's 22nd
// field, counted after the name's last ")" for the name may hold anything);
// 0 when it cannot be read.
std::uint64_t startOf(const QString& pidDir) {
  const QByteArray stat = ProcFiles::read(pidDir + QStringLiteral("/stat"));
  const qsizetype close = stat.lastIndexOf(')');
  if (close < 0) return 0;
  const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
  bool ok = false;
  const qulonglong start = fields.value(19).toULongLong(&ok);
  return ok ? start : 0;
}

// Programs that only start another one.
const QSet<QString> launcherPrograms{QStringLiteral("sh"), QStringLiteral("bash"), QStringLiteral("dash"),
                                     QStringLiteral("zsh"), QStringLiteral("env")};

}  // namespace

LinuxAppWorkspace::LinuxAppWorkspace(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)), entries_(options_.applicationDirs) {
  if (options_.uid == 0) options_.uid = getuid();
  poll_.setInterval(options_.pollMs);
  connect(&poll_, &QTimer::timeout, this, &LinuxAppWorkspace::look);
}

LinuxAppWorkspace::~LinuxAppWorkspace() { watchExit(0, {}); }

const DesktopUnits::DesktopEntry* LinuxAppWorkspace::entryForExecutable(const QString& executable) {
  if (!byExecutable_) {
    byExecutable_.emplace();
    // Earlier folders win, as in every entry lookup.
    for (const QString& dir : options_.applicationDirs) {
      for (const QString& file : QDir(dir).entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name)) {
        const DesktopUnits::DesktopEntry* entry = entries_.entry(QDir(dir).filePath(file));
        if (!entry) continue;
        QStringList programs;
        if (!entry->tryExec.isEmpty()) programs << entry->tryExec;
        if (const auto args = DesktopUnits::splitExec(entry->exec)) programs << args->front();
        for (const QString& program : programs) {
          // An entry that starts its program through a shell or env names no
          // program of its own: every shell would be taken for it.
          const QString name = QFileInfo(program).fileName();
          if (!launcherPrograms.contains(name)) byExecutable_->emplace(name, entry->path);
        }
      }
    }
  }
  const auto it = byExecutable_->find(executable);
  return it == byExecutable_->end() ? nullptr : entries_.entry(it->second);
}

std::vector<LinuxAppWorkspace::Process> LinuxAppWorkspace::processes(bool withGames) {
  std::vector<Process> out;
  for (const std::int32_t pid : processIds(options_.procRoot)) {
    const QString dir = options_.procRoot + QLatin1Char('/') + QString::number(pid);
    if (ProcFiles::owner(dir) != options_.uid) continue;
    std::optional<QString> exe;
    const auto program = [&] {
      if (!exe) exe = QFileInfo(dir + QStringLiteral("/exe")).symLinkTarget();
      return *exe;
    };
    Process process{pid, {}, nullptr, {}};
    if (withGames && !gameFolders_.empty()) {
      const QString path = program();
      const bool inGames = !path.isEmpty() && std::any_of(gameFolders_.begin(), gameFolders_.end(),
                                                          [&](const QString& folder) { return path.startsWith(folder); });
      if (inGames) process.gameProgram = path;
    }
    if (const auto unit = DesktopUnits::unitOf(ProcFiles::read(dir + QStringLiteral("/cgroup")).toStdString())) {
      process.entry = entries_.find(*unit);
      process.key = unit->name;
    } else {
      if (!program().isEmpty()) process.entry = entryForExecutable(QFileInfo(program()).fileName());
      if (process.entry) process.key = process.entry->path;
    }
    if (!process.entry && process.gameProgram.isEmpty()) continue;
    out.push_back(std::move(process));
  }
  return out;
}

std::vector<LinuxAppWorkspace::Process> LinuxAppWorkspace::instances() {
  std::vector<Process> out;
  QSet<QString> keys;
  for (Process& process : processes(false)) {
    if (!process.entry || keys.contains(process.key)) continue;
    keys.insert(process.key);
    out.push_back(std::move(process));
  }
  return out;
}

std::vector<WorkspaceApp> LinuxAppWorkspace::runningApps() {
  std::vector<WorkspaceApp> apps;
  for (const Process& instance : instances()) {
    WorkspaceApp app;
    app.pid = instance.pid;
    app.id = desktopId(instance.entry->path);
    app.url = instance.entry->path;
    if (!instance.entry->name.isEmpty()) app.name = instance.entry->name;
    app.icon = instance.entry->icon;
    app.regular = instance.entry->isRegularApplication();
    apps.push_back(std::move(app));
  }
  return apps;
}

bool LinuxAppWorkspace::requestQuit(const WorkspaceApp& app) {
  if (app.pid <= 0) return false;
  // The application's one closer: window close requests and the
  // application's own "quit" action, never a signal.
  AppCloser::shared().quit({RunningApp{app.name.value_or(app.id.value_or(QString())), app.url.value_or(QString()),
                                       {app.pid}}},
                           {});
  return true;
}

void LinuxAppWorkspace::openInBackground(const QString& url) {
  const DesktopUnits::DesktopEntry* entry = entries_.entry(url);
  if (!entry) return;
  const std::optional<QStringList> args = DesktopUnits::splitExec(entry->exec);
  if (!args) return;
  QProcess process;
  process.setProgram(args->front());
  process.setArguments(args->mid(1));
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  process.startDetached();
}

LinuxAppWorkspace::Launchables LinuxAppWorkspace::launchables() {
  Launchables out;
  for (const Process& process : processes(true)) {
    const QString dir = options_.procRoot + QLatin1Char('/') + QString::number(process.pid);
    std::optional<ProcessMark> mark;
    const auto marked = [&] {
      if (!mark) mark = ProcessMark{process.pid, startOf(dir)};
      return *mark;
    };
    // Helpers with entries of their own (portals, notifiers) are not
    // started by the user.
    if (process.entry && process.entry->isRegularApplication())
      out[QStringLiteral("app ") + process.key].insert(marked());
    // A game's further processes, or a second copy, run the same program.
    if (!process.gameProgram.isEmpty()) out[QStringLiteral("game ") + process.gameProgram].insert(marked());
  }
  return out;
}

void LinuxAppWorkspace::watchLaunches(std::function<void()> launched) {
  launched_ = std::move(launched);
  if (!launched_) {
    poll_.stop();
    seen_.clear();
    return;
  }
  seen_ = launchables();
  poll_.start();
}

void LinuxAppWorkspace::setGameFolders(const std::vector<QString>& folders) {
  std::vector<QString> next;
  for (const QString& folder : folders) {
    if (!QDir::isAbsolutePath(folder)) continue;
    const QString clean = QDir::cleanPath(folder);
    next.push_back(clean.endsWith(QLatin1Char('/')) ? clean : clean + QLatin1Char('/'));
  }
  if (next == gameFolders_) return;
  gameFolders_ = std::move(next);
  // What already runs from a new folder was no launch.
  if (launched_) seen_ = launchables();
}

void LinuxAppWorkspace::look() {
  if (!launched_) return;
  Launchables now = launchables();
  // Started anew: none of the processes it ran in at the last look is left,
  // however quickly it came back, and even under an id used again.
  const bool launched = std::any_of(now.begin(), now.end(), [this](const auto& launchable) {
    const auto was = seen_.find(launchable.first);
    return was == seen_.end() ||
           std::none_of(launchable.second.begin(), launchable.second.end(),
                        [&was](const ProcessMark& mark) { return was->second.count(mark) > 0; });
  });
  seen_ = std::move(now);
  if (launched) launched_();
}

void LinuxAppWorkspace::watchExit(std::int32_t pid, std::function<void()> exited) {
  exitNotifier_.reset();
  if (exitFd_ >= 0) ::close(exitFd_);
  exitFd_ = -1;
  exited_ = std::move(exited);
  if (pid <= 0 || !exited_) return;
  const long fd = ::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0);
  if (fd < 0) return;
  exitFd_ = static_cast<int>(fd);
  exitNotifier_ = std::make_unique<QSocketNotifier>(exitFd_, QSocketNotifier::Read);
  connect(exitNotifier_.get(), &QSocketNotifier::activated, this, [this] {
    // The notifier is inside its own signal: it goes later.
    std::function<void()> done = std::move(exited_);
    exitNotifier_->setEnabled(false);
    exitNotifier_.release()->deleteLater();
    ::close(exitFd_);
    exitFd_ = -1;
    if (done) done();
  });
}

}  // namespace sorvel::kit

#include "moc_linux_app_workspace.cpp"
