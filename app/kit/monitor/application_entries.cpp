#include "kit/monitor/application_entries.h"

#include <QDir>
#include <QFileInfo>

#include <map>
#include <utility>
#include <optional>
#include <vector>

#include "kit/core/worker_task.h"

namespace sorvel::kit {

struct ApplicationEntries::Reading {
  // One file as it was read: what tells a change, and its entry (none when
  // it is no desktop entry).
  struct File {
    qint64 size = -1;
    qint64 modified = 0;  // ms since 1970
    qint64 changed = 0;   // the inode's change, which a rename into place also moves
    std::optional<DesktopEntry> entry;
    bool sameFile(const File& o) const { return size == o.size && modified == o.modified && changed == o.changed; }
  };
  struct Folder {
    QString dir;
    std::map<QString, File> files;  // by path
  };

  Reading() = default;
  Reading(const Reading&) = delete;
  Reading& operator=(const Reading&) = delete;

  const Folder* folder(const QString& dir) const {
    for (const Folder& f : folders)
      if (f.dir == dir) return &f;
    return nullptr;
  }
  bool sameEntries(const Reading& o) const {
    if (folders.size() != o.folders.size()) return false;
    for (std::size_t i = 0; i < folders.size(); ++i) {
      const auto& a = folders[i].files;
      const auto& b = o.folders[i].files;
      if (folders[i].dir != o.folders[i].dir || a.size() != b.size()) return false;
      for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y)
        if (x->first != y->first || x->second.entry != y->second.entry) return false;
    }
    return true;
  }

  std::vector<Folder> folders;  // in lookup order
  // The first of each, earlier folders first.
  std::map<QString, const DesktopEntry*> byPath, byId, byProgram;
};

namespace {

// Programs that only start another one.
const QSet<QString> launcherPrograms{QStringLiteral("sh"), QStringLiteral("bash"), QStringLiteral("dash"),
                                     QStringLiteral("zsh"), QStringLiteral("env")};

// The folder itself when it exists, else its nearest existing parent.
QString watchable(const QString& dir) {
  QString path = QDir::cleanPath(dir);
  while (!QFileInfo(path).isDir()) {
    const QString up = QFileInfo(path).path();
    if (up == path) return {};
    path = up;
  }
  return path;
}

}  // namespace

ApplicationEntries::ApplicationEntries(QStringList applicationDirs, int settleMs, QObject* parent)
    : QObject(parent), dirs_(std::move(applicationDirs)) {
  settle_.setSingleShot(true);
  settle_.setInterval(settleMs);
  connect(&settle_, &QTimer::timeout, this, &ApplicationEntries::readAgain);
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &ApplicationEntries::folderChanged);
  for (const QString& dir : dirs_) changedDirs_.insert(dir);
  readAgain();
}

ApplicationEntries::~ApplicationEntries() = default;

std::shared_ptr<const ApplicationEntries::Reading> ApplicationEntries::read(
    const QStringList& dirs, const std::shared_ptr<const Reading>& previous, const QSet<QString>& changed) {
  auto next = std::make_shared<Reading>();
  for (const QString& dir : dirs) {
    const Reading::Folder* before = previous ? previous->folder(dir) : nullptr;
    if (before && !changed.contains(dir)) {
      next->folders.push_back(*before);
      continue;
    }
    Reading::Folder folder{dir, {}};
    const QDir listed(dir);
    for (const QFileInfo& info : listed.entryInfoList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name)) {
      Reading::File file{info.size(), info.lastModified().toMSecsSinceEpoch(),
                         info.metadataChangeTime().toMSecsSinceEpoch(), std::nullopt};
      const QString path = listed.filePath(info.fileName());
      const Reading::File* old = nullptr;
      if (before) {
        const auto it = before->files.find(path);
        if (it != before->files.end()) old = &it->second;
      }
      file.entry = old && old->sameFile(file) ? old->entry : DesktopEntry::read(path);
      folder.files.emplace(path, std::move(file));
    }
    next->folders.push_back(std::move(folder));
  }
  for (const Reading::Folder& folder : next->folders) {
    for (const auto& [path, file] : folder.files) {
      if (!file.entry) continue;
      const DesktopEntry* entry = &*file.entry;
      next->byPath.emplace(path, entry);
      next->byId.emplace(QFileInfo(path).completeBaseName(), entry);
      QStringList programs;
      if (!entry->tryExec.isEmpty()) programs << entry->tryExec;
      if (const auto program = DesktopEntry::execProgram(entry->exec)) programs << *program;
      for (const QString& program : programs) {
        // An entry that starts its program through a shell or env names no
        // program of its own: every shell would be taken for it.
        const QString name = QFileInfo(program).fileName();
        if (!launcherPrograms.contains(name)) next->byProgram.emplace(name, entry);
      }
    }
  }
  return next;
}

const ApplicationEntries::Reading& ApplicationEntries::current() {
  if (!reading_) reading_ = read(dirs_, nullptr, {});
  return *reading_;
}

const DesktopEntry* ApplicationEntries::entry(const QString& path) {
  const auto& byPath = current().byPath;
  const auto it = byPath.find(path);
  return it == byPath.end() ? nullptr : it->second;
}

const DesktopEntry* ApplicationEntries::find(const DesktopUnits::Unit& unit) {
  const auto& byId = current().byId;
  for (const QString& id : unit.ids) {
    const auto it = byId.find(id);
    if (it != byId.end()) return it->second;
  }
  return nullptr;
}

const DesktopEntry* ApplicationEntries::forProgram(const QString& fileName) {
  const auto& byProgram = current().byProgram;
  const auto it = byProgram.find(fileName);
  return it == byProgram.end() ? nullptr : it->second;
}

void ApplicationEntries::follow() {
  QSet<QString> wanted;
  for (const QString& dir : dirs_) {
    const QString path = watchable(dir);
    if (!path.isEmpty()) wanted.insert(path);
  }
  const QStringList watched = watcher_.directories();
  for (const QString& path : watched)
    if (!wanted.contains(path)) watcher_.removePath(path);
  for (const QString& path : wanted)
    if (!watched.contains(path)) watcher_.addPath(path);
}

void ApplicationEntries::folderChanged(const QString& path) {
  // The folder itself, or the parent a missing folder is followed through.
  const QString clean = QDir::cleanPath(path);
  for (const QString& dir : dirs_) {
    const QString d = QDir::cleanPath(dir);
    if (d == clean || d.startsWith(clean.endsWith(QLatin1Char('/')) ? clean : clean + QLatin1Char('/')))
      changedDirs_.insert(dir);
  }
  if (!changedDirs_.isEmpty() && !readingOut_ && !settle_.isActive()) settle_.start();
}

void ApplicationEntries::readAgain() {
  if (readingOut_ || changedDirs_.isEmpty()) return;
  // Followed anew before the folders are listed: whatever lands after the
  // listing is heard of.
  follow();
  const QSet<QString> folders = std::exchange(changedDirs_, {});
  readingOut_ = true;
  runOnWorkerThen(
      this, [dirs = dirs_, previous = reading_, folders] { return read(dirs, previous, folders); },
      [this](std::shared_ptr<const Reading> next) {
        readingOut_ = false;
        const bool seen = reading_ != nullptr;
        const bool differs = !seen || !reading_->sameEntries(*next);
        reading_ = std::move(next);
        if (seen && differs) emit changed();
        if (!changedDirs_.isEmpty() && !settle_.isActive()) settle_.start();
      });
}

}  // namespace sorvel::kit

#include "moc_application_entries.cpp"
