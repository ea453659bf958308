#pragma once
// The tools page without its pixels: the eight one-click tools with their
// texts, the maintenance job behind five of them, which tools a search
// shows and in what order, the favourites kept under "tools.favorites", and
// what a tool's button does.
//
// Favourites are stored as one text: the favourite tools' ids joined by ","
// in ascending order ("dns,screenCleaning"). They are read afresh at every
// call; pieces that name no tool are kept as they are and match nothing.
// Without the key, the screen-cleaning tool is the one favourite.
//
// Main thread only.
#include <QSet>
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "kit/speed/maintenance.h"

namespace sorvel::kit {

class AppModel;
class MaintenanceSession;
class Settings;

enum class Tool { screenCleaning, tuneup, trash, dns, quickLook, launchServices, fonts, spotlight };

namespace tools {

inline constexpr std::array<Tool, 8> allCases = {Tool::screenCleaning, Tool::tuneup, Tool::trash,
                                                 Tool::dns,            Tool::quickLook, Tool::launchServices,
                                                 Tool::fonts,          Tool::spotlight};

// "screenCleaning", "tuneup", "trash", then the jobs' ids.
QString id(Tool tool);
// The exact id gives its tool; any other text none.
std::optional<Tool> fromId(const QString& id);
QString title(Tool tool);
QString detail(Tool tool);
// The glyph's symbol name.
QString symbol(Tool tool);
// The maintenance job the tool runs, if it runs one.
std::optional<MaintenanceTask> task(Tool tool);
// "Abrir", "Analizar" or "Ejecutar".
QString buttonLabel(Tool tool);
// Whether the tool's job asks for the administrator password here.
bool needsAdmin(Tool tool);

// Why the tool cannot run on this machine (its job's program is missing, as
// the session last checked); none when it can.
std::optional<QString> unavailableReason(const MaintenanceSession& session, Tool tool);
// The card's detail line: why the tool cannot run here, or, while its job's
// last run from this page stands failed, why it failed; else its detail.
QString detailLine(const MaintenanceSession& session, Tool tool);

// The stored favourites: the pieces of the text between commas, empty ones
// dropped.
QSet<QString> favorites(const Settings& settings);
// Adds the tool to the favourites or takes it out, and stores them sorted.
void toggleFavorite(Settings& settings, Tool tool);

// The tools a search shows: those whose title or detail holds `query`
// (letter case ignored, accents kept, the query as typed, an empty query
// holding everything), the favourites first, each group in catalogue
// order.
std::vector<Tool> visible(const QString& query, const QSet<QString>& favorites);

// What a tool's button does. Screen cleaning starts the locked mode when
// the accessibility trust is granted (through `startCleaning`), else shows
// the accessibility card; the quick tune-up opens the tune-up module and
// scans; the Trash opens the cleanup module and scans, or shows the
// disk-access card without full disk access; the others run their job for
// the tools page.
void perform(AppModel& model, Tool tool, const std::function<void(bool lockKeyboard)>& startCleaning);

}  // namespace tools
}  // namespace sorvel::kit
