#pragma once
// The desktop entries of a list of applications folders, followed while
// the program runs, as a tray application that stays for days must: an
// application installed today is known today.
//
// - Reading: every "*.desktop" file directly inside each folder. A folder
//   that changes (a file added, removed or renamed into place, as package
//   managers and installers write them) is listed again a moment later (the
//   settle delay, so that one install is one reading), and of its files only
//   those whose size or times changed are read again. Readings run on a
//   worker thread; the lookups answer from the last reading that came back.
//   The first reading starts at construction; a lookup before it is back
//   reads everything on the spot.
// - Following: each folder that exists is watched; one that does not yet
//   (a first per-user install creates ~/.local/share/applications) is
//   watched through its nearest existing parent until it appears.
// - Lookups, earlier folders first: by file path, by desktop-file id (the
//   file name less ".desktop"), and by the program an entry starts (the
//   file name of TryExec or of Exec's program, see DesktopEntry; an entry
//   that starts its program through a shell names none). Entries hidden from menus
//   are found too: the caller decides what they count for.
//
// Main thread only. An entry found stays valid until control returns to the
// event loop.
#include <QFileSystemWatcher>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <memory>

#include "kit/monitor/desktop_units.h"

namespace sorvel::kit {

class ApplicationEntries : public QObject {
  Q_OBJECT

 public:
  struct Reading;

  explicit ApplicationEntries(QStringList applicationDirs, int settleMs = 500, QObject* parent = nullptr);
  ~ApplicationEntries() override;

  const QStringList& dirs() const { return dirs_; }

  // The entry in the file `path`, when it lies directly in one of the folders.
  const DesktopEntry* entry(const QString& path);
  // The entry of the first of the unit's ids that has one.
  const DesktopEntry* find(const DesktopUnits::Unit& unit);
  // The entry that starts a program of this file name ("gedit").
  const DesktopEntry* forProgram(const QString& fileName);

  // Reads the folders as they are now; a later reading may replace it.
  // Any thread. `previous` (may be null) lends the entries of files that
  // have not changed; folders not in `changed` are taken from it whole.
  static std::shared_ptr<const Reading> read(const QStringList& dirs, const std::shared_ptr<const Reading>& previous,
                                             const QSet<QString>& changed);

 signals:
  // A new reading came back with an entry added, changed or removed.
  void changed();

 private:
  const Reading& current();
  void follow();
  void folderChanged(const QString& path);
  void readAgain();

  QStringList dirs_;
  std::shared_ptr<const Reading> reading_;
  QFileSystemWatcher watcher_;
  QTimer settle_;
  QSet<QString> changedDirs_;
  bool readingOut_ = false;  // a reading is under way on a worker
};

}  // namespace sorvel::kit
