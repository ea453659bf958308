#pragma once
// What the menu-bar widget's pages say about one snapshot: the six overview
// tiles' texts, the words of the detail pages, the one tip of the overview
// and the line that names the machine. Pure functions of their arguments
// (the device line's reader aside); the pages only paint what these return
// and turn a `Tone` or a world into a colour.
//
// Percentages are whole numbers, halves away from zero, followed by " %";
// sizes are written by ByteFormat.
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "kit/cleanup/cleanup_session.h"
#include "kit/core/module.h"
#include "kit/monitor/monitor_math.h"
#include "kit/monitor/system_snapshot.h"
#include "kit/monitor/widget_model.h"

namespace sorvel::kit::WidgetTexts {

// The ink of a secondary text.
enum class Tone { secondary, tertiary, warning, danger };

// fraction × 100, halves away from zero, then " %": 0.125 → "13 %".
QString percent(double fraction);
// A figure already in per cent: 12.5 → "13 %".
QString percentValue(double value);

QString pressureWords(MemoryPressure pressure);  // "Presión normal", "Presión alta", "Presión crítica"
Tone pressureTone(MemoryPressure pressure);      // secondary, warning, danger
QString thermalWords(ThermalLevel level);        // "Temperatura normal" … "Muy caliente"
Tone thermalTone(ThermalLevel level);            // secondary, secondary, warning, danger

// One overview tile. `world` names the module whose colour world it takes.
struct Tile {
  QString title;
  QString symbol;
  Module world = Module::tuneup;
  QString value;
  double numeric = 0;
  QString detail;
  Tone detailTone = Tone::secondary;
  std::optional<WidgetPage> opens;  // the page its open button shows; none: no button
  bool operator==(const Tile&) const = default;
};

Tile diskTile(const SystemSnapshot& snapshot);
Tile memoryTile(const SystemSnapshot& snapshot);
Tile batteryTile(const SystemSnapshot& snapshot);  // "Energía" without a battery
Tile cpuTile(const SystemSnapshot& snapshot);
Tile networkTile(const SystemSnapshot& snapshot);
Tile devicesTile(const SystemSnapshot& snapshot);  // "Ninguno" without an external volume

// The open button's tooltip and accessible name: "Ver detalles de memoria",
// "Detalles de Memoria".
QString openTooltip(const QString& tileTitle);
QString openAccessibleName(const QString& tileTitle);

// The battery tile's foot: the bar, warning-coloured at 20 % and below on
// battery, and "Salud 79 %" when the health is known (warning below 0.8).
struct BatteryFoot {
  double fraction = 0;
  bool lowWarning = false;
  std::optional<QString> health;
  bool healthWarning = false;
  bool operator==(const BatteryFoot&) const = default;
};
BatteryFoot batteryFoot(const BatteryStats& battery);

// The shared ceiling of the network tile's two lines: the largest rate in
// either history, at least 2048 bytes per second.
double networkCeiling(const std::vector<double>& up, const std::vector<double>& down);

// The health ring's spoken label: "Salud Requiere atención, 55 de 100".
QString healthLabel(HealthStatus status, int score);

// The devices page's header figure: none, "1 conectado", "3 conectados".
std::optional<QString> connectedCount(std::size_t volumes);

// A process row's figures against the list's first row: memory in binary
// units against the largest, processor share against at least 100 %.
struct RowFigure {
  QString value;
  double fraction = 0;
  bool operator==(const RowFigure&) const = default;
};
RowFigure memoryFigure(const ProcessUsage& row, const ProcessUsage& top);
RowFigure cpuFigure(const ProcessUsage& row, const ProcessUsage& top);

// The memory bar's four kinds, in order: Apps, Comprimida, Del sistema, Caché.
struct MemoryKind {
  QString label;
  std::uint64_t bytes = 0;
  double fraction = 0;  // of the total, at most 1; 0 when the total is 0
};
std::vector<MemoryKind> memoryKinds(const MemoryStats& memory);

// A folder row's bar against the largest measured folder (1 when none is).
double folderFraction(std::uint64_t bytes, const std::vector<WidgetModel::Folder>& folders);

// What the folder card shows under its rows: "Medir carpetas" for an empty
// list, and also when a size is missing while nothing measures (a
// measurement cut short). A row shows its spinner only while measuring.
bool offersMeasure(const std::vector<WidgetModel::Folder>& folders, bool measuring);

// What a tip's button does.
struct TipRun {
  enum class Kind { nothing, openApp, go };
  Kind kind = Kind::nothing;
  Module module = Module::tuneup;          // openApp
  bool scan = false;                       // openApp
  WidgetPage page = WidgetPage::overview;  // go
  bool operator==(const TipRun&) const = default;
};

struct Tip {
  std::optional<Module> art;  // the module's artwork; none: the device artwork
  Module world = Module::tuneup;
  QString title;
  QString body;
  std::optional<QString> action;  // the button's label; none: no button
  TipRun run;
  bool operator==(const Tip&) const = default;
};

// The first of the six rules that applies: low disk, 1,000,000,000 bytes or
// more ready to clean, memory pressure, heat, a worn battery of known
// health, and "Todo en orden".
Tip tip(const SystemSnapshot& snapshot, const std::vector<QuickHealth::Reason>& reasons, std::uint64_t readyBytes);

// Whether bringing up the app with a scan starts one: only when the
// cleanup session is idle, done or failed.
bool scanAllowed(CleanupPhase::Kind phase);

// The system's name and version as an os-release file at `osReleasePath`
// gives them: its NAME and VERSION_ID ("Debian GNU/Linux 12"), either left
// out where it is missing; empty for a file that is missing or unreadable.
QString systemName(const QString& osReleasePath);
// The header's device line: the computer's name, else "Mac"; then " · "
// and the system's name where there is one ("estudio · Debian GNU/Linux 12").
QString deviceLine(const std::optional<QString>& computerName, const QString& system);

}  // namespace sorvel::kit::WidgetTexts
