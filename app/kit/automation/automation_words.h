#pragma once
// What the automation page says, worked out from the session's records: the
// machine card, the tab titles, the tweak rows' marks, chips and state
// words, the settings list's groups, the backups tab's titles and dates,
// the running game's line, the words after an apply, and the lighten tab's
// order, counts and labels. Pure functions of their arguments (the clock,
// the zone and the locale are arguments too), so the page only lays them
// out.
//
// Counts that the page shows as plain digits (tab titles, the headline after
// an apply) are plain decimal integers without grouping.
#include <QDateTime>
#include <QLocale>
#include <QSet>
#include <QString>
#include <QTimeZone>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "kit/automation/automation_session.h"
#include "kit/core/module_models.h"
#include "kit/core/tweaks.h"

namespace sorvel::kit {

namespace MacModel {
// The marketing name of a hardware model identifier of the form letters,
// digits, a comma, digits ("MacBookPro18,3" → "MacBook Pro", "Macmini9,1" →
// "Mac mini"): the leading letters looked up in the table of known
// families, or the letters themselves when unknown ("iMacPro1,1" →
// "iMacPro"). Any other model — a product name such as "Quark Book 14 Gen
// 2", or a text that does not start with letters — is shown as written.
QString name(const QString& identifier);
}  // namespace MacModel

namespace MachineWords {
// "Tu Mac" without a machine; otherwise the model's name (or "Portátil" /
// "Ordenador" by chassis when the model is unknown), " · " and the
// processor's name.
QString title(const std::optional<Machine>& machine);
// Empty without a machine; otherwise the system's name, the memory in
// `locale`, the boot disk's kind, and " · reconocido en este Mac, nada sale
// de él".
QString detail(const std::optional<Machine>& machine, const QLocale& locale = QLocale());
// Installed memory in binary units and the digits of `locale`: "16 GB",
// "15,5 GB" in Spanish, "15.5 GB" in English; a fraction only where it
// shows.
QString memory(std::uint64_t bytes, const QLocale& locale);
// "desktopcomputer" for a known desktop, "laptopcomputer" otherwise.
QString symbol(const std::optional<Machine>& machine);
}  // namespace MachineWords

namespace AutomationWords {

// The five tabs with their pill titles, in display order: "Recomendados
// (n)" (suggested tweaks), "Ajustes (m)" (every listed tweak), "Modo juego"
// with " ●" while game mode runs, "Vivuraro", "Copias".
std::vector<std::pair<AutomationTab, QString>> tabs(const AutomationSession& session, bool gameModeRuns);

// Entrance order of the recommended list's row at `position` (from 0): the
// first eight follow each other, every later row enters with the ninth.
int recommendedEntrance(int position);

// ---- Tweak rows ---------------------------------------------------------

// The row offers a check box: it fits the machine and is neither in effect
// nor inapplicable.
bool selectable(const TweakStatus& tweak);
// The row is drawn faded: it does not fit, or does not apply here.
bool faded(const TweakStatus& tweak);
// The state mark of a row without a check box is the "applied" check.
bool markedApplied(const TweakStatus& tweak);
// "Impacto medio", "Impacto alto"; none for low impact.
std::optional<QString> impactChip(TweakImpact impact);
// "Reabre Finder o Dock", "Al cerrar sesión", "Al reiniciar"; none when
// nothing is needed.
std::optional<QString> rebootChip(TweakReboot reboot);
inline const QString adminHelp = QStringLiteral("Necesita la contraseña de administrador");

// What stands at a row's end: a spinner while its undo runs, the undo link
// while the engine's journal holds it, else the word of its state.
enum class TweakTrailing { spinner, undo, word };
TweakTrailing trailing(const TweakStatus& tweak, const QSet<QString>& working);
// "Ya está así", "A medias", "", "No aplica aquí", "Sin datos".
QString stateWord(TweakState state);

// ---- Settings list ------------------------------------------------------

struct TweakGroup {
  TweakCategory category;
  std::vector<TweakStatus> tweaks;  // in listing order
  bool operator==(const TweakGroup&) const = default;
};
// The listing's tweaks by category, in the categories' order, leaving out
// categories without tweaks; none without a listing.
std::vector<TweakGroup> groups(const std::optional<TweakListing>& listing);
QString categoryTitle(TweakCategory category);
QString categorySymbol(TweakCategory category);
// "<applied> de <total> aplicados"; a partly applied tweak is not applied.
QString groupCount(const TweakGroup& group);

// ---- Backups --------------------------------------------------------------

// The listed tweak's title, else the id itself.
QString journalTitle(const QString& tweakId, const std::optional<TweakListing>& listing);
// "Aplicado " and the moment relative to `now` ("Aplicado ayer").
QString appliedWhen(std::uint64_t appliedAt, const QDateTime& now);
// A restore point's "YYYY-MM-DDTHH:MM:SS" (or with a final "Z"), read as
// UTC and written in `zone` with day, full month name, hour and minute the
// Spanish way; none when the text is not such a date.
std::optional<QString> restorePointDate(const QString& created, const QTimeZone& zone = QTimeZone::systemTimeZone());
// The point's date when it has a readable one, else its id.
QString restorePointLabel(const RestorePoint& point, const QTimeZone& zone = QTimeZone::systemTimeZone());
// The last six points of the list, the last first; none without a list.
std::vector<RestorePoint> shownRestorePoints(const std::optional<RestorePointList>& list);

// ---- Game mode -------------------------------------------------------------

// `time` with hours and minutes only, in `locale`'s short form ("12:50",
// "12:50 PM"): the seconds that some locales (C among them) put in their
// short form are left out.
QString shortTime(const QTime& time, const QLocale& locale = QLocale());
// The running-game card's second line: "Desde las <start time in zone> · "
// and "macOS le da prioridad al juego", or the number of applications
// closed for the game.
QString gameSessionLine(const GameSession& session, std::size_t closedCount, const QLocale& locale = QLocale(),
                        const QTimeZone& zone = QTimeZone::systemTimeZone());

// ---- After an apply ------------------------------------------------------

struct DoneWords {
  QString headline;                    // "3 ajustes aplicados"
  QString restorePoint;                // what became of the restore point
  std::optional<QString> rebootNote;   // what still needs a relaunch, log-off or restart
  std::optional<QString> failureLine;  // the tweaks that were not applied
  bool operator==(const DoneWords&) const = default;
};
DoneWords doneWords(const std::optional<TweakReport>& report);
// The tweaks the report says were applied (0 without a report), and the
// headline of that count: "1 ajuste aplicado", else "<n> ajustes aplicados".
std::size_t appliedCount(const std::optional<TweakReport>& report);
QString appliedHeadline(std::size_t applied);
inline const QString doneClosing = QStringLiteral("Puedes deshacer cualquiera desde Ajustes o Copias.");

// ---- Lighten ---------------------------------------------------------------

// Switchable items first, then by name in plain code-point order of the
// composed forms (capitals before small letters); equal names keep their
// order.
std::vector<StartupItem> sortedStartupItems(const std::vector<StartupItem>& items);
bool toggleable(const StartupItem& item);
// Switchable items that are on (an item that does not say counts as on).
int startupOnCount(const std::vector<StartupItem>& items);
// That count and " se abren ahora".
QString startupTrailing(const std::vector<StartupItem>& items);
// The item's label, else its program, else empty.
QString startupDetail(const StartupItem& item);
// The installed apps' count and " instaladas"; empty when there are no apps.
QString installedTrailing(const std::vector<PreinstalledApp>& apps);
// The sum of the known sizes of the selected apps.
std::uint64_t selectedBytes(const std::vector<PreinstalledApp>& apps, const QSet<QString>& selection);
// "Elige apps para quitar" with nothing selected, else "Quitar " and the size.
QString removeLabel(const std::vector<PreinstalledApp>& apps, const QSet<QString>& selection);
// "¿Mover 1 app a la Papelera?", "¿Mover <n> apps a la Papelera?".
QString removalTitle(qsizetype selected);

}  // namespace AutomationWords

}  // namespace sorvel::kit
