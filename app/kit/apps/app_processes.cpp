#include "kit/apps/app_processes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "kit/core/desktop_entry.h"
#include "kit/core/linux/proc_files.h"

namespace sorvel::kit::AppProcesses {

std::optional<QString> program(const AppInfo& app, const Options& options) {
  if (app.path.endsWith(QLatin1String(".appimage"), Qt::CaseInsensitive)) return app.path;
  for (const QString& entry : {app.id, app.path}) {
    if (!entry.endsWith(QLatin1String(".desktop"))) continue;
    const auto exec = DesktopEntry::fileValue(entry, QStringLiteral("Exec"));
    const auto word = exec ? DesktopEntry::execProgram(*exec) : std::nullopt;
    if (!word) continue;
    if (word->startsWith(QLatin1Char('/'))) return word;
    const QString path = options.searchPath.value_or(QString::fromLocal8Bit(qgetenv("PATH")));
    for (const QString& folder : path.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
      const QFileInfo candidate(QDir(folder).filePath(*word));
      if (candidate.isFile() && candidate.isExecutable()) return candidate.absoluteFilePath();
    }
  }
  return std::nullopt;
}

std::vector<RunningApp> find(const AppInfo& app, const Options& options) { return findEach({app}, options).front(); }

std::vector<std::vector<RunningApp>> findEach(const std::vector<AppInfo>& apps, const Options& options) {
  const uid_t uid = options.uid.value_or(::getuid());
  const qint64 own = options.ownPid.value_or(QCoreApplication::applicationPid());
  // What each application's processes are known by: its name, lower-cased,
  // and its program's real path.
  std::vector<QString> names;
  std::vector<QString> programs;
  std::vector<RunningApp> running;
  for (const AppInfo& app : apps) {
    const std::optional<QString> wanted = program(app, options);
    names.push_back(app.name.toLower());
    programs.push_back(wanted ? QFileInfo(*wanted).canonicalFilePath() : QString());
    running.push_back({app.name, app.id, {}});
  }
  const QDir proc(options.procRoot);
  for (const QString& entry : apps.empty() ? QStringList() : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool ok = false;
    const qint64 pid = entry.toLongLong(&ok);
    if (!ok || pid <= 0 || pid == own || pid > INT32_MAX) continue;
    const QString dir = proc.filePath(entry);
    const std::optional<ProcFiles::ProcStatus> status = ProcFiles::status(dir);
    if (!status || status->uid != uid || status->ended()) continue;
    const QString comm = QString::fromUtf8(ProcFiles::read(dir + QStringLiteral("/comm")).trimmed()).toLower();
    const QString exe = QFileInfo(dir + QStringLiteral("/exe")).symLinkTarget();
    const QString exeName = QFileInfo(exe).fileName().toLower();
    std::optional<QString> exeReal;  // read when an application has a program
    for (std::size_t i = 0; i < apps.size(); ++i) {
      bool matches = !names[i].isEmpty() && (comm == names[i] || exeName == names[i]);
      if (!matches && !programs[i].isEmpty() && !exe.isEmpty()) {
        if (!exeReal) exeReal = QFileInfo(exe).canonicalFilePath();
        matches = *exeReal == programs[i];
      }
      if (matches) running[i].pids.push_back(std::int32_t(pid));
    }
  }
  std::vector<std::vector<RunningApp>> out;
  for (RunningApp& app : running) {
    if (app.pids.empty()) {
      out.emplace_back();
      continue;
    }
    std::sort(app.pids.begin(), app.pids.end());
    out.push_back({std::move(app)});
  }
  return out;
}

std::vector<RunningApp> toQuit(const AppInfo& app, AppCloser& closer, const Options& options) {
  return toQuitEach({app}, closer, options).front();
}

std::vector<std::vector<RunningApp>> toQuitEach(const std::vector<AppInfo>& apps, AppCloser& closer,
                                                const Options& options) {
  std::vector<QString> names;
  for (const AppInfo& app : apps) names.push_back(app.name);
  std::vector<std::vector<RunningApp>> out = closer.findEach(names);
  out.resize(apps.size());
  const std::vector<std::vector<RunningApp>> byProgram = findEach(apps, options);
  for (std::size_t i = 0; i < apps.size(); ++i) {
    std::set<std::int32_t> known;
    for (const RunningApp& found : out[i]) known.insert(found.pids.begin(), found.pids.end());
    for (RunningApp found : byProgram[i]) {
      std::erase_if(found.pids, [&](std::int32_t pid) { return known.contains(pid); });
      if (!found.pids.empty()) out[i].push_back(std::move(found));
    }
  }
  return out;
}

}  // namespace sorvel::kit::AppProcesses
