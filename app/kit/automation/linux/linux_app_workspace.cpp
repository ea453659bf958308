#include "kit/automation/linux/linux_app_workspace.h"

#include "kit/core/app_closer.h"
#include "kit/core/linux/proc_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sys/syscall.h>
#include <unistd.h>

#include <map>

namespace sorvel::kit {

namespace {

// The parent's id from /proc/<pid>/stat (after the name in parentheses).
std::optional<std::int32_t> parentOf(const QString& procRoot, std::int32_t pid) {
  const QByteArray stat = ProcFiles::read(procRoot + QLatin1Char('/') + QString::number(pid) + QStringLiteral("/stat"));
  const qsizetype close = stat.lastIndexOf(')');
  if (close < 0) return std::nullopt;
  const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
  bool ok = false;
  const int parent = fields.value(1).toInt(&ok);
  if (!ok) return std::nullopt;
  return parent;
}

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

}  // namespace

LinuxAppWorkspace::LinuxAppWorkspace(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)), entries_(options_.applicationDirs) {
  if (options_.uid == 0) options_.uid = getuid();
  if (options_.ownPid == 0) options_.ownPid = getpid();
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
        for (const QString& program : programs) byExecutable_->emplace(QFileInfo(program).fileName(), entry->path);
      }
    }
  }
  const auto it = byExecutable_->find(executable);
  return it == byExecutable_->end() ? nullptr : entries_.entry(it->second);
}

std::vector<WorkspaceApp> LinuxAppWorkspace::runningApps() {
  std::vector<WorkspaceApp> apps;
  QSet<QString> instances;  // unit names, or entry paths for processes outside a unit
  for (const std::int32_t pid : processIds(options_.procRoot)) {
    const QString dir = options_.procRoot + QLatin1Char('/') + QString::number(pid);
    if (ProcFiles::owner(dir) != options_.uid) continue;
    const DesktopUnits::DesktopEntry* entry = nullptr;
    QString instance;
    if (const auto unit = DesktopUnits::unitOf(ProcFiles::read(dir + QStringLiteral("/cgroup")).toStdString())) {
      entry = entries_.find(*unit);
      instance = unit->name;
    } else {
      const QString exe = QFileInfo(dir + QStringLiteral("/exe")).symLinkTarget();
      if (!exe.isEmpty()) entry = entryForExecutable(QFileInfo(exe).fileName());
      if (entry) instance = entry->path;
    }
    if (!entry || instances.contains(instance)) continue;
    instances.insert(instance);
    WorkspaceApp app;
    app.pid = pid;
    app.id = desktopId(entry->path);
    app.url = entry->path;
    if (!entry->name.isEmpty()) app.name = entry->name;
    app.icon = entry->icon;
    app.regular = entry->isRegularApplication();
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

QSet<std::int32_t> LinuxAppWorkspace::foreignProcesses() const {
  std::map<std::int32_t, std::optional<std::int32_t>> parents;
  const std::vector<std::int32_t> pids = processIds(options_.procRoot);
  QSet<std::int32_t> mine;
  for (const std::int32_t pid : pids) {
    if (ProcFiles::owner(options_.procRoot + QLatin1Char('/') + QString::number(pid)) != options_.uid) continue;
    mine.insert(pid);
    parents[pid] = parentOf(options_.procRoot, pid);
  }
  QSet<std::int32_t> foreign;
  for (const std::int32_t pid : mine) {
    // Up the chain of this user's processes: one that leads to us is ours.
    bool ours = false;
    std::int32_t at = pid;
    for (int depth = 0; depth < 64; ++depth) {
      if (at == options_.ownPid) {
        ours = true;
        break;
      }
      const auto it = parents.find(at);
      if (it == parents.end() || !it->second || *it->second <= 1) break;
      at = *it->second;
    }
    if (!ours) foreign.insert(pid);
  }
  return foreign;
}

void LinuxAppWorkspace::watchLaunches(std::function<void()> launched) {
  launched_ = std::move(launched);
  if (!launched_) {
    poll_.stop();
    seen_.clear();
    return;
  }
  seen_ = foreignProcesses();
  poll_.start();
}

void LinuxAppWorkspace::look() {
  const QSet<std::int32_t> now = foreignProcesses();
  const bool launched = !(now - seen_).isEmpty();
  seen_ = now;
  if (launched && launched_) launched_();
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
