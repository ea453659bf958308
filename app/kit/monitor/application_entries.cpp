/*
 * Builds immutable readings of the applications folders and swaps them in as the folders change.
 * The static `read` builds a reading, on a worker or on the spot. It copies unchanged folders from
 * the previous reading, reuses the entries of files whose size and times match, and then indexes
 * entries by path, id and program. The object watches the folders, or their nearest existing
 * parents, and gathers changed folders in `changedDirs_`. After the settle timer it runs one
 * reading at a time, publishes `reading_` under `mutex_`, and emits `changed` only when the
 * entries differ.
 */
#include "kit/monitor/application_entries.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <utility>

#include "kit/core/worker_task.h"

namespace sorvel::kit {

// One file as it was read: what tells a change, and its entry (none when
// it is no desktop entry).
struct ApplicationEntries::Reading::File {
  qint64 size = -1;
  qint64 modified = 0;  // ms since 1970
  qint64 changed = 0;   // the inode's change, which a rename into place also moves
  std::optional<DesktopEntry> entry;
  // An entry is reused only when size, modification time and inode change time all match those of
  // the earlier reading.
  bool sameFile(const File& o) const { return size == o.size && modified == o.modified && changed == o.changed; }
};

struct ApplicationEntries::Reading::Folder {
  QString dir;
  std::map<QString, File> files;  // by path
};

namespace {

// The folder itself when it exists, else its nearest existing parent.
QString watchable(const QString& dir) {
  // Example: with /home/u/.local/share/applications missing but /home/u/.local/share present, the
  // latter is returned. The walk returns none when a path is its own parent and is still no
  // folder.
  QString path = QDir::cleanPath(dir);
  while (!QFileInfo(path).isDir()) {
    const QString up = QFileInfo(path).path();
    if (up == path) return {};
    path = up;
  }
  return path;
}

}  // namespace

ApplicationEntries::Reading::Reading() = default;
ApplicationEntries::Reading::~Reading() = default;

// A linear search by the exact string from the options, so a folder spelled differently is not
// found and is read anew.
const ApplicationEntries::Reading::Folder* ApplicationEntries::Reading::folder(const QString& dir) const {
  for (const Folder& f : folders_)
    if (f.dir == dir) return &f;
  return nullptr;
}

bool ApplicationEntries::Reading::sameEntries(const Reading& o) const {
  // Walks both sides in step. This relies on both readings holding the same folders in the same
  // order and on std::map keeping keys sorted. Any difference in folder, file set, entry contents
  // or program map counts as changed.
  if (folders_.size() != o.folders_.size() || byProgram_.size() != o.byProgram_.size()) return false;
  for (std::size_t i = 0; i < folders_.size(); ++i) {
    const auto& a = folders_[i].files;
    const auto& b = o.folders_[i].files;
    if (folders_[i].dir != o.folders_[i].dir || a.size() != b.size()) return false;
    for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y)
      if (x->first != y->first || x->second.entry != y->second.entry) return false;
  }
  // The same entries may start other files: a program installed or
  // removed along the search path.
  for (auto x = byProgram_.begin(), y = o.byProgram_.begin(); x != byProgram_.end(); ++x, ++y)
    if (x->first != y->first || x->second->path != y->second->path) return false;
  return true;
}

const DesktopEntry* ApplicationEntries::Reading::entry(const QString& path) const {
  const auto it = byPath_.find(path);
  return it == byPath_.end() ? nullptr : it->second;
}

const DesktopEntry* ApplicationEntries::Reading::find(const DesktopUnits::Unit& unit) const {
  for (const QString& id : unit.ids) {
    const auto it = byId_.find(id);
    if (it != byId_.end()) return it->second;
  }
  return nullptr;
}

const DesktopEntry* ApplicationEntries::Reading::forProgram(const QString& path) const {
  const auto it = byProgram_.find(path);
  return it == byProgram_.end() ? nullptr : it->second;
}

