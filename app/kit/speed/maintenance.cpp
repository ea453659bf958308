#include "kit/speed/maintenance.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>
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
  const char* linuxProgram;  // the tool the Linux command runs; null: a shell's own
};

// In catalogue order. Without an "applications" folder in the data folder
// there is no menu to rebuild: the Linux job then succeeds without running
// its tool, which fails on a missing folder. The macOS font job reports
// success only when removing the caches, stopping the font server and waking
// it again all succeed; the wake-up runs whatever happened before.
constexpr std::array<TaskText, 6> texts{{
    {"dns", "Vaciar la caché DNS", "Arregla webs que no cargan o cargan una versión antigua tras cambiar de red.",
     "dscacheutil -flushcache && killall -HUP mDNSResponder", true, "resolvectl flush-caches", true, "resolvectl"},
    {"quickLook", "Restablecer las vistas previas", "Vuelve a generar las miniaturas de Finder y la vista rápida.",
     "qlmanage -r cache >/dev/null && qlmanage -r >/dev/null", false, R"(rm -rf -- "$1/thumbnails")", false, nullptr},
    {"launchServices", "Reconstruir el menú «Abrir con»", "Quita apps repetidas o borradas del menú «Abrir con».",
     "/System/Library/Frameworks/CoreServices.framework/Frameworks/LaunchServices.framework/Support/lsregister "
     "-kill -r -domain local -domain system -domain user",
     false,
     R"(if [ -e "$2/applications" ] || [ -L "$2/applications" ]; then update-desktop-database -q "$2/applications"; fi)",
     false, "update-desktop-database"},
    {"fonts", "Limpiar las cachés de fuentes", "Arregla letras que se ven mal o fuentes que no aparecen.",
     "atsutil databases -removeUser >/dev/null && atsutil server -shutdown >/dev/null; s=$?; "
     "atsutil server -ping >/dev/null && [ $s -eq 0 ]",
     false, "fc-cache -r", false, "fc-cache"},
    {"snapshots", "Adelgazar las instantáneas de Time Machine",
     "Libera el espacio que ocupan las copias locales de Time Machine.", "tmutil thinlocalsnapshots / 999999999999 4",
     true, "snapper -c root cleanup number", true, "snapper"},
    {"spotlight", "Reindexar Spotlight",
     "Arregla búsquedas que no encuentran archivos. Tarda un rato y el Mac irá algo más lento.", "mdutil -E /", true,
     "tracker3 reset -s", false, "tracker3"},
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

QStringList readFolders(MaintenanceTask task, const QString& dataFolder) {
  QStringList out;
  // The thumbnails are removed, never opened; fontconfig reads the user's
  // fonts from two folders.
  if (task == MaintenanceTask::launchServices && !dataFolder.isEmpty())
    out << dataFolder + QStringLiteral("/applications");
  if (task == MaintenanceTask::fonts) {
    if (!dataFolder.isEmpty()) out << dataFolder + QStringLiteral("/fonts");
    out << QDir::homePath() + QStringLiteral("/.fonts");
  }
  return out;
}

QStringList programs(MaintenanceTask task, MaintenanceSystem system) {
  if (system == MaintenanceSystem::macos) return {};
  QStringList out;
  if (const char* program = textOf(task).linuxProgram) out << QString::fromLatin1(program);
  if (needsAdmin(task, system)) out << QStringLiteral("pkexec");
  return out;
}

QHash<MaintenanceTask, QString> missingPrograms(MaintenanceSystem system) {
  QHash<MaintenanceTask, QString> out;
  for (MaintenanceTask task : allCases) {
    for (const QString& program : programs(task, system)) {
      if (!QStandardPaths::findExecutable(program).isEmpty()) continue;
      out.insert(task, program);
      break;
    }
  }
  return out;
}

}  // namespace maintenance_task

QSet<MaintenanceTask> MaintenanceProbe::recommended() const {
  QSet<MaintenanceTask> out{MaintenanceTask::dns, MaintenanceTask::quickLook};
  if (localSnapshots >= 1) out.insert(MaintenanceTask::snapshots);
  return out - unavailable();
}

QSet<MaintenanceTask> MaintenanceProbe::unavailable() const {
  QSet<MaintenanceTask> out;
  if (localSnapshots == 0) out.insert(MaintenanceTask::snapshots);
  if (!spotlightEnabled) out.insert(MaintenanceTask::spotlight);
  for (auto it = missing.cbegin(); it != missing.cend(); ++it) out.insert(it.key());
  return out;
}

std::optional<QString> MaintenanceProbe::unavailableReason(MaintenanceTask task) const {
  if (const auto it = missing.constFind(task); it != missing.cend()) return MaintenanceWhy::missing(*it);
  if (task == MaintenanceTask::snapshots && localSnapshots == 0)
    return QStringLiteral("No hay instantáneas locales ahora mismo.");
  if (task == MaintenanceTask::spotlight && !spotlightEnabled)
    return QStringLiteral("Spotlight está desactivado en este disco.");
  return std::nullopt;
}

namespace MaintenanceWhy {

QString missing(const QString& program) {
  if (program == QLatin1String("pkexec")) return QStringLiteral("Falta pkexec, que pide la contraseña de administrador.");
  return QStringLiteral("Falta ") + program + QStringLiteral(" en este equipo.");
}

QString failed(std::optional<int> status) {
  if (!status) return QStringLiteral("Su programa terminó con un error.");
  if (*status == 126) return QStringLiteral("Su programa no se pudo ejecutar.");
  return QStringLiteral("Su programa terminó con un error (código ") + QString::number(*status) +
         QStringLiteral(").");
}

QString adminRefused() { return QStringLiteral("No se concedió el permiso de administrador."); }
QString cancelled() { return QStringLiteral("Cancelaste la contraseña."); }
QString tooLong() { return QStringLiteral("Tardó demasiado y se detuvo."); }
QString heldByFifo(const std::optional<QString>& fifo) {
  if (!fifo) return QStringLiteral("Se quedó esperando datos que no llegaban y se detuvo.");
  return QStringLiteral("Se quedó esperando a ") + *fifo + QStringLiteral(", que no es un archivo normal, y se detuvo.");
}
QString interrupted() { return QStringLiteral("Se interrumpió antes de terminar."); }
QString cacheFolder() { return QStringLiteral("Tu carpeta de caché no es válida: no se tocó."); }
QString dataFolder() { return QStringLiteral("Tu carpeta de datos no es válida: no se tocó."); }

}  // namespace MaintenanceWhy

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
    // Here the failure line names the command's status: "$?" after a
    // failed "&&" is the subshell's.
    const QString status = system == MaintenanceSystem::macos ? QString() : QStringLiteral(" $?");
    parts << QStringLiteral("(") + maintenance_task::command(task, system) +
                 QStringLiteral(") >/dev/null 2>&1 && echo OK:") + id + QStringLiteral(" || echo FAIL:") + id + status;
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

QHash<MaintenanceTask, std::optional<int>> failed(const QString& output) {
  QHash<MaintenanceTask, std::optional<int>> out;
  for (const QString& line : lines(output)) {
    if (!line.startsWith(QLatin1String("FAIL:"))) continue;
    const QString rest = line.mid(5);
    const qsizetype blank = rest.indexOf(QLatin1Char(' '));
    const auto task = maintenance_task::fromId(blank < 0 ? rest : rest.left(blank));
    if (!task) continue;
    std::optional<int> status;
    bool ok = false;
    if (const int value = rest.mid(blank + 1).toInt(&ok); blank >= 0 && ok) status = value;
    out.insert(*task, status);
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
