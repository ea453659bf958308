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

namespace {

QStringList execWords(const QString& exec) {
  QStringList words;
  QString word;
  bool quoted = false;
  for (qsizetype i = 0; i < exec.size(); ++i) {
    const QChar c = exec[i];
    if (c == QLatin1Char('"')) {
      quoted = !quoted;
    } else if (quoted && c == QLatin1Char('\\')) {
      if (++i >= exec.size()) break;
      word += exec[i];
    } else if (!quoted && c.isSpace()) {
      if (!word.isEmpty()) words << word;
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.isEmpty()) words << word;
  return words;
}

}  // namespace

std::optional<QString> execProgram(const QString& exec) {
  const QStringList words = execWords(exec);
  qsizetype k = 0;
  while (k < words.size() && words[k].startsWith(QLatin1Char('%'))) ++k;
  if (k == words.size()) return std::nullopt;
  if (words[k] != QLatin1String("env") && !words[k].endsWith(QLatin1String("/env"))) return words[k];
  for (qsizetype j = k + 1; j < words.size(); ++j) {
    const QString& w = words[j];
    if (!w.startsWith(QLatin1Char('%')) && !w.contains(QLatin1Char('=')) && !w.startsWith(QLatin1Char('-'))) return w;
  }
  return std::nullopt;
}

std::optional<QString> program(const AppInfo& app, const Options& options) {
  if (app.path.endsWith(QLatin1String(".appimage"), Qt::CaseInsensitive)) return app.path;
  for (const QString& entry : {app.id, app.path}) {
    if (!entry.endsWith(QLatin1String(".desktop"))) continue;
    const auto exec = DesktopEntry::fileValue(entry, QStringLiteral("Exec"));
    const auto word = exec ? execProgram(*exec) : std::nullopt;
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

std::vector<RunningApp> find(const AppInfo& app, const Options& options) {
  const uid_t uid = options.uid.value_or(::getuid());
  const qint64 own = options.ownPid.value_or(QCoreApplication::applicationPid());
  const std::optional<QString> wanted = program(app, options);
  const QString wantedReal = wanted ? QFileInfo(*wanted).canonicalFilePath() : QString();
  const QString name = app.name.toLower();
  RunningApp running{app.name, app.id, {}};
  const QDir proc(options.procRoot);
  for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool ok = false;
    const qint64 pid = entry.toLongLong(&ok);
    if (!ok || pid <= 0 || pid == own || pid > INT32_MAX) continue;
    const QString dir = proc.filePath(entry);
    const std::optional<ProcFiles::ProcStatus> status = ProcFiles::status(dir);
    if (!status || status->uid != uid || status->ended()) continue;
    const QString comm = QString::fromUtf8(ProcFiles::read(dir + QStringLiteral("/comm")).trimmed());
    const QString exe = QFileInfo(dir + QStringLiteral("/exe")).symLinkTarget();
    const bool byName = !name.isEmpty() && (comm.toLower() == name || QFileInfo(exe).fileName().toLower() == name);
    const bool byProgram = !wantedReal.isEmpty() && !exe.isEmpty() && QFileInfo(exe).canonicalFilePath() == wantedReal;
    if (byName || byProgram) running.pids.push_back(std::int32_t(pid));
  }
  if (running.pids.empty()) return {};
  std::sort(running.pids.begin(), running.pids.end());
  return {running};
}

std::vector<RunningApp> toQuit(const AppInfo& app, AppCloser& closer, const Options& options) {
  std::vector<RunningApp> apps = closer.find(app.name);
  std::set<std::int32_t> known;
  for (const RunningApp& found : apps) known.insert(found.pids.begin(), found.pids.end());
  for (RunningApp found : find(app, options)) {
    std::erase_if(found.pids, [&](std::int32_t pid) { return known.contains(pid); });
    if (!found.pids.empty()) apps.push_back(std::move(found));
  }
  return apps;
}

}  // namespace sorvel::kit::AppProcesses
