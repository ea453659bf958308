/*
 * Finds an installed application's running processes by matching each live process of one user
 * against the application's lower-cased name and against its program file. findEach walks the
 * process table once for a whole list of applications and keeps its result aligned index by index
 * with the input; find and toQuit wrap it with a one-element list. toQuitEach starts from the
 * closer's own matches by name and appends only pids the closer did not already list, so each
 * process appears once per application.
 */
#include "kit/apps/app_processes.h"

#include <QCoreApplication>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "kit/core/desktop_entry.h"
#include "kit/core/linux/live_processes.h"

namespace sorvel::kit::AppProcesses {

namespace {

// The file the application's program is: its AppImage, else the program
// of its desktop entry's Exec.
std::optional<ProgramFile> programFile(const AppInfo& app, const Options& options) {
  // An AppImage is its own program, so its path is looked up directly with no search path.
  if (app.path.endsWith(QLatin1String(".appimage"), Qt::CaseInsensitive)) return ProgramFile::find(app.path);
  // The id is tried as a desktop entry before the path; the first entry that yields a program file
  // wins.
  for (const QString& entry : {app.id, app.path}) {
    if (!entry.endsWith(QLatin1String(".desktop"))) continue;
    const std::optional<DesktopEntry> read = DesktopEntry::read(entry);
    const auto word = read ? DesktopEntry::execProgram(read->exec) : std::nullopt;
    // A missing Exec program, or one that startsAnother flags, moves on to the next candidate.
    if (!word || DesktopEntry::startsAnother(*word)) continue;
    if (auto file = ProgramFile::find(*word, options.searchPath)) return file;
  }
  return std::nullopt;
}

}  // namespace

std::optional<QString> program(const AppInfo& app, const Options& options) {
  const std::optional<ProgramFile> file = programFile(app, options);
  return file ? std::optional<QString>(file->path) : std::nullopt;
}

std::vector<RunningApp> find(const AppInfo& app, const Options& options) { return findEach({app}, options).front(); }

std::vector<std::vector<RunningApp>> findEach(const std::vector<AppInfo>& apps, const Options& options) {
  // Without overrides the walk covers this user's processes and leaves out this program's own pid.
  const uid_t uid = options.uid.value_or(::getuid());
  const qint64 own = options.ownPid.value_or(QCoreApplication::applicationPid());
  // What each application's processes are known by: its name, lower-cased,
  // and its program's file.
  std::vector<QString> names;
  std::vector<std::optional<ProgramFile>> programs;
  std::vector<RunningApp> running;
  for (const AppInfo& app : apps) {
    names.push_back(app.name.toLower());
    programs.push_back(programFile(app, options));
    running.push_back({app.name, app.id, {}});
  }
  if (!apps.empty()) {
    // The process table is read only when there is at least one application to match.
    LiveProcesses(options.procRoot).forEachOf(uid, [&](LiveProcess& process) {
      if (process.pid() == own) return;
      const QString name = process.name().toLower();
      const QString executable = process.executableName().toLower();
      for (std::size_t i = 0; i < apps.size(); ++i) {
        // An empty name never matches by name, so an unnamed application can match only through
        // its program file.
        bool matches = !names[i].isEmpty() && (name == names[i] || executable == names[i]);
        // A process whose program cannot be read is compared with an empty path.
        if (!matches && programs[i]) matches = programs[i]->runBy(process.program().value_or(QString()));
        // One process can match several applications and is then listed under each of them.
        if (matches) running[i].pids.push_back(process.pid());
      }
    });
  }
  std::vector<std::vector<RunningApp>> out;
  for (RunningApp& app : running) {
    // An application with no processes gets an empty list, so out stays aligned with apps.
    if (app.pids.empty()) {
      out.emplace_back();
      continue;
    }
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
  // resize gives every application a slot even when the closer returned fewer lists.
  out.resize(apps.size());
  const std::vector<std::vector<RunningApp>> byProgram = findEach(apps, options);
  for (std::size_t i = 0; i < apps.size(); ++i) {
    std::set<std::int32_t> known;
    for (const RunningApp& found : out[i]) known.insert(found.pids.begin(), found.pids.end());
    for (RunningApp found : byProgram[i]) {
      // Pids the closer already has are dropped; an entry left with none is not added.
      std::erase_if(found.pids, [&](std::int32_t pid) { return known.contains(pid); });
      if (!found.pids.empty()) out[i].push_back(std::move(found));
    }
  }
  return out;
}

}  // namespace sorvel::kit::AppProcesses
