#pragma once
// Which desktop application a process belongs to on Linux. Desktop sessions
// start every application in a systemd unit of its own, named after the
// application's entry ("app-gnome-org.gnome.Nautilus-4711.scope",
// "app-org.kde.konsole@a1b2.service", "app-flatpak-org.gimp.GIMP-99.scope");
// the unit shows in the process's cgroup, and the application id leads to
// its ".desktop" entry in the applications folders.
#include <QString>
#include <QStringList>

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

}  // namespace sorvel::kit::DesktopUnits
