// The automation page's words on small hand-made records: the machine card,
// the tweak rows and groups, the backups tab's titles and dates, the words
// after an apply, and the lighten tab's order, counts and labels.
#include "kit/automation/automation_words.h"

#include <gtest/gtest.h>

namespace sorvel::kit {
namespace {

using namespace AutomationWords;

// Converts to std::string so that gtest prints readable text when an expectation fails, instead of
// a QString's raw bytes.
std::string s(const QString& text) { return text.toStdString(); }

// The table shows three behaviours. Known families such as MacBookPro get their spaced product
// name and lose the version digits. "iMacPro1,1" only loses its digits. Bare digits, the empty
// string and names without a version tail pass through unchanged.
TEST(MacModel, FamiliesOfIdentifiersAndOtherModelsAsWritten) {
  const std::pair<const char*, const char*> rows[] = {
      {"MacBookPro18,3", "MacBook Pro"},
      {"MacBookAir10,1", "MacBook Air"},
      {"Macmini9,1", "Mac mini"},
      {"MacPro7,1", "Mac Pro"},
      {"Mac14,2", "Mac"},
      {"iMac21,1", "iMac"},
      {"MacBook10,1", "MacBook"},
      {"iMacPro1,1", "iMacPro"},
      {"18,3", "18,3"},
      {"", ""},
      // Product names, as Linux machines report them, keep every word.
      {"Quark Book 14 Gen 2", "Quark Book 14 Gen 2"},
      {"K9 Tower", "K9 Tower"},
      {"MacBookPro", "MacBookPro"},
      {"Precision 5570", "Precision 5570"},
  };
  // Streaming the identifier into the failure message names the row that failed, since the loop
  // otherwise hides which entry broke.
  for (const auto& [identifier, name] : rows) EXPECT_EQ(s(MacModel::name(identifier)), name) << identifier;
}

// Builds a machine with a fixed OS and CPU, so each row varies only the model, chassis, disk word
// and memory. The defaults are 16 GiB (16 << 30 bytes) and "ssd".
Machine machine(std::optional<QString> model, Machine::Chassis chassis, const char* disk = "ssd",
                std::uint64_t memory = 16ULL << 30) {
  Machine m;
  m.osName = QStringLiteral("Debian 12");
  m.model = std::move(model);
  m.chassis = chassis;
  m.cpuName = QStringLiteral("Ryzen 7 7840U");
  m.memoryBytes = memory;
  m.bootDisk = QString::fromLatin1(disk);
  return m;
}

TEST(MachineWords, TitleDetailAndSymbol) {
  using C = Machine::Chassis;
  // The Spanish locale fixes the decimal comma in "15,5 GB".
  const QLocale es(QLocale::Spanish, QLocale::Spain);
  // Every detail that has a machine ends with this fixed tail; the row without a machine has an
  // empty detail.
  const QString tail = QStringLiteral(" · reconocido en este Mac, nada sale de él");
  const struct {
    std::optional<Machine> machine;
    const char* title;
    QString detail;
    const char* symbol;
  } rows[] = {
      {std::nullopt, "Tu Mac", QString(), "laptopcomputer"},
      {machine(QStringLiteral("MacBookAir10,1"), C::laptop), "MacBook Air · Ryzen 7 7840U",
       "Debian 12 · 16 GB · SSD" + tail, "laptopcomputer"},
      {machine(QStringLiteral("K9 Tower"), C::desktop, "hdd"), "K9 Tower · Ryzen 7 7840U",
       "Debian 12 · 16 GB · Disco duro" + tail, "desktopcomputer"},
      {machine(std::nullopt, C::laptop, "SSD"), "Portátil · Ryzen 7 7840U", "Debian 12 · 16 GB · Disco" + tail,
       "laptopcomputer"},
      {machine(std::nullopt, C::desktop, "unknown", 15872ULL << 20), "Ordenador · Ryzen 7 7840U",
       "Debian 12 · 15,5 GB · Disco" + tail, "desktopcomputer"},
      {machine(std::nullopt, C::unknown), "Ordenador · Ryzen 7 7840U", "Debian 12 · 16 GB · SSD" + tail,
       "laptopcomputer"},
  };
  // Per row: with no model, the title falls back to a chassis word, "Portátil" for laptop and
  // "Ordenador" otherwise. The symbol is "desktopcomputer" only for a desktop chassis, so an
  // unknown chassis still gets the laptop symbol. The disk word matches case-sensitively: "ssd"
  // gives SSD, "hdd" gives Disco duro, and "SSD" or anything else gives Disco.
  for (const auto& row : rows) {
    EXPECT_EQ(s(MachineWords::title(row.machine)), row.title);
    EXPECT_EQ(MachineWords::detail(row.machine, es), row.detail);
    EXPECT_EQ(s(MachineWords::symbol(row.machine)), row.symbol);
  }
}

// Units step by 1024. 15872 << 20 bytes is 15872 MiB, and 15872 / 1024 = 15.5, shown with the
// locale's separator. Below 1 GiB the value stays in MB, and zero is spelled as bytes.
TEST(MachineWords, MemoryFollowsTheLocaleInBinaryUnits) {
  const QLocale es(QLocale::Spanish, QLocale::Spain), en(QLocale::English, QLocale::UnitedStates);
  EXPECT_EQ(s(MachineWords::memory(16ULL << 30, es)), "16 GB");
  EXPECT_EQ(s(MachineWords::memory(15872ULL << 20, es)), "15,5 GB");
  EXPECT_EQ(s(MachineWords::memory(15872ULL << 20, en)), "15.5 GB");
  EXPECT_EQ(s(MachineWords::memory(512ULL << 20, es)), "512 MB");
  EXPECT_EQ(s(MachineWords::memory(2ULL << 40, es)), "2 TB");
  EXPECT_EQ(s(MachineWords::memory(0, es)), "0 bytes");
}

// Builds a tweak whose title parts are both "T " plus its id, so title lookups can be checked by
// text. It defaults to the privacy category, not undoable, and with no misfit.
TweakStatus tw(const char* id, TweakState state, bool undoable = false, std::optional<QString> misfit = std::nullopt,
               TweakCategory category = TweakCategory::privacy) {
  TweakStatus t;
  t.id = QString::fromLatin1(id);
  // Both halves of the title get the same text, so the expectations do not depend on which half is
  // read.
  t.title = {QStringLiteral("T ") + t.id, QStringLiteral("T ") + t.id};
  t.state = state;
  t.undoable = undoable;
  t.misfit = std::move(misfit);
  t.category = category;
  return t;
}

// A misfit overrides the state: "e" is applied yet neither checked nor selectable, only faded.
// Applied rows are checked and not selectable. notApplicable is faded. An id found in the working
// set shows a spinner even when it is undoable, as "busy" shows. stateWord is empty for
// notApplied.
TEST(TweakRowWords, MarkFadeAndTrailingByStateUndoAndWork) {
  using S = TweakState;
  using T = TweakTrailing;
  // Any non-empty misfit text marks the tweak as not fitting this machine; the words themselves
  // are not inspected.
  const QString misfit = QStringLiteral("Este Mac no tiene batería");
  const QSet<QString> working{QStringLiteral("busy")};
  const struct {
    TweakStatus tweak;
    bool selectable, faded, check;
    TweakTrailing trailing;
    const char* word;
  } rows[] = {
      {tw("a", S::notApplied), true, false, false, T::word, ""},
      {tw("b", S::notApplied, true), true, false, false, T::undo, ""},
      {tw("c", S::applied, true), false, false, true, T::undo, "Ya está así"},
      {tw("d", S::applied), false, false, true, T::word, "Ya está así"},
      {tw("e", S::applied, false, misfit), false, true, false, T::word, "Ya está así"},
      {tw("f", S::partial), true, false, false, T::word, "A medias"},
      {tw("g", S::notApplicable), false, true, false, T::word, "No aplica aquí"},
      {tw("h", S::unknown), true, false, false, T::word, "Sin datos"},
      {tw("i", S::notApplied, false, misfit), false, true, false, T::word, ""},
      {tw("busy", S::applied, true), false, false, true, T::spinner, "Ya está así"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(s(row.tweak.id));
    EXPECT_EQ(selectable(row.tweak), row.selectable);
    EXPECT_EQ(faded(row.tweak), row.faded);
    EXPECT_EQ(markedApplied(row.tweak), row.check);
    EXPECT_EQ(trailing(row.tweak, working), row.trailing);
    EXPECT_EQ(s(stateWord(row.tweak.state)), row.word);
  }
}

// Low impact and no reboot yield no chip at all (nullopt), rather than an empty string.
TEST(TweakRowWords, Chips) {
  EXPECT_EQ(impactChip(TweakImpact::low), std::nullopt);
  EXPECT_EQ(impactChip(TweakImpact::medium), QStringLiteral("Impacto medio"));
  EXPECT_EQ(impactChip(TweakImpact::high), QStringLiteral("Impacto alto"));
  EXPECT_EQ(rebootChip(TweakReboot::none), std::nullopt);
  EXPECT_EQ(rebootChip(TweakReboot::relaunch), QStringLiteral("Reabre Finder o Dock"));
  EXPECT_EQ(rebootChip(TweakReboot::logoff), QStringLiteral("Al cerrar sesión"));
  EXPECT_EQ(rebootChip(TweakReboot::restart), QStringLiteral("Al reiniciar"));
}

// The listing gives network first, but groups come out as performance, network, startup. Tweaks
// keep their listing order inside a group. Only the three categories present form groups.
TEST(SettingsGroups, CategoryOrderListingOrderAndAppliedCounts) {
  using C = TweakCategory;
  using S = TweakState;
  TweakListing listing;
  listing.tweaks = {tw("net1", S::applied, false, std::nullopt, C::network),
                    tw("perf1", S::partial, false, std::nullopt, C::performance),
                    tw("net2", S::notApplied, false, std::nullopt, C::network),
                    tw("perf2", S::applied, false, std::nullopt, C::performance),
                    tw("start", S::notApplicable, false, std::nullopt, C::startup)};
  const auto found = groups(listing);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].category, C::performance);
  EXPECT_EQ(found[1].category, C::network);
  EXPECT_EQ(found[2].category, C::startup);
  EXPECT_EQ(found[1].tweaks[0].id, QStringLiteral("net1"));
  EXPECT_EQ(found[1].tweaks[1].id, QStringLiteral("net2"));
  // Only fully applied tweaks count: perf1 is partial and perf2 applied, so 1 of 2.
  EXPECT_EQ(s(groupCount(found[0])), "1 de 2 aplicados");
  EXPECT_EQ(s(groupCount(found[2])), "0 de 1 aplicados");
  // Both a missing listing and an empty one produce no groups.
  EXPECT_TRUE(groups(std::nullopt).empty());
  EXPECT_TRUE(groups(TweakListing{}).empty());
}

// journalTitle uses the listing's title for a known id. It falls back to the raw id when the id is
// absent or there is no listing.
TEST(BackupWords, JournalTitlesAndAppliedWhen) {
  TweakListing listing;
  listing.tweaks = {tw("known", TweakState::applied, true)};
  EXPECT_EQ(s(journalTitle(QStringLiteral("known"), listing)), "T known");
  EXPECT_EQ(s(journalTitle(QStringLiteral("gone"), listing)), "gone");
  EXPECT_EQ(s(journalTitle(QStringLiteral("known"), std::nullopt)), "known");

  // A fixed "now" keeps the relative words independent of the clock running the test.
  const QDateTime now(QDate(2026, 12, 13), QTime(5, 0), Qt::UTC);
  // Turns "seconds before now" into unsigned epoch seconds, the form appliedWhen takes. 86400
  // seconds is one day, which reads as "ayer".
  const auto at = [&](qint64 secondsAgo) { return static_cast<std::uint64_t>(now.toSecsSinceEpoch() - secondsAgo); };
  EXPECT_EQ(s(appliedWhen(at(86400), now)), "Aplicado ayer");
  EXPECT_EQ(s(appliedWhen(at(3 * 86400), now)), "Aplicado hace 3 días");
  EXPECT_EQ(s(appliedWhen(at(0), now)), "Aplicado ahora");
}

// Only a plain date-time with seconds, with or without a single trailing Z, is read, as UTC.
// Missing seconds, an explicit offset, a day that does not exist, a doubled Z, free text or no
// time at all fall back to the point's id.
TEST(BackupWords, RestorePointLabels) {
  const QTimeZone madrid("Europe/Madrid");
  const auto point = [](const char* id, std::optional<QString> created) {
    // The second field is left empty; only the id and the creation text matter to the label.
    return RestorePoint{QString::fromLatin1(id), QString(), std::move(created)};
  };
  const struct {
    RestorePoint point;
    const char* label;
  } rows[] = {
      // Read as UTC, shown in the zone: 09:15 UTC is 10:15 in Madrid in winter.
      {point("a", QStringLiteral("2026-10-28T09:15:12")), "28 de octubre, 10:15"},
      {point("b", QStringLiteral("2026-10-28T09:15:12Z")), "28 de octubre, 10:15"},
      {point("c", QStringLiteral("2026-07-01T22:30:00")), "2 de julio, 0:30"},
      {point("missing", std::nullopt), "missing"},
      {point("words", QStringLiteral("ayer por la tarde")), "words"},
      {point("no-seconds", QStringLiteral("2026-10-28T09:15")), "no-seconds"},
      {point("offset", QStringLiteral("2026-10-28T09:15:12+02:00")), "offset"},
      {point("no-day", QStringLiteral("2026-02-30T09:15:12")), "no-day"},
      {point("two-z", QStringLiteral("2026-10-28T09:15:12ZZ")), "two-z"},
  };
  // Row "c": 22:30 UTC in summer is 0:30 the next day in Madrid, two hours ahead, which rolls the
  // day forward in the label.
  for (const auto& row : rows) EXPECT_EQ(s(restorePointLabel(row.point, madrid)), row.label) << s(row.point.id);
}

// Of eight points, the last six are shown with the newest (last in the list) first. With only two,
// both show, still reversed.
TEST(BackupWords, LastSixRestorePointsLastFirst) {
  RestorePointList list;
  // No creation time is needed, because only the order and count of ids are checked.
  for (const char* id : {"A", "B", "C", "D", "E", "F", "G", "H"}) list.points.push_back({id, {}, std::nullopt});
  QStringList shown;
  for (const RestorePoint& p : shownRestorePoints(list)) shown << p.id;
  EXPECT_EQ(shown, (QStringList{"H", "G", "F", "E", "D", "C"}));
  list.points.resize(2);
  shown.clear();
  for (const RestorePoint& p : shownRestorePoints(list)) shown << p.id;
  EXPECT_EQ(shown, (QStringList{"B", "A"}));
  // Without a list, nothing is shown.
  EXPECT_TRUE(shownRestorePoints(std::nullopt).empty());
}

// The start time reads hours and minutes whatever the locale's short form
// says about seconds; the tail counts the applications closed.
TEST(GameModeWords, TheSessionLineShowsTheStartWithoutSecondsAndCountsTheClosedApps) {
  GameSession session;
  // The comment's clock time is what the UTC zone below must print, minus the seconds.
  session.startedAt = 1797252607;  // 12:50:07 UTC
  const QTimeZone utc(QByteArrayLiteral("UTC"));
  struct Locale {
    QLocale locale;
    const char* time;
  };
  // Each locale must still print 12:50. This includes locales whose short time form might differ,
  // and the ":07" seconds must not appear.
  for (const Locale& l : {Locale{QLocale::c(), "12:50"}, Locale{QLocale(QStringLiteral("es_ES")), "12:50"},
                          Locale{QLocale(QStringLiteral("en_US")), "12:50"}, Locale{QLocale(QStringLiteral("de_DE")), "12:50"}}) {
    const QString line = gameSessionLine(session, 0, l.locale, utc);
    EXPECT_TRUE(line.startsWith(QStringLiteral("Desde las ") + QString::fromUtf8(l.time))) << line.toStdString();
    EXPECT_FALSE(line.contains(QStringLiteral(":07"))) << line.toStdString();
  }
  // With the C locale the hour is zero-padded and the seconds are dropped rather than rounded:
  // 9:05:59 gives "09:05".
  EXPECT_EQ(shortTime(QTime(9, 5, 59), QLocale::c()), QStringLiteral("09:05"));
  struct Tail {
    std::size_t closed;
    const char* tail;
  };
  // Zero closed apps gives a separate sentence; from one upward the count is spelled out.
  for (const Tail& t : {Tail{0, "macOS le da prioridad al juego"}, Tail{1, "1 app cerradas para dejarle sitio"},
                        Tail{2, "2 apps cerradas para dejarle sitio"}})
    EXPECT_EQ(gameSessionLine(session, t.closed, QLocale::c(), utc),
              QStringLiteral("Desde las 12:50 · ") + QString::fromUtf8(t.tail));
  // The zone moves the hour.
  EXPECT_TRUE(gameSessionLine(session, 0, QLocale::c(), QTimeZone(QByteArrayLiteral("Europe/Madrid")))
                  .startsWith(QStringLiteral("Desde las 13:50")));
}

TEST(DoneWords, HeadlineRestorePointRebootAndFailures) {
  using O = TweakOutcome::Status;
  using R = RestorePointReport::Status;
  // Builds a report whose outcomes get ids "1", "2" and so on. A restore-point report is attached
  // only when a status is given; otherwise there is none, which the rows treat like a failed
  // point.
  const auto report = [](std::vector<std::pair<O, std::optional<QString>>> outcomes, std::optional<R> point,
                         TweakReboot reboot = TweakReboot::none) {
    TweakReport r;
    int n = 0;
    for (auto& [status, error] : outcomes) r.outcomes.push_back({QString::number(++n), status, error, std::nullopt});
    if (point) r.restorePoint = RestorePointReport{QStringLiteral("apfs_snapshot"), *point, std::nullopt};
    r.reboot = reboot;
    return r;
  };
  const QString failedPoint =
      QStringLiteral("No se pudo crear la instantánea. Los cambios se pueden deshacer igualmente.");
  const struct {
    std::optional<TweakReport> report;
    DoneWords words;
  } rows[] = {
      {report({{O::applied, {}}, {O::applied, {}}, {O::applied, {}}, {O::alreadyApplied, {}}}, R::created),
       {"3 ajustes aplicados", "Antes se creó una instantánea local de Time Machine.", std::nullopt, std::nullopt}},
      {report({{O::failed, QStringLiteral("sin permiso de escritura")}, {O::applied, {}}, {O::applied, {}}},
              R::recentExists),
       {"2 ajustes aplicados", "Ya había un punto de restauración reciente.", std::nullopt,
        QStringLiteral("1 ajuste no se aplicó: sin permiso de escritura.")}},
      {report({{O::notApplicable, {}}}, R::disabled, TweakReboot::logoff),
       {"0 ajustes aplicados",
        "La restauración del sistema está apagada. Los cambios se pueden deshacer igualmente.",
        QStringLiteral("Algunos cambios se completan al cerrar sesión."),
        QStringLiteral("1 ajuste no se aplicó: no aplica en este Mac.")}},
      {report({{O::needsAdmin, {}}, {O::undone, {}}}, R::unsupported, TweakReboot::restart),
       {"0 ajustes aplicados",
        "Este sistema no tiene puntos de restauración. Los cambios se pueden deshacer igualmente.",
        QStringLiteral("Algunos cambios se completan al reiniciar."),
        QStringLiteral("2 ajustes no se aplicaron. Míralos en Ajustes.")}},
      {report({{O::applied, {}}}, R::needsAdmin, TweakReboot::relaunch),
       {"1 ajuste aplicado",
        "No se creó la instantánea: macOS pidió permisos de administrador. Los cambios se pueden deshacer "
        "igualmente.",
        QStringLiteral("Finder o el Dock se reabrieron para mostrar los cambios."), std::nullopt}},
      {report({{O::applied, {}}}, R::failed), {"1 ajuste aplicado", failedPoint, std::nullopt, std::nullopt}},
      {report({{O::applied, {}}}, std::nullopt), {"1 ajuste aplicado", failedPoint, std::nullopt, std::nullopt}},
      {std::nullopt, {"0 ajustes aplicados", failedPoint, std::nullopt, std::nullopt}},
  };
  for (const auto& row : rows) {
    const DoneWords words = doneWords(row.report);
    EXPECT_EQ(s(words.headline), s(row.words.headline));
    // The count-up's final headline, built from appliedCount alone, must equal the headline
    // doneWords gives.
    EXPECT_EQ(s(appliedHeadline(appliedCount(row.report))), s(words.headline));  // where a count-up ends
    EXPECT_EQ(s(words.restorePoint), s(row.words.restorePoint));
    EXPECT_EQ(words.rebootNote, row.words.rebootNote);
    EXPECT_EQ(words.failureLine, row.words.failureLine);
  }
}

// Ids are the name plus ".id". An owner app is set only when one is passed, so nullptr leaves it
// absent.
StartupItem item(const char* name, std::optional<bool> toggle, std::optional<bool> enabled,
                 const char* owner = nullptr) {
  StartupItem i;
  i.id = QString::fromUtf8(name) + QStringLiteral(".id");
  i.name = QString::fromUtf8(name);
  i.toggleable = toggle;
  i.enabled = enabled;
  if (owner) i.ownerApp = QString::fromUtf8(owner);
  return i;
}

TEST(LightenWords, LoginItemOrderAndCount) {
  // The bytes are E followed by a combining acute accent; the expected list keeps this decomposed
  // form.
  const QString decomposedEmile = QString::fromUtf8("E\xCC\x81mile");
  const std::vector<StartupItem> items = {
      item("zeta", true, false),      item("Adobe", false, true),  item("alpha", true, std::nullopt),
      item("Alpha", true, true),      item("E\xCC\x81mile", true, true),   item("Zeta", true, true, "Aaa Owner"),
      item("alpha", true, false),     item("Beta", std::nullopt, true),
  };
  // Capitals first, É (written decomposed, compared composed) after every
  // ASCII letter, equal names in their order, items that cannot be switched
  // last.
  QStringList names;
  // Sorting is stable: the two "alpha" items keep their input order (enabled absent, then false),
  // as sorted[2] and sorted[3] confirm. Items whose toggleable is false or absent go last.
  for (const StartupItem& i : sortedStartupItems(items)) names << i.name;
  EXPECT_EQ(names, (QStringList{"Alpha", "Zeta", "alpha", "alpha", "zeta", decomposedEmile, "Adobe", "Beta"}));
  const auto sorted = sortedStartupItems(items);
  EXPECT_FALSE(sorted[2].enabled.has_value());
  EXPECT_EQ(sorted[3].enabled, false);

  // On: Alpha, Zeta, alpha (absent), Émile; never the ones that cannot be switched.
  EXPECT_EQ(startupOnCount(items), 4);
  EXPECT_EQ(s(startupTrailing(items)), "4 se abren ahora");
  // An empty list still gives the sentence, with 0.
  EXPECT_EQ(s(startupTrailing({})), "0 se abren ahora");
}

// The detail prefers the label over the program path, and is empty when neither is set.
TEST(LightenWords, LoginItemDetail) {
  StartupItem i = item("x", true, true);
  EXPECT_EQ(s(startupDetail(i)), "");
  i.program = QStringLiteral("/usr/bin/x");
  EXPECT_EQ(s(startupDetail(i)), "/usr/bin/x");
  i.label = QStringLiteral("org.x.agent");
  EXPECT_EQ(s(startupDetail(i)), "org.x.agent");
}

// The remove labels read in decimal units: 3,120,000,000 bytes is 3,1 GB, and adding 3,480,000,000
// gives 6,600,000,000, shown as 6,6 GB.
TEST(LightenWords, OptionalAppsCountsFooterAndAlert) {
  const auto app = [](const char* id, bool installed, std::optional<std::uint64_t> bytes) {
    PreinstalledApp a;
    a.id = QString::fromLatin1(id);
    a.installed = installed;
    a.bytes = bytes;
    return a;
  };
  const std::vector<PreinstalledApp> apps = {app("g", true, 3'120'000'000), app("i", true, 3'480'000'000),
                                             app("k", false, std::nullopt), app("n", true, std::nullopt)};
  // Only installed apps are counted, 3 of the 4. An empty list gives an empty string, not a zero
  // count.
  EXPECT_EQ(s(installedTrailing(apps)), "3 instaladas");
  EXPECT_EQ(s(installedTrailing({})), "");

  const struct {
    QSet<QString> selection;
    const char* label;
    const char* title;
  } rows[] = {
      {{}, "Elige apps para quitar", "¿Mover 0 apps a la Papelera?"},
      {{"g"}, "Quitar 3,1 GB", "¿Mover 1 app a la Papelera?"},
      {{"g", "i"}, "Quitar 6,6 GB", "¿Mover 2 apps a la Papelera?"},
      // Sizes unknown, and an id no longer listed: nothing added, still counted.
      {{"n", "k"}, "Quitar 0 B", "¿Mover 2 apps a la Papelera?"},
      {{"g", "gone"}, "Quitar 3,1 GB", "¿Mover 2 apps a la Papelera?"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(s(removeLabel(apps, row.selection)), row.label);
    // The title counts the selection itself, so an id no longer listed still adds one app.
    EXPECT_EQ(s(removalTitle(row.selection.size())), row.title);
  }
}

// Positions 0 to 7 enter at steps 1 to 8, and every later position shares step 9.
TEST(AutomationWordsEntrance, RecommendedRowsShareTheNinthAfterEight) {
  const int expected[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9};
  for (int p = 0; p < 12; ++p) EXPECT_EQ(recommendedEntrance(p), expected[p]);
}

}  // namespace
}  // namespace sorvel::kit
