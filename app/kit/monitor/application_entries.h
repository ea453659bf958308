#pragma once
// The desktop entries of a list of applications folders, followed while
// the program runs, as a tray application that stays for days must: an
// application installed today is known today. It is the one set of entries
// that game mode's desktop and the monitor's rows ask (`following` shares
// it), and it holds the one rule of which application a running process is.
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
//   file name less ".desktop"), and by the program an entry starts: the
//   file of Exec's program (DesktopEntry::execProgram), else of TryExec, as
//   ProgramFile finds it (a bare name along the search path, which is read
//   anew with every reading). An entry that starts its program through a
//   shell names none. Entries hidden from menus are found too: the caller
//   decides what they count for.
// - The application a process is (`Reading::appOf`): the entry whose
//   program it runs (the walk's rule of a process's program, so one
//   replaced on disk still counts), else the entry of the desktop unit it
//   runs in (desktop_units.h: how desktop sessions start applications and
//   name their sandboxes); none otherwise. Its instance is its unit when
//   the unit is that same application's, else the entry, so that each unit
//   an application runs in is one instance of it, and its processes outside
//   units one more.
//
// The object lives on the main thread; a reading is any thread's.
#include <QFileSystemWatcher>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "kit/core/desktop_entry.h"
#include "kit/core/linux/live_processes.h"
#include "kit/monitor/desktop_units.h"

namespace sorvel::kit {

// The application a process is, and which instance of it.
struct ProcessApp {
  const DesktopEntry* entry = nullptr;
  QString instance;  // its unit's name, or the entry's path outside one
};

class ApplicationEntries : public QObject {
  Q_OBJECT

 public:
  struct Options {
    QStringList dirs;
    // How long the folders stay quiet after a change before they are read.
    int settleMs = 500;
    // The folders a bare Exec program is looked for in; none: this
    // process's PATH.
    std::optional<QString> searchPath;
    bool operator==(const Options&) const = default;
  };

  // One reading of the folders. Any thread; the entries it gives live as
  // long as it does.
  class Reading {
   public:
    struct File;
    struct Folder;
    Reading();
    ~Reading();
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

    // The entry in the file `path`, when it lies directly in one of the folders.
    const DesktopEntry* entry(const QString& path) const;
    // The entry of the first of the unit's ids that has one.
    const DesktopEntry* find(const DesktopUnits::Unit& unit) const;
    // The entry that starts the program at `path` (as a process's program
    // names it: links resolved).
    const DesktopEntry* forProgram(const QString& path) const;
    // The application `process` is; none when it is none of theirs.
    std::optional<ProcessApp> appOf(LiveProcess& process) const;

   private:
    friend class ApplicationEntries;
    const Folder* folder(const QString& dir) const;
    bool sameEntries(const Reading& o) const;

    std::vector<Folder> folders_;  // in lookup order
    // The first of each, earlier folders first.
    std::map<QString, const DesktopEntry*> byPath_, byId_, byProgram_;
  };

  explicit ApplicationEntries(Options options, QObject* parent = nullptr);
  ~ApplicationEntries() override;

  // The one object that follows `options` while anyone holds it: made on
  // the first call, shared by every later one with the same options.
  // Main thread; released on any thread.
  static std::shared_ptr<ApplicationEntries> following(const Options& options);

  const QStringList& dirs() const { return options_.dirs; }

  // The last reading that came back; the first one read on the spot when
  // none has. Any thread.
  std::shared_ptr<const Reading> reading() const;

  // The lookups of the last reading; what they give stays valid until
  // control returns to the event loop. Main thread.
  const DesktopEntry* entry(const QString& path) const { return reading()->entry(path); }
  const DesktopEntry* find(const DesktopUnits::Unit& unit) const { return reading()->find(unit); }
  const DesktopEntry* forProgram(const QString& path) const { return reading()->forProgram(path); }

  // Reads the folders as they are now; a later reading may replace it.
  // Any thread. `previous` (may be null) lends the entries of files that
  // have not changed; folders not in `changed` are taken from it whole.
  static std::shared_ptr<const Reading> read(const Options& options, const std::shared_ptr<const Reading>& previous,
                                             const QSet<QString>& changed);

 signals:
  // A new reading came back with an entry added, changed or removed.
  void changed();

 private:
  void follow();
  void folderChanged(const QString& path);
  void readAgain();

  Options options_;
  mutable std::mutex mutex_;  // guards reading_
  mutable std::shared_ptr<const Reading> reading_;
  QFileSystemWatcher watcher_;
  QTimer settle_;
  QSet<QString> changedDirs_;
  bool readingOut_ = false;  // a reading is under way on a worker
};

}  // namespace sorvel::kit
