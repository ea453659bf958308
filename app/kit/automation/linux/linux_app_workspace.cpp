#include "kit/automation/linux/linux_app_workspace.h"

#include "kit/core/app_closer.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>

namespace sorvel::kit {

namespace {

QString desktopId(const QString& entryPath) { return QFileInfo(entryPath).completeBaseName(); }

}  // namespace

LinuxAppWorkspace::LinuxAppWorkspace(Options options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      walk_(options_.procRoot),
      entries_(ApplicationEntries::following({options_.applicationDirs, options_.entriesSettleMs, options_.searchPath})) {
  if (options_.uid == 0) options_.uid = getuid();
  poll_.setInterval(options_.pollMs);
  connect(&poll_, &QTimer::timeout, this, &LinuxAppWorkspace::look);
}

LinuxAppWorkspace::~LinuxAppWorkspace() { watchExit(0, {}); }

std::vector<LinuxAppWorkspace::Process> LinuxAppWorkspace::processes(bool withGames) {
  reading_ = entries_->reading();
  return processesOf(walk_, *reading_, options_.uid, gameFolders_, withGames);
}

std::vector<LinuxAppWorkspace::Process> LinuxAppWorkspace::processesOf(const LiveProcesses& walk,
                                                                       const ApplicationEntries::Reading& reading,
                                                                       uid_t uid,
                                                                       const std::vector<QString>& gameFolders,
                                                                       bool withGames) {
  std::vector<Process> out;
  walk.forEachOf(uid, [&](LiveProcess& live) {
    Process process{live.pid(), live.start(), {}, nullptr, {}};
    const std::optional<QString> program = live.program();
    if (withGames && program &&
        std::any_of(gameFolders.begin(), gameFolders.end(),
                    [&](const QString& folder) { return program->startsWith(folder); }))
      process.gameProgram = *program;
    if (const std::optional<ProcessApp> app = reading.appOf(live)) {
      process.entry = app->entry;
      process.key = app->instance;
    }
    if (process.entry || !process.gameProgram.isEmpty()) out.push_back(std::move(process));
  });
  return out;
}

std::function<std::vector<WorkspaceApp>()> LinuxAppWorkspace::runningAppsLook() {
  return [walk = walk_, entries = entries_, uid = options_.uid, closer = &AppCloser::shared()] {
    // The entries the processes point to live as long as this reading.
    const std::shared_ptr<const ApplicationEntries::Reading> reading = entries->reading();
    std::vector<WorkspaceApp> apps;
    // Each instance's processes, as the closer would be asked to quit them.
    std::vector<RunningApp> instances;
    std::map<QString, std::size_t> instanceOf;
    for (const Process& process : processesOf(walk, *reading, uid, {}, false)) {
      if (!process.entry) continue;
      const auto [at, added] = instanceOf.try_emplace(process.key, apps.size());
      if (added) {
        WorkspaceApp app;
        app.pid = process.pid;
        app.id = desktopId(process.entry->path);
        app.url = process.entry->path;
        if (!process.entry->name.isEmpty()) app.name = process.entry->name;
        app.icon = process.entry->icon;
        app.regular = process.entry->isRegularApplication();
        apps.push_back(std::move(app));
        instances.push_back({process.entry->name, process.entry->path, {}});
      }
      instances[at->second].pids.push_back(process.pid);
    }
    // One look at the desktop's windows for them all.
    const std::vector<bool> reached = closer->reachable(instances);
    for (std::size_t i = 0; i < apps.size() && i < reached.size(); ++i) apps[i].closable = reached[i];
    return apps;
  };
}

void LinuxAppWorkspace::quit(const std::vector<WorkspaceApp>& apps,
                             std::function<void(std::vector<WorkspaceApp>)> gone) {
  const std::vector<Process> all = processes(false);
  std::vector<RunningApp> asked;
  // Each application asked, with the processes it has to leave.
  std::vector<std::pair<WorkspaceApp, std::vector<ProcessMark>>> held;
  for (const WorkspaceApp& app : apps) {
    const auto own = std::find_if(all.begin(), all.end(), [&app](const Process& p) { return p.pid == app.pid; });
    if (own == all.end() || !own->entry) continue;  // gone already: nothing to ask
    RunningApp running{app.name.value_or(app.id.value_or(QString())), app.url.value_or(QString()), {}};
    std::vector<ProcessMark> marks;
    for (const Process& p : all) {
      if (p.key != own->key) continue;
      running.pids.push_back(p.pid);
      marks.emplace_back(p.pid, p.start);
    }
    if (marks.empty()) continue;
    asked.push_back(std::move(running));
    held.emplace_back(app, std::move(marks));
  }
  // The application's one closer: window close requests and the
  // application's own "quit" action, never a signal. One request each, so
  // that one the request cannot reach is not waited for with the others.
  auto answers = std::make_shared<std::size_t>(0);
  const auto answered = [walk = walk_, held, answers, gone = std::move(gone)] {
    if (++*answers < held.size()) return;
    std::vector<WorkspaceApp> left;
    for (const auto& [app, marks] : held)
      if (std::none_of(marks.begin(), marks.end(), [&](const ProcessMark& m) { return walk.runs(m.first, m.second); }))
        left.push_back(app);
    if (gone) gone(std::move(left));
  };
  if (asked.empty()) {
    AppCloser::shared().quit({}, answered);
    return;
  }
  for (const RunningApp& app : asked) AppCloser::shared().quit({app}, answered);
}

QProcessEnvironment LinuxAppWorkspace::backgroundEnvironment(QProcessEnvironment environment,
                                                             std::optional<std::uint32_t> lastUserTime) {
  // A token or id this application was started with would let the window
  // take the focus as if the user had just asked for it.
  environment.remove(QStringLiteral("XDG_ACTIVATION_TOKEN"));
  environment.remove(QStringLiteral("DESKTOP_STARTUP_ID"));
  // Stamped a moment before the user's last action: started before what
  // they turned to since, which a window manager that keeps focus from
  // being stolen leaves in front. GTK reads the stamp of an id that carries
  // no launch of its own ("_TIME…") into the window's user time; the same
  // time would count as asked for by that action.
  if (lastUserTime && *lastUserTime > 1)
    environment.insert(QStringLiteral("DESKTOP_STARTUP_ID"), QStringLiteral("_TIME%1").arg(*lastUserTime - 1));
  return environment;
}

bool LinuxAppWorkspace::openInBackground(const QString& url) {
  const DesktopEntry* entry = entries_->entry(url);
  if (!entry) return false;
  const std::vector<Process> running = processes(false);
  if (std::any_of(running.begin(), running.end(),
                  [entry](const Process& p) { return p.entry && p.entry->path == entry->path; }))
    return false;
  const std::optional<QStringList> args = DesktopEntry::execArguments(entry->exec);
  if (!args) return false;
  QProcess process;
  process.setProgram(args->front());
  process.setArguments(args->mid(1));
  process.setProcessEnvironment(backgroundEnvironment(QProcessEnvironment::systemEnvironment(),
                                                      options_.lastUserTime ? options_.lastUserTime() : std::nullopt));
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  return process.startDetached();
}

LinuxAppWorkspace::Launchables LinuxAppWorkspace::launchables() {
  Launchables out;
  for (const Process& process : processes(true)) {
    const ProcessMark mark{process.pid, process.start};
    // Helpers with entries of their own (portals, notifiers) are not
    // started by the user.
    if (process.entry && process.entry->isRegularApplication())
      out[QStringLiteral("app ") + process.key].insert(mark);
    // A game's further processes, or a second copy, run the same program.
    if (!process.gameProgram.isEmpty()) out[QStringLiteral("game ") + process.gameProgram].insert(mark);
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
  updateFollowed();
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

void LinuxAppWorkspace::followGame(const QString& game, const std::vector<std::int32_t>& pids) {
  for (const std::int32_t pid : pids) {
    std::optional<ProcessMark> mark;
    QString program;
    walk_.visit(pid, [&](LiveProcess& process) {
      mark = ProcessMark{pid, process.start()};
      program = process.program().value_or(QString());
    });
    if (!mark) continue;
    std::vector<Followed>& programs = followed_[game].programs;
    // The next look takes in the program's other processes through this one.
    const auto same = std::find_if(programs.begin(), programs.end(), [&](const Followed& f) {
      return program.isEmpty() ? f.marks.count(*mark) > 0 : f.program == program;
    });
    if (same == programs.end())
      programs.push_back({program, {*mark}});
    else
      same->marks.insert(*mark);
  }
}

void LinuxAppWorkspace::followGameByName(const QString& game) { followed_[game] = FollowedGame{true, {}}; }

std::vector<QString> LinuxAppWorkspace::followedGames() {
  std::vector<QString> games;
  for (const auto& [game, followed] : followed_) games.push_back(game);
  return games;
}

bool LinuxAppWorkspace::gameRunsOn(const QString& game) {
  updateFollowed();
  return followed_.contains(game);
}

void LinuxAppWorkspace::forgetGame(const QString& game) { followed_.erase(game); }

void LinuxAppWorkspace::updateFollowed() {
  if (followed_.empty()) return;
  QSet<QString> programs;
  for (const auto& [game, followed] : followed_)
    for (const Followed& f : followed.programs)
      if (!f.program.isEmpty()) programs.insert(f.program);
  // The processes of this user's that run those programs now.
  std::map<QString, std::set<ProcessMark>> now;
  if (!programs.isEmpty()) {
    walk_.forEachOf(options_.uid, [&](LiveProcess& process) {
      const std::optional<QString> program = process.program();
      if (program && programs.contains(*program)) now[*program].emplace(process.pid(), process.start());
    });
  }
  for (auto& [game, followed] : followed_) {
    std::erase_if(followed.programs, [&](Followed& f) {
      std::set<ProcessMark> current;
      if (f.program.isEmpty()) {
        for (const ProcessMark& m : f.marks)
          if (walk_.runs(m.first, m.second)) current.insert(m);
      } else if (const auto it = now.find(f.program); it != now.end()) {
        current = it->second;
      }
      const bool goesOn =
          std::any_of(current.begin(), current.end(), [&f](const ProcessMark& m) { return f.marks.count(m) > 0; });
      if (goesOn) f.marks = std::move(current);
      return !goesOn;
    });
  }
  std::erase_if(followed_, [](const auto& game) { return !game.second.byName && game.second.programs.empty(); });
}

}  // namespace sorvel::kit

#include "moc_linux_app_workspace.cpp"
