/*
 * Describes the eight tools on the tools page and what each one does, with no widgets involved.
 * The five tools mapped to a MaintenanceTask by task() take their id, title and detail from that
 * job. The other three read them from ownTexts, indexed by the enum value. Everything else
 * branches on the same mapping: the button label, the admin prompt, the unavailable reason and
 * what perform() does. Favourites are read from and written back to Settings at every call, so
 * nothing is cached between calls.
 */
#include "kit/tools/tools.h"

#include <QJsonValue>
#include <QStringList>
#include <algorithm>

#include "kit/core/settings.h"
#include "kit/shell/app_model.h"
#include "kit/speed/maintenance_session.h"

namespace sorvel::kit::tools {

namespace {

// One row of texts for a tool that has no maintenance job; its position in ownTexts must match the
// tool's enum value.
struct ToolText {
  const char* id;
  const char* title;
  const char* detail;
  const char* symbol;
};

// In catalogue order; the five maintenance tools take their texts from the
// jobs they run.
constexpr std::array<ToolText, 3> ownTexts{{
    {"screenCleaning", "Modo limpieza de pantalla",
     "Pon la pantalla en negro y bloquea el teclado para limpiarla sin pulsar nada por error.", "display"},
    {"tuneup", "Puesta a punto rápida", "Analiza todo el Mac y limpia lo seguro en un solo paso.", "sparkles"},
    {"trash", "Vaciar la Papelera", "Mira lo que hay en la Papelera y bórralo para siempre.", "trash"},
}};

const QString defaultFavorites = QStringLiteral("screenCleaning");

}  // namespace

// Only dns through spotlight map to a job; the other three tools return none, which routes them to
// ownTexts.
std::optional<MaintenanceTask> task(Tool tool) {
  switch (tool) {
    case Tool::screenCleaning:
    case Tool::tuneup:
    case Tool::trash: return std::nullopt;
    case Tool::dns: return MaintenanceTask::dns;
    case Tool::quickLook: return MaintenanceTask::quickLook;
    case Tool::launchServices: return MaintenanceTask::launchServices;
    case Tool::fonts: return MaintenanceTask::fonts;
    case Tool::spotlight: return MaintenanceTask::spotlight;
  }
  // Reached only by a value outside the enum, since the switch names all eight tools.
  return std::nullopt;
}

QString id(Tool tool) {
  // A job's own id wins, so ownTexts is indexed only by screenCleaning, tuneup or trash, the
  // values 0 to 2.
  if (const auto job = task(tool)) return maintenance_task::id(*job);
  return QString::fromLatin1(ownTexts[static_cast<std::size_t>(tool)].id);
}

// Linear search over the eight ids; the comparison is exact, so "DNS" or " dns" gives none.
std::optional<Tool> fromId(const QString& raw) {
  for (Tool tool : allCases) {
    if (id(tool) == raw) return tool;
  }
  return std::nullopt;
}

QString title(Tool tool) {
  if (const auto job = task(tool)) return maintenance_task::title(*job);
  return QString::fromUtf8(ownTexts[static_cast<std::size_t>(tool)].title);
}

QString detail(Tool tool) {
  if (const auto job = task(tool)) return maintenance_task::detail(*job);
  return QString::fromUtf8(ownTexts[static_cast<std::size_t>(tool)].detail);
}

QString symbol(Tool tool) {
  switch (tool) {
    case Tool::dns: return QStringLiteral("network");
    case Tool::quickLook: return QStringLiteral("eye");
    case Tool::launchServices: return QStringLiteral("square.stack.3d.up");
    case Tool::fonts: return QStringLiteral("textformat");
    case Tool::spotlight: return QStringLiteral("magnifyingglass");
    // Only the three tools without a job reach this default, and their values 0 to 2 fall inside
    // ownTexts.
    default: return QString::fromLatin1(ownTexts[static_cast<std::size_t>(tool)].symbol);
  }
}

QString buttonLabel(Tool tool) {
  if (task(tool)) return QStringLiteral("Ejecutar");
  // The three job-less tools split into "Analizar" for tuneup and "Abrir" for screen cleaning and
  // the Trash.
  return tool == Tool::tuneup ? QStringLiteral("Analizar") : QStringLiteral("Abrir");
}

bool needsAdmin(Tool tool) {
  const auto job = task(tool);
  // A tool without a job never needs the password.
  return job && maintenance_task::needsAdmin(*job);
}

std::optional<QString> unavailableReason(const MaintenanceSession& session, Tool tool) {
  const auto job = task(tool);
  if (!job) return std::nullopt;
  // A tool is unavailable only while its job appears in the session's missing map; the reason text
  // is built from that entry.
  const auto it = session.missing().constFind(*job);
  if (it == session.missing().cend()) return std::nullopt;
  return MaintenanceWhy::missing(*it);
}

QString detailLine(const MaintenanceSession& session, Tool tool) {
  if (auto reason = unavailableReason(session, tool)) return *reason;
  if (const auto job = task(tool)) {
    // A job with no recorded state defaults to running, so it does not count as failed.
    const bool failed = session.toolStates().value(*job, MaintenanceSession::ToolState::running) ==
                        MaintenanceSession::ToolState::failed;
    // The failure text replaces the detail only when the state is failed and a failure message was
    // stored; otherwise it falls through to the plain detail.
    if (const auto it = session.toolFailures().constFind(*job); failed && it != session.toolFailures().cend())
      return *it;
  }
  return detail(tool);
}

QSet<QString> favorites(const Settings& settings) {
  const QJsonValue stored = settings.value(SettingsKey::toolsFavorites);
  // A key holding something else than text reads as absent.
  const QString raw = stored.isString() ? stored.toString() : defaultFavorites;
  // For example, "dns,,screenCleaning" gives {"dns", "screenCleaning"}.
  const QStringList pieces = raw.split(QLatin1Char(','), Qt::SkipEmptyParts);
  return {pieces.begin(), pieces.end()};
}

void toggleFavorite(Settings& settings, Tool tool) {
  QSet<QString> set = favorites(settings);
  // remove() reports whether the id was there, so one lookup decides between taking it out and
  // adding it.
  if (!set.remove(id(tool))) set.insert(id(tool));
  QStringList sorted(set.begin(), set.end());
  // Sorting keeps the stored text stable for a given set: adding dns to {screenCleaning} stores
  // "dns,screenCleaning".
  std::sort(sorted.begin(), sorted.end());
  settings.set(SettingsKey::toolsFavorites, sorted.join(QLatin1Char(',')));
}

std::vector<Tool> visible(const QString& query, const QSet<QString>& favorites) {
  std::vector<Tool> shown;
  for (Tool tool : allCases) {
    if (query.isEmpty() || title(tool).contains(query, Qt::CaseInsensitive) ||
        detail(tool).contains(query, Qt::CaseInsensitive))
      shown.push_back(tool);
  }
  // The partition is stable, so with favourites {dns} and an empty query the order is dns,
  // screenCleaning, tuneup, trash, quickLook, and so on.
  std::stable_partition(shown.begin(), shown.end(), [&](Tool tool) { return favorites.contains(id(tool)); });
  return shown;
}

void perform(AppModel& model, Tool tool, const std::function<void(bool lockKeyboard)>& startCleaning) {
  switch (tool) {
    case Tool::screenCleaning:
      if (model.permissions().accessibility()) {
        // An empty callback is skipped, so the trusted case then does nothing.
        if (startCleaning) startCleaning(true);
      } else {
        model.showPermission(OnboardingStep::accessibility);
      }
      return;
    case Tool::tuneup:
      model.setModule(Module::tuneup);
      model.session().scan();
      return;
    case Tool::trash:
      // Disk access is checked before the module changes, so a refusal leaves the current module
      // shown.
      if (!model.permissions().fullDiskAccess()) {
        model.showPermission(OnboardingStep::diskAccess);
        return;
      }
      model.setModule(Module::cleanup);
      model.session().scan();
      return;
    default:
      // Only the five job tools reach this branch, and each of them has a task.
      if (const auto job = task(tool)) model.maintenance().runTool(*job);
      return;
  }
}

}  // namespace sorvel::kit::tools