// Example: a process running an entry's program inside that same entry's unit gets the unit's name
// as its instance. Outside any unit, or in another application's unit, it gets the entry's path.
// With no program match, the unit's entry is used, with the unit as the instance.
std::optional<ProcessApp> ApplicationEntries::Reading::appOf(LiveProcess& process) const {
  const std::optional<QString> program = process.program();
  const DesktopEntry* byProgram = program ? forProgram(*program) : nullptr;
  const QByteArray& cgroup = process.cgroup();
  const std::optional<DesktopUnits::Unit> unit =
      DesktopUnits::unitOf(std::string_view(cgroup.constData(), static_cast<std::size_t>(cgroup.size())));
  const DesktopEntry* byUnit = unit ? find(*unit) : nullptr;
  if (byProgram) return ProcessApp{byProgram, byUnit == byProgram ? unit->name : byProgram->path};
  if (byUnit) return ProcessApp{byUnit, unit->name};
  return std::nullopt;
}

// Every folder starts out marked changed, so the immediate readAgain reads all of them on a worker
// and starts watching.
ApplicationEntries::ApplicationEntries(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
  settle_.setSingleShot(true);
  settle_.setInterval(options_.settleMs);
  connect(&settle_, &QTimer::timeout, this, &ApplicationEntries::readAgain);
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &ApplicationEntries::folderChanged);
  for (const QString& dir : options_.dirs) changedDirs_.insert(dir);
  readAgain();
}

ApplicationEntries::~ApplicationEntries() = default;

// Options compare whole, so the same folders with another settle delay or search path make a
// second object. Expired registrations are pruned on each call.
std::shared_ptr<ApplicationEntries> ApplicationEntries::following(const Options& options) {
  // Each set of folders followed while anyone holds it.
  static std::vector<std::pair<Options, std::weak_ptr<ApplicationEntries>>> followed;
  std::erase_if(followed, [](const auto& known) { return known.second.expired(); });
  for (const auto& [known, entries] : followed)
    if (known == options)
      if (auto shared = entries.lock()) return shared;
  // Its watcher and timer belong to this thread: a holder on a worker that
  // lets it go last hands it back to be deleted here.
  std::shared_ptr<ApplicationEntries> made(new ApplicationEntries(options), [](ApplicationEntries* entries) {
    if (QThread::currentThread() == entries->thread())
      delete entries;
    else
      entries->deleteLater();
  });
  followed.emplace_back(options, made);
  return made;
}

// The first read runs outside the lock so other threads are not held up by it. If two threads
// race, the one that stores first wins and the other's reading is dropped, so every caller gets
// the same object.
std::shared_ptr<const ApplicationEntries::Reading> ApplicationEntries::reading() const {
  {
    const std::lock_guard lock(mutex_);
    if (reading_) return reading_;
  }
  std::shared_ptr<const Reading> first = read(options_, nullptr, {});
  const std::lock_guard lock(mutex_);
  if (!reading_) reading_ = std::move(first);
  return reading_;
}

