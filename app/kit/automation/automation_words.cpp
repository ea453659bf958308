/*
 * Turns the automation session's records into the Spanish words, chips, counts and orderings the
 * automation page and machine card show. Every function is a pure read: it takes a machine, tweak,
 * listing, report, restore point list, login items or preinstalled apps, plus a locale or time
 * zone where text depends on them, and returns strings or derived lists. The only state is
 * function-local statics built on first use. Restore point dates go through ICU with a Spanish
 * locale; other times use QLocale and RelativeDate.
 */
#include "kit/automation/automation_words.h"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "kit/core/byte_format.h"
#include "kit/core/relative_date.h"

namespace sorvel::kit {

namespace {

// Copies the ICU string's UTF-16 code units straight into a QString; both sides count length in
// UTF-16 units, so no conversion is needed.
QString fromIcu(const icu::UnicodeString& text) {
  return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

}  // namespace

// Only identifiers shaped like letters, digits, a comma and digits are shortened; anything else
// comes back unchanged. Example: "Macmini9,1" gives the letter run "Macmini", which maps to "Mac
// mini".
QString MacModel::name(const QString& identifier) {
  // Only macOS model identifiers name a family by their letters;
  // elsewhere the model is a product name and the letters alone would cut
  // it ("Quark Book 14 Gen 2" is no "Quark").
  static const QRegularExpression identifierForm(QStringLiteral(R"(^\p{L}+\d+,\d+$)"));
  if (!identifierForm.match(identifier).hasMatch()) return identifier;
  // The run's end is counted in UTF-16 units because `left` cuts by QString units, and a letter
  // outside the BMP takes two of them.
  qsizetype end = 0;
  const QList<uint> scalars = identifier.toUcs4();
  for (uint c : scalars) {
    if (!QChar::isLetter(c)) break;
    end += QChar::requiresSurrogates(c) ? 2 : 1;
  }
  const QString run = identifier.left(end);
  static const std::array<std::pair<const char*, const char*>, 7> families{{
      {"MacBookPro", "MacBook Pro"},
      {"MacBookAir", "MacBook Air"},
      {"MacBook", "MacBook"},
      {"Macmini", "Mac mini"},
      {"MacPro", "Mac Pro"},
      {"iMac", "iMac"},
      {"Mac", "Mac"},
  }};
  // Each run is compared for exact equality, so "MacBook" never matches the start of "MacBookPro".
  for (const auto& [letters, family] : families)
    if (run == QLatin1String(letters)) return QString::fromUtf8(family);
  // A letter run with no table entry is returned as it is, without spacing.
  return run;
}

// ---- Machine card ---------------------------------------------------------

QString MachineWords::title(const std::optional<Machine>& machine) {
  // With no machine the card still has a title; without a model the chassis picks a generic word.
  if (!machine) return QStringLiteral("Tu Mac");
  QString name;
  if (machine->model) name = MacModel::name(*machine->model);
  else name = machine->chassis == Machine::Chassis::laptop ? QStringLiteral("Portátil") : QStringLiteral("Ordenador");
  return name + QStringLiteral(" · ") + machine->cpuName;
}

// Divides by 1024 until the value is below 1024 or the unit is TB. Example: 17179869184 bytes
// gives 16 with no decimal, "16 GB". One decimal shows only above bytes, below 100, and at least
// 0.05 from a whole number, so 1.5 GB shows as "1.5 GB" while 8.02 GB shows as "8 GB".
QString MachineWords::memory(std::uint64_t bytes, const QLocale& locale) {
  static const std::array<const char*, 5> units{"bytes", "KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes);
  std::size_t step = 0;
  while (value >= 1024.0 && step + 1 < units.size()) {
    value /= 1024.0;
    ++step;
  }
  const bool fraction = step > 0 && value < 100 && std::fabs(value - std::round(value)) >= 0.05;
  return locale.toString(value, 'f', fraction ? 1 : 0) + QLatin1Char(' ') + QLatin1String(units[step]);
}

QString MachineWords::detail(const std::optional<Machine>& machine, const QLocale& locale) {
  if (!machine) return {};
  // Only the values "ssd" and "hdd" get a specific word; any other boot disk value shows the
  // generic one.
  QString disk = QStringLiteral("Disco");
  if (machine->bootDisk == QLatin1String("ssd")) disk = QStringLiteral("SSD");
  else if (machine->bootDisk == QLatin1String("hdd")) disk = QStringLiteral("Disco duro");
  return QStringList{machine->osName, memory(machine->memoryBytes, locale), disk}.join(QStringLiteral(" · ")) +
         QStringLiteral(" · reconocido en este Mac, nada sale de él");
}

QString MachineWords::symbol(const std::optional<Machine>& machine) {
  // Only a desktop chassis gets the desktop symbol; no machine, or any other chassis, shows the
  // laptop symbol.
  return machine && machine->chassis == Machine::Chassis::desktop ? QStringLiteral("desktopcomputer")
                                                                   : QStringLiteral("laptopcomputer");
}

// ---- Tabs -----------------------------------------------------------------

std::vector<std::pair<AutomationTab, QString>> AutomationWords::tabs(const AutomationSession& session,
                                                                     bool gameModeRuns) {
  // The settings count is every listed tweak, and the recommended count is the session's suggested
  // ones; both are 0 without a listing.
  const std::size_t all = session.listing() ? session.listing()->tweaks.size() : 0;
  return {
      {AutomationTab::recommended, QStringLiteral("Recomendados (%1)").arg(session.suggested().size())},
      {AutomationTab::settings, QStringLiteral("Ajustes (%1)").arg(all)},
      {AutomationTab::gameMode, gameModeRuns ? QStringLiteral("Modo juego ●") : QStringLiteral("Modo juego")},
      {AutomationTab::lighten, QStringLiteral("Vivuraro")},
      {AutomationTab::backups, QStringLiteral("Copias")},
  };
}

// The position is zero-based. Positions 0 to 8 give 1 to 9, and every later position shares 9.
int AutomationWords::recommendedEntrance(int position) { return std::min(position + 1, 9); }

// ---- Tweak rows -----------------------------------------------------------

bool AutomationWords::selectable(const TweakStatus& tweak) {
  // Partial, not-applied and unknown tweaks stay selectable. A misfit, an applied tweak or a
  // not-applicable one cannot be chosen.
  return !tweak.misfit && tweak.state != TweakState::applied && tweak.state != TweakState::notApplicable;
}

bool AutomationWords::faded(const TweakStatus& tweak) {
  return tweak.misfit.has_value() || tweak.state == TweakState::notApplicable;
}

// An applied tweak with a misfit is faded but not marked applied, so the two marks never show
// together.
bool AutomationWords::markedApplied(const TweakStatus& tweak) {
  return tweak.state == TweakState::applied && !tweak.misfit;
}

std::optional<QString> AutomationWords::impactChip(TweakImpact impact) {
  switch (impact) {
    // Low impact gets no chip. The return after the switch covers values outside the enumerators.
    case TweakImpact::low: return std::nullopt;
    case TweakImpact::medium: return QStringLiteral("Impacto medio");
    case TweakImpact::high: return QStringLiteral("Impacto alto");
  }
  return std::nullopt;
}

std::optional<QString> AutomationWords::rebootChip(TweakReboot reboot) {
  switch (reboot) {
    case TweakReboot::none: return std::nullopt;
    case TweakReboot::relaunch: return QStringLiteral("Reabre Finder o Dock");
    case TweakReboot::logoff: return QStringLiteral("Al cerrar sesión");
    case TweakReboot::restart: return QStringLiteral("Al reiniciar");
  }
  return std::nullopt;
}

AutomationWords::TweakTrailing AutomationWords::trailing(const TweakStatus& tweak, const QSet<QString>& working) {
  // A tweak whose id is a `working` key shows the spinner, even when it could be undone.
  if (working.contains(tweak.id)) return TweakTrailing::spinner;
  return tweak.undoable ? TweakTrailing::undo : TweakTrailing::word;
}

QString AutomationWords::stateWord(TweakState state) {
  switch (state) {
    case TweakState::applied: return QStringLiteral("Ya está así");
    case TweakState::partial: return QStringLiteral("A medias");
    // A tweak not yet applied shows no word at all.
    case TweakState::notApplied: return {};
    case TweakState::notApplicable: return QStringLiteral("No aplica aquí");
    case TweakState::unknown: return QStringLiteral("Sin datos");
  }
  return {};
}

// ---- Settings list --------------------------------------------------------

std::vector<AutomationWords::TweakGroup> AutomationWords::groups(const std::optional<TweakListing>& listing) {
  // Groups follow the `allTweakCategories` order, tweaks keep listing order inside each group, and
  // categories with no tweak are left out.
  std::vector<TweakGroup> out;
  if (!listing) return out;
  for (TweakCategory category : allTweakCategories) {
    TweakGroup group{category, {}};
    for (const TweakStatus& tweak : listing->tweaks)
      if (tweak.category == category) group.tweaks.push_back(tweak);
    if (!group.tweaks.empty()) out.push_back(std::move(group));
  }
  return out;
}

QString AutomationWords::categoryTitle(TweakCategory category) {
  switch (category) {
    case TweakCategory::performance: return QStringLiteral("Rendimiento");
    case TweakCategory::gaming: return QStringLiteral("Juegos");
    case TweakCategory::network: return QStringLiteral("Red");
    case TweakCategory::privacy: return QStringLiteral("Privacidad");
    case TweakCategory::interface: return QStringLiteral("Interfaz");
    case TweakCategory::power: return QStringLiteral("Energía");
    case TweakCategory::services: return QStringLiteral("Servicios");
    case TweakCategory::startup: return QStringLiteral("Arranque");
  }
  return {};
}

QString AutomationWords::categorySymbol(TweakCategory category) {
  switch (category) {
    case TweakCategory::performance: return QStringLiteral("speedometer");
    case TweakCategory::gaming: return QStringLiteral("gamecontroller");
    case TweakCategory::network: return QStringLiteral("network");
    case TweakCategory::privacy: return QStringLiteral("hand.raised");
    case TweakCategory::interface: return QStringLiteral("macwindow");
    case TweakCategory::power: return QStringLiteral("bolt");
    case TweakCategory::services: return QStringLiteral("gearshape.2");
    case TweakCategory::startup: return QStringLiteral("power");
  }
  return {};
}

QString AutomationWords::groupCount(const TweakGroup& group) {
  // Only fully applied tweaks count, so a partial one adds to the total but not to "aplicados".
  const auto applied = std::count_if(group.tweaks.begin(), group.tweaks.end(),
                                     [](const TweakStatus& t) { return t.state == TweakState::applied; });
  return ByteFormat::count(applied) + QStringLiteral(" de ") +
         ByteFormat::count(static_cast<std::int64_t>(group.tweaks.size())) + QStringLiteral(" aplicados");
}

// ---- Backups --------------------------------------------------------------

QString AutomationWords::journalTitle(const QString& tweakId, const std::optional<TweakListing>& listing) {
  // Falls back to the raw id when there is no listing or the journalled tweak is no longer listed.
  if (listing)
    for (const TweakStatus& tweak : listing->tweaks)
      if (tweak.id == tweakId) return tweak.title.text();
  return tweakId;
}

QString AutomationWords::shortTime(const QTime& time, const QLocale& locale) {
  // Only the pattern's letters count: quoted text is kept as it is.
  static const QRegularExpression seconds(QStringLiteral("[:.]?s{1,2}"));
  // Splitting on apostrophes puts unquoted pattern text at even indexes. Only those pieces lose
  // their seconds field, along with any ':' or '.' before it. Example: "h:mm:ss a" becomes "h:mm
  // a".
  const QStringList parts = locale.timeFormat(QLocale::ShortFormat).split(QLatin1Char('\''));
  QStringList kept;
  for (qsizetype i = 0; i < parts.size(); ++i) kept << (i % 2 == 0 ? QString(parts[i]).remove(seconds) : parts[i]);
  // The trim drops spaces left at the ends once the seconds field is removed.
  return locale.toString(time, kept.join(QLatin1Char('\'')).trimmed());
}

QString AutomationWords::gameSessionLine(const GameSession& session, std::size_t closedCount, const QLocale& locale,
                                         const QTimeZone& zone) {
  QString tail;
  // With no closed apps the line says the game got priority; one closed app takes the singular
  // form.
  if (closedCount == 0)
    tail = QStringLiteral("macOS le da prioridad al juego");
  else
    tail = (closedCount == 1 ? QStringLiteral("1 app") : QString::number(closedCount) + QStringLiteral(" apps")) +
           QStringLiteral(" cerradas para dejarle sitio");
  // The start is moved into the given zone before its clock time is taken, so the hour matches
  // that zone.
  return QStringLiteral("Desde las ") + shortTime(session.started().toTimeZone(zone).time(), locale) +
         QStringLiteral(" · ") + tail;
}

QString AutomationWords::appliedWhen(std::uint64_t appliedAt, const QDateTime& now) {
  // Seconds beyond what a date can hold are clamped to the largest that can.
  const auto seconds = static_cast<qint64>(std::min<std::uint64_t>(appliedAt, 253402300799ULL));
  return QStringLiteral("Aplicado ") + RelativeDate::string(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC), now);
}

std::optional<QString> AutomationWords::restorePointDate(const QString& created, const QTimeZone& zone) {
  // Accepts only "YYYY-MM-DDTHH:MM:SS" with an optional trailing Z, read as UTC; any other shape
  // gives none.
  static const QRegularExpression form(QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})Z?$)"));
  const QRegularExpressionMatch m = form.match(created);
  if (!m.hasMatch()) return std::nullopt;
  const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
  // Well-shaped but impossible values, such as month 13 or hour 25, are rejected here.
  if (!date.isValid() || !time.isValid()) return std::nullopt;
  const QDateTime moment(date, time, Qt::UTC);

  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale spanish("es", "ES");
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(spanish, status));
  if (U_FAILURE(status)) return std::nullopt;
  // The skeleton asks ICU for the best Spanish pattern with day, full month name, hour and minute
  // in the locale's preferred hour cycle. Any ICU failure along the way gives none.
  const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(u"dMMMMjm"), status);
  if (U_FAILURE(status)) return std::nullopt;
  icu::SimpleDateFormat format(pattern, spanish, status);
  if (U_FAILURE(status)) return std::nullopt;
  // An invalid zone falls back to UTC.
  const QByteArray zoneId = zone.isValid() ? zone.id() : QByteArrayLiteral("UTC");
  format.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneId.toStdString())));
  icu::UnicodeString text;
  // ICU's UDate counts milliseconds since the epoch, the same count the UTC moment gives.
  format.format(static_cast<UDate>(moment.toMSecsSinceEpoch()), text);
  return fromIcu(text);
}

