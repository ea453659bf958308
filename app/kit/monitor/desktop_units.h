#pragma once
// Which desktop application a process belongs to on Linux. Desktop sessions
// start every application in a systemd unit of its own, named after the
// application's entry ("app-gnome-org.gnome.Nautilus-4711.scope",
// "app-org.kde.konsole@a1b2.service", "app-flatpak-org.gimp.GIMP-99.scope");
// the unit shows in the process's cgroup, and the application id leads to
// its ".desktop" entry in the applications folders.
#include <QString>
#include <QStringList>

#include "kit/core/desktop_entry.h"

#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace sorvel::kit::DesktopUnits {

// A desktop application's unit as a cgroup names it.
struct Unit {
  QString name;             // the unit's full name, one per running instance
  std::vector<QString> ids;  // application ids to try, most likely first
  bool operator==(const Unit&) const = default;
};

// The application unit in the text of /proc/<pid>/cgroup; none when the
// process runs in no such unit.
std::optional<Unit> unitOf(std::string_view cgroupText);

// The "applications" folders of $XDG_DATA_HOME and $XDG_DATA_DIRS, in lookup order.
QStringList standardApplicationDirs();

// Looks entries up in a list of applications folders and remembers what it
// found (entries do not change while a program runs often enough to matter).
// Not thread-safe: one per thread.
class EntryDirectory {
 public:
  explicit EntryDirectory(QStringList applicationDirs) : dirs_(std::move(applicationDirs)) {}

  // The entry of the first of the unit's ids that has one, or none.
  const DesktopEntry* find(const Unit& unit);
  // The entry in a file (cached), or none.
  const DesktopEntry* entry(const QString& path);

 private:
  QStringList dirs_;
  std::map<QString, std::optional<QString>> pathById_;
  std::map<QString, std::optional<DesktopEntry>> entryByPath_;
};

}  // namespace sorvel::kit::DesktopUnits