std::shared_ptr<const ApplicationEntries::Reading> ApplicationEntries::read(
    const Options& options, const std::shared_ptr<const Reading>& previous, const QSet<QString>& changed) {
  // Folders stay in options order, so the earlier folders win the emplace calls below.
  auto next = std::make_shared<Reading>();
  for (const QString& dir : options.dirs) {
    const Reading::Folder* before = previous ? previous->folder(dir) : nullptr;
    // An unchanged folder is copied whole, entries included, without touching the disk.
    if (before && !changed.contains(dir)) {
      next->folders_.push_back(*before);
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
      // A new file, or one whose size or times moved, is parsed again. A file that is no valid
      // entry keeps an empty entry, so it is not parsed again until it changes.
      file.entry = old && old->sameFile(file) ? old->entry : DesktopEntry::read(path);
      folder.files.emplace(path, std::move(file));
    }
    next->folders_.push_back(std::move(folder));
  }
  // The indexes are built only once folders_ holds every folder, and they point into this
  // reading's own files. Because emplace keeps the first key, an id present in two folders
  // resolves to the earlier folder's entry.
  for (const Reading::Folder& folder : next->folders_) {
    for (const auto& [path, file] : folder.files) {
      if (!file.entry) continue;
      const DesktopEntry* entry = &*file.entry;
      next->byPath_.emplace(path, entry);
      next->byId_.emplace(QFileInfo(path).completeBaseName(), entry);
      QStringList programs;
      // Exec's program and TryExec are both indexed, under the found path and, when the resolved
      // target is not empty, under that target too.
      if (const auto program = DesktopEntry::execProgram(entry->exec)) programs << *program;
      if (!entry->tryExec.isEmpty()) programs << entry->tryExec;
      for (const QString& program : programs) {
        if (DesktopEntry::startsAnother(program)) continue;
        const std::optional<ProgramFile> file = ProgramFile::find(program, options.searchPath);
        if (!file) continue;
        next->byProgram_.emplace(file->path, entry);
        if (!file->resolved.isEmpty()) next->byProgram_.emplace(file->resolved, entry);
      }
    }
  }
  return next;
}

// Makes the watch list exactly the folders' watchable paths, removing unwanted paths before adding
// new ones. When a missing folder appears, the watch moves from its parent to the folder itself on
// the next reading.
void ApplicationEntries::follow() {
  QSet<QString> wanted;
  for (const QString& dir : options_.dirs) {
    const QString path = watchable(dir);
    if (!path.isEmpty()) wanted.insert(path);
  }
  const QStringList watched = watcher_.directories();
  for (const QString& path : watched)
    if (!wanted.contains(path)) watcher_.removePath(path);
  for (const QString& path : wanted)
    if (!watched.contains(path)) watcher_.addPath(path);
}

// Example: with /home/u/.local/share watched for a missing applications folder below it, a change
// there marks that folder, because its path starts with "/home/u/.local/share/". No timer starts
// while a reading is out; the reading's completion starts it instead.
void ApplicationEntries::folderChanged(const QString& path) {
  // The folder itself, or the parent a missing folder is followed through.
  const QString clean = QDir::cleanPath(path);
  for (const QString& dir : options_.dirs) {
    const QString d = QDir::cleanPath(dir);
    if (d == clean || d.startsWith(clean.endsWith(QLatin1Char('/')) ? clean : clean + QLatin1Char('/')))
      changedDirs_.insert(dir);
  }
  if (!changedDirs_.isEmpty() && !readingOut_ && !settle_.isActive()) settle_.start();
}

// At most one reading is out at a time, and changes that arrive meanwhile accumulate in
// changedDirs_.
void ApplicationEntries::readAgain() {
  if (readingOut_ || changedDirs_.isEmpty()) return;
  // Followed anew before the folders are listed: whatever lands after the
  // listing is heard of.
  follow();
  // Taken and cleared now, so changes reported while the worker runs are kept for the next
  // reading.
  const QSet<QString> folders = std::exchange(changedDirs_, {});
  readingOut_ = true;
  std::shared_ptr<const Reading> previous;
  {
    const std::lock_guard lock(mutex_);
    previous = reading_;
  }
  runOnWorkerThen(
      this, [options = options_, previous, folders] { return read(options, previous, folders); },
      [this](std::shared_ptr<const Reading> next) {
        readingOut_ = false;
        std::shared_ptr<const Reading> before;
        {
          const std::lock_guard lock(mutex_);
          before = std::exchange(reading_, next);
        }
        // No signal is emitted when there was no reading before, or when the new reading has the
        // same entries.
        if (before && !before->sameEntries(*next)) emit changed();
        // Changes that came in during the reading trigger another pass after the settle delay.
        if (!changedDirs_.isEmpty() && !settle_.isActive()) settle_.start();
      });
}

}  // namespace sorvel::kit

#include "moc_application_entries.cpp"