QString AutomationWords::restorePointLabel(const RestorePoint& point, const QTimeZone& zone) {
  // Shows the point's id when it has no creation time or that time cannot be read.
  if (point.created)
    if (auto date = restorePointDate(*point.created, zone)) return *date;
  return point.id;
}

std::vector<RestorePoint> AutomationWords::shownRestorePoints(const std::optional<RestorePointList>& list) {
  if (!list) return {};
  const auto& points = list->points;
  // Keeps at most the last six points, in reverse. Example: eight points p0 to p7 give first = 2
  // and the result p7, p6, p5, p4, p3, p2.
  const std::size_t first = points.size() > 6 ? points.size() - 6 : 0;
  return {points.rbegin(), points.rend() - static_cast<std::ptrdiff_t>(first)};
}

// ---- After an apply --------------------------------------------------------

std::size_t AutomationWords::appliedCount(const std::optional<TweakReport>& report) {
  if (!report) return 0;
  // Only newly applied outcomes count; already-applied ones are neither counted here nor treated
  // as failures.
  return static_cast<std::size_t>(std::count_if(report->outcomes.begin(), report->outcomes.end(), [](const auto& o) {
    return o.status == TweakOutcome::Status::applied;
  }));
}

QString AutomationWords::appliedHeadline(std::size_t applied) {
  return applied == 1 ? QStringLiteral("1 ajuste aplicado") : QStringLiteral("%1 ajustes aplicados").arg(applied);
}

