#include "kit/speed/maintenance.h"

#include <QRegularExpression>
#include <QStringList>

namespace sorvel::kit {

namespace {

struct TaskText {
  const char* id;
  const char* title;
  const char* detail;
  const char* macCommand;
  bool macAdmin;
  const char* linuxCommand;
  bool linuxAdmin;
};

// In catalogue order. The macOS font job reports success only
// when removing the caches, stopping the font server and waking it again all
// succeed; the wake-up runs whatever happened before.
constexpr std::array<TaskText, 6> texts{{
    {"dns", "Vaciar la caché DNS", "Arregla webs que no cargan o cargan una versión antigua tras cambiar de red.",
     "dscacheutil -flushcache && killall -HUP mDNSResponder", true, "resolvectl flush-caches", true},
    {"quickLook", "Restablecer las vistas previas", "Vuelve a generar las miniaturas de Finder y la vista rápida.",
     "qlmanage -r cache >/dev/null && qlmanage -r >/dev/null", false, R"(rm -rf -- "$1/thumbnails")", false},
    {"launchServices", "Reconstruir el menú «Abrir con»", "Quita apps repetidas o borradas del menú «Abrir con».",
     "/System/Library/Frameworks/CoreServices.framework/Frameworks/LaunchServices.framework/Support/lsregister "
     "-kill -r -domain local -domain system -domain user",
     false, R"(update-desktop-database -q "$2/applications")", false},
    {"fonts", "Limpiar las cachés de fuentes", "Arregla letras que se ven mal o fuentes que no aparecen.",
     "atsutil databases -removeUser >/dev/null && atsutil server -shutdown >/dev/null; s=$?; "
     "atsutil server -ping >/dev/null && [ $s -eq 0 ]",
     false, "fc-cache -r", false},
    {"snapshots", "Adelgazar las instantáneas de Time Machine",
     "Libera el espacio que ocupan las copias locales de Time Machine.", "tmutil thinlocalsnapshots / 999999999999 4",
     true, "snapper -c root cleanup number", true},
    {"spotlight", "Reindexar Spotlight",
     "Arregla búsquedas que no encuentran archivos. Tarda un rato y el Mac irá algo más lento.", "mdutil -E /", true,
     "tracker3 reset -s", false},
}};

const TaskText& textOf(MaintenanceTask task) { return texts[static_cast<std::size_t>(task)]; }

// The output's lines, split at every newline kind (a CR LF pair is one
// break), empty ones dropped.
QStringList lines(const QString& output) {
  static const QRegularExpression breaks(QStringLiteral("\\r\\n|[\\n\\x{000B}\\f\\r\\x{0085}\\x{2028}\\x{2029}]"));
  return output.split(breaks, Qt::SkipEmptyParts);
}

}  // namespace

namespace maintenance_task {

MaintenanceSystem thisSystem() {
#ifdef Q_OS_MACOS
  return MaintenanceSystem::macos;
#else
  return MaintenanceSystem::desktopLinux;
#endif
}

QString id(MaintenanceTask task) { return QString::fromLatin1(textOf(task).id); }

std::optional<MaintenanceTask> fromId(const QString& raw) {
  for (MaintenanceTask task : allCases) {
    if (id(task) == raw) return task;
  }
  return std::nullopt;
}

QString title(MaintenanceTask task) { return QString::fromUtf8(textOf(task).title); }
QString detail(MaintenanceTask task) { return QString::fromUtf8(textOf(task).detail); }

QString command(MaintenanceTask task, MaintenanceSystem system) {
  const TaskText& t = textOf(task);
  return QString::fromUtf8(system == MaintenanceSystem::macos ? t.macCommand : t.linuxCommand);
}

bool needsAdmin(MaintenanceTask task, MaintenanceSystem system) {
  const TaskText& t = textOf(task);
  return system == MaintenanceSystem::macos ? t.macAdmin : t.linuxAdmin;
}

bool usesCacheFolder(MaintenanceTask task) { return task == MaintenanceTask::quickLook; }
bool usesDataFolder(MaintenanceTask task) { return task == MaintenanceTask::launchServices; }

}  // namespace maintenance_task

QSet<MaintenanceTask> MaintenanceProbe::recommended() const {
  QSet<MaintenanceTask> out{MaintenanceTask::dns, MaintenanceTask::quickLook};
  if (localSnapshots >= 1) out.insert(MaintenanceTask::snapshots);
  return out;
}

QSet<MaintenanceTask> MaintenanceProbe::unavailable() const {
  QSet<MaintenanceTask> out;
  if (localSnapshots == 0) out.insert(MaintenanceTask::snapshots);
  if (!spotlightEnabled) out.insert(MaintenanceTask::spotlight);
  return out;
}

QSet<MaintenanceTask> MaintenanceProbe::initialSelection() const {
  QSet<MaintenanceTask> out = recommended();
  out.remove(MaintenanceTask::snapshots);
  return out;
}

namespace MaintenanceScript {

QString shell(const std::vector<MaintenanceTask>& tasks, MaintenanceSystem system) {
  QStringList parts;
  for (MaintenanceTask task : tasks) {
    const QString id = maintenance_task::id(task);
    parts << QStringLiteral("(") + maintenance_task::command(task, system) +
                 QStringLiteral(") >/dev/null 2>&1 && echo OK:") + id + QStringLiteral(" || echo FAIL:") + id;
  }
  return parts.join(QStringLiteral("; "));
}

QString appleScript(const QString& script) {
  QString escaped = script;
  escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
  return QStringLiteral("do shell script \"") + escaped + QStringLiteral("\" with administrator privileges");
}

QSet<MaintenanceTask> succeeded(const QString& output) {
  QSet<MaintenanceTask> out;
  for (const QString& line : lines(output)) {
    if (!line.startsWith(QLatin1String("OK:"))) continue;
    if (const auto task = maintenance_task::fromId(line.mid(3))) out.insert(*task);
  }
  return out;
}

}  // namespace MaintenanceScript

namespace MaintenanceProbeText {

int snapperSnapshots(const QString& output) {
  // Rows start with the snapshot's number, perhaps marked ("1*", "2+"),
  // then a column rule ("|" or "│").
  static const QRegularExpression row(QStringLiteral("^\\s*(\\d+)[*+-]?\\s*[|\\x{2502}]"));
  int count = 0;
  for (const QString& line : lines(output)) {
    const QRegularExpressionMatch m = row.match(line);
    if (m.hasMatch() && m.captured(1).toLongLong() != 0) ++count;
  }
  return count;
}

int tmutilSnapshots(const QString& output) {
  int count = 0;
  for (const QString& line : lines(output)) {
    if (line.contains(QLatin1String("com.apple"))) ++count;
  }
  return count;
}

}  // namespace MaintenanceProbeText

}  // namespace sorvel::kit