AutomationWords::DoneWords AutomationWords::doneWords(const std::optional<TweakReport>& report) {
  using Status = TweakOutcome::Status;
  DoneWords words;
  // Any status other than applied or already applied counts as a failure. The pointers point into
  // `report`, and they are read only before this function returns.
  std::vector<const TweakOutcome*> failures;
  if (report)
    for (const TweakOutcome& outcome : report->outcomes) {
      if (outcome.status != Status::applied && outcome.status != Status::alreadyApplied) failures.push_back(&outcome);
    }
  words.headline = appliedHeadline(appliedCount(report));

  // This default covers a missing report, a report without a restore point, and the failed status.
  words.restorePoint = QStringLiteral("No se pudo crear la instantánea. Los cambios se pueden deshacer igualmente.");
  if (report && report->restorePoint) {
    using R = RestorePointReport::Status;
    switch (report->restorePoint->status) {
      case R::created: words.restorePoint = QStringLiteral("Antes se creó una instantánea local de Time Machine."); break;
      case R::recentExists: words.restorePoint = QStringLiteral("Ya había un punto de restauración reciente."); break;
      case R::disabled:
        words.restorePoint = QStringLiteral(
            "La restauración del sistema está apagada. Los cambios se pueden deshacer igualmente.");
        break;
      case R::needsAdmin:
        words.restorePoint = QStringLiteral(
            "No se creó la instantánea: macOS pidió permisos de administrador. Los cambios se pueden deshacer "
            "igualmente.");
        break;
      case R::unsupported:
        words.restorePoint = QStringLiteral(
            "Este sistema no tiene puntos de restauración. Los cambios se pueden deshacer igualmente.");
        break;
      case R::failed: break;
    }
  }

  // The reboot note stays empty without a report or when nothing needs reopening.
  if (report) switch (report->reboot) {
      case TweakReboot::none: break;
      case TweakReboot::relaunch:
        words.rebootNote = QStringLiteral("Finder o el Dock se reabrieron para mostrar los cambios.");
        break;
      case TweakReboot::logoff: words.rebootNote = QStringLiteral("Algunos cambios se completan al cerrar sesión."); break;
      case TweakReboot::restart: words.rebootNote = QStringLiteral("Algunos cambios se completan al reiniciar."); break;
    }

  // A single failure shows its own error, or a fallback phrase when it has none. Two or more show
  // only the count.
  if (failures.size() == 1)
    words.failureLine = QStringLiteral("1 ajuste no se aplicó: ") +
                        failures.front()->error.value_or(QStringLiteral("no aplica en este Mac")) + QLatin1Char('.');
  else if (failures.size() > 1)
    words.failureLine = QStringLiteral("%1 ajustes no se aplicaron. Míralos en Ajustes.").arg(failures.size());
  return words;
}

// ---- Lighten ---------------------------------------------------------------

bool AutomationWords::toggleable(const StartupItem& item) { return item.toggleable.value_or(false); }

std::vector<StartupItem> AutomationWords::sortedStartupItems(const std::vector<StartupItem>& items) {
  std::vector<std::pair<QList<uint>, const StartupItem*>> keyed;
  keyed.reserve(items.size());
  for (const StartupItem& item : items)
    keyed.emplace_back(item.name.normalized(QString::NormalizationForm_C).toUcs4(), &item);
  // Toggleable items come first, then names compare by their NFC code point values rather than
  // locale collation. The stable sort keeps items with equal keys in input order.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    const bool ta = toggleable(*a.second), tb = toggleable(*b.second);
    if (ta != tb) return ta;
    return std::lexicographical_compare(a.first.begin(), a.first.end(), b.first.begin(), b.first.end());
  });
  std::vector<StartupItem> out;
  out.reserve(keyed.size());
  // The sort works on pointers and copies each item only once, in its final order.
  for (const auto& entry : keyed) out.push_back(*entry.second);
  return out;
}

int AutomationWords::startupOnCount(const std::vector<StartupItem>& items) {
  return static_cast<int>(std::count_if(items.begin(), items.end(), [](const StartupItem& item) {
    // Only toggleable items count, and one with a missing `enabled` field counts as on.
    return toggleable(item) && item.enabled.value_or(true);
  }));
}

QString AutomationWords::startupTrailing(const std::vector<StartupItem>& items) {
  return ByteFormat::count(startupOnCount(items)) + QStringLiteral(" se abren ahora");
}

QString AutomationWords::startupDetail(const StartupItem& item) {
  // Shows the label, else the program, else an empty detail.
  if (item.label) return *item.label;
  return item.program.value_or(QString());
}

QString AutomationWords::installedTrailing(const std::vector<PreinstalledApp>& apps) {
  // An empty list shows no trailing text rather than a count of zero.
  if (apps.empty()) return {};
  const auto installed =
      std::count_if(apps.begin(), apps.end(), [](const PreinstalledApp& app) { return app.installed; });
  return ByteFormat::count(installed) + QStringLiteral(" instaladas");
}

std::uint64_t AutomationWords::selectedBytes(const std::vector<PreinstalledApp>& apps,
                                             const QSet<QString>& selection) {
  std::uint64_t sum = 0;
  for (const PreinstalledApp& app : apps)
    if (selection.contains(app.id)) sum += app.bytes.value_or(0);
  return sum;
}

QString AutomationWords::removeLabel(const std::vector<PreinstalledApp>& apps, const QSet<QString>& selection) {
  // With nothing selected the button asks the user to choose rather than showing a size.
  if (selection.isEmpty()) return QStringLiteral("Elige apps para quitar");
  return QStringLiteral("Quitar ") + ByteFormat::string(selectedBytes(apps, selection));
}

QString AutomationWords::removalTitle(qsizetype selected) {
  // One app takes the singular wording; every other count, zero included, uses the plural.
  if (selected == 1) return QStringLiteral("¿Mover 1 app a la Papelera?");
  return QStringLiteral("¿Mover ") + ByteFormat::count(selected) + QStringLiteral(" apps a la Papelera?");
}

}  // namespace sorvel::kit
