// The tweak service on simulated systems of the three platforms: listing
// with live states, apply with rollback and journal merge, undo with drift,
// partial failures and unreachable settings, reboot levels and relaunches.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>

#include "core/tests/system/tweaks/tweaks_fixture.h"
#include "core/system/tweaks/catalogue.h"

namespace {

namespace tw = sorvel::tweaks;
using sorvel::Platform;
using sorvel::test::EventLog;
using sorvel::test::SimHome;
using nlohmann::json_literals::operator""_json;
using sorvel::test::present;
using OutcomeStatus = tw::TweakOutcome::Status;

const tw::Observed absent = tw::Observed::absent();

// reg_at is where reg_set writes when the hive is left as HKCU: the same key, so reg_set(name)
// targets reg_at(name).
tw::location::Registry reg_at(std::string name) { return {tw::Hive::HKCU, "Software\\Sorvel", std::move(name)}; }
tw::Action reg_set(std::string name, std::uint32_t value, tw::Hive hive = tw::Hive::HKCU) {
  return tw::action::Registry{hive, "Software\\Sorvel", std::move(name), tw::RegValue{tw::reg::Dword{value}}};
}
// dword and pref_bool build the observed value shapes the simulated system stores for a DWORD and
// for a bool preference.
nlohmann::json dword(std::uint32_t v) { return {{"data", v}, {"type", "dword"}}; }
nlohmann::json pref_bool(bool v) { return {{"data", v}, {"type", "bool"}}; }

// The generated tweak has no requirements, so it never misfits. Its two-part title is built from
// the id.
tw::Tweak generated(std::string id, Platform platform, std::vector<tw::Action> actions) {
  tw::Tweak t;
  t.id = std::move(id);
  t.platform = platform;
  t.title = {"Ajuste " + t.id, "Tweak " + t.id};
  t.actions = std::move(actions);
  return t;
}

// Throwing on a missing id makes the test fail with the id named, instead of dereferencing an end
// iterator.
const tw::TweakStatus& row_of(const std::vector<tw::TweakStatus>& rows, std::string_view id) {
  const auto it = std::find_if(rows.begin(), rows.end(), [&](const tw::TweakStatus& r) { return r.tweak.id == id; });
  if (it == rows.end()) throw std::runtime_error("no row " + std::string(id));
  return *it;
}

std::vector<OutcomeStatus> statuses(const tw::TweakReport& r) {
  std::vector<OutcomeStatus> out;
  for (const auto& o : r.outcomes) out.push_back(o.status);
  return out;
}

// location_key gives the string under which SimState stores a location's value and its admin-only
// marks.
std::string key(const tw::Location& l) { return tw::location_key(l); }

// ---- Listing -----------------------------------------------------------------

TEST(TweakService, RoundTripOnEachPlatform) {
  struct Case {
    Platform platform;
    std::string id;
    tw::Location location;
    // An absent before is not seeded, so the journal must record the previous value as absent.
    tw::Observed before;  // seeded (absent: not seeded)
    tw::Observed wanted;
  };
  const Case cases[] = {
      {Platform::macos, "mac.interface.dock_no_recents", tw::location::Defaults{"com.apple.dock", "show-recents"},
       absent, present(pref_bool(false))},
      {Platform::windows, "win.services.fax_off", tw::location::Service{"Fax"}, present({{"start", "manual"}}),
       present({{"start", "disabled"}})},
      {Platform::linux, "linux.privacy.recent_files_off",
       tw::location::Gsettings{"org.gnome.desktop.privacy", "remember-recent-files"}, present("true"),
       present("false")},
  };
  const std::vector<tw::Tweak> catalogue = tw::builtin_tweaks();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    SimHome home(c.platform);
    tw::SimState seed;
    // Only present values are seeded. An absent location simply has no key in the state.
    if (c.before.is_present()) seed.values[key(c.location)] = c.before;
    home.seed(seed);

    // The listing holds exactly the platform's tweaks, in catalogue order.
    auto rows = home.service().status();
    std::vector<std::string> listed, expected;
    for (const auto& r : rows) listed.push_back(r.tweak.id);
    for (const auto& t : catalogue)
      if (t.platform == c.platform) expected.push_back(t.id);
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(row_of(rows, c.id).state, tw::TweakState::not_applied);
    // undoable follows the journal, and nothing is journalled yet.
    EXPECT_FALSE(row_of(rows, c.id).undoable);

    EventLog log;
    // false means no restore point is made. The sink receives one progress event, for the one
    // tweak asked for.
    const tw::TweakReport applied = home.service().apply({c.id}, false, log.sink());
    EXPECT_EQ(statuses(applied), std::vector<OutcomeStatus>{OutcomeStatus::applied});
    EXPECT_FALSE(applied.restore_point);
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0].task, "tweak-apply");
    EXPECT_EQ(log.events[0].total, 1u);
    EXPECT_EQ(home.value(c.location), c.wanted);
    const tw::Journal journal = home.journal();
    ASSERT_NE(journal.entry(c.id), nullptr);
    // The journal records the location together with the live value before the write and the value
    // written.
    EXPECT_EQ(journal.entry(c.id)->changes,
              (std::vector<tw::Change>{{c.location, c.before, c.wanted}}));

    rows = home.service().status();
    EXPECT_EQ(row_of(rows, c.id).state, tw::TweakState::applied);
    EXPECT_TRUE(row_of(rows, c.id).undoable);

    // Undo writes back the recorded previous value, which removes the setting when it was absent.
    // It also drops the journal entry.
    const tw::TweakReport undone = home.service().undo({c.id}, log.sink());
    EXPECT_EQ(statuses(undone), std::vector<OutcomeStatus>{OutcomeStatus::undone});
    EXPECT_EQ(log.events.back().task, "tweak-undo");
    EXPECT_EQ(home.value(c.location), c.before);
    EXPECT_TRUE(home.journal().entries.empty());
    EXPECT_EQ(row_of(home.service().status(), c.id).state, tw::TweakState::not_applied);
  }
}

TEST(TweakService, LiveStatesAndFlags) {
  SimHome home(Platform::windows);
  tw::SimState seed;
  seed.values[key(reg_at("Matched"))] = present(dword(1));
  seed.values[key(tw::location::Defaults{"d", "f"})] = present(R"({"type": "float", "data": 1})"_json);
  home.seed(seed);
  // The journal holds an entry with no changes for t.none, so t.none counts as undoable without
  // any setting to check.
  home.journal_text(R"({"version": 1, "entries": [{"tweak_id": "t.none", "applied_at": 1, "changes": []}]})");

  tw::Tweaks service = home.service();
  const Platform w = Platform::windows;
  auto& list = service.tweaks();
  // A tweak with no actions reads as not_applied.
  list.push_back(generated("t.none", w, {}));
  // One matching setting and one unset setting give partial.
  list.push_back(generated("t.partial", w, {reg_set("Matched", 1), reg_set("Other", 1)}));
  list.push_back(generated("t.applied", w, {reg_set("Matched", 1)}));
  // The first failing read decides, whatever later actions would give.
  list.push_back(generated("t.na_first", w, {tw::action::Service{"Nope", tw::ServiceStart::disabled}, reg_set("M", 1)}));
  // The first action matches, but the defaults domain "../d" cannot be read, and that makes the
  // whole tweak unknown.
  list.push_back(generated("t.unknown", w, {reg_set("Matched", 1), tw::action::Defaults{"../d", "k", std::nullopt}}));
  // A wanted 1.0 against a stored integer 1 does not match.
  list.push_back(generated("t.float", w, {tw::action::Defaults{"d", "f", tw::PrefValue{tw::pref::Float{1.0}}}}));
  // A registry action without a value matches an absent value.
  list.push_back(generated("t.delete", w, {tw::action::Registry{tw::Hive::HKCU, "K", "N", std::nullopt}}));
  // t.hklm and t.task have no expected state. Only their needs_admin flags are checked: an HKLM
  // write and a scheduled task both need administrator rights.
  list.push_back(generated("t.hklm", w, {reg_set("X", 1, tw::Hive::HKLM)}));
  list.push_back(generated("t.task", w, {tw::action::ScheduledTask{"\\T", false}}));

  const auto rows = service.status();
  const std::pair<std::string, tw::TweakState> states[] = {
      {"t.none", tw::TweakState::not_applied},      {"t.partial", tw::TweakState::partial},
      {"t.applied", tw::TweakState::applied},       {"t.na_first", tw::TweakState::not_applicable},
      {"t.unknown", tw::TweakState::unknown},       {"t.float", tw::TweakState::not_applied},
      {"t.delete", tw::TweakState::applied},
  };
  for (const auto& [id, state] : states) EXPECT_EQ(row_of(rows, id).state, state) << id;
  EXPECT_TRUE(row_of(rows, "t.none").undoable);  // journalled, whatever its state
  EXPECT_FALSE(row_of(rows, "t.partial").undoable);
  EXPECT_FALSE(row_of(rows, "t.partial").needs_admin);
  EXPECT_TRUE(row_of(rows, "t.hklm").needs_admin);
  EXPECT_TRUE(row_of(rows, "t.task").needs_admin);
  // t.na_first needs administrator rights through its service action, even though the service does
  // not exist.
  EXPECT_TRUE(row_of(rows, "t.na_first").needs_admin);
}

TEST(TweakService, MisfitsComeFromTheMachineFile) {
  SimHome home(Platform::windows);
  // The machine file describes Windows build 22631 on a laptop with an SSD, an Intel GPU and a
  // battery. status reads it to decide each catalogue tweak's misfit.
  home.machine({{"platform", "windows"}, {"os_name", "Windows 11"}, {"build", 22631}, {"chassis", "laptop"},
                {"has_battery", true}, {"cpu_vendor", "intel"}, {"cpu_name", "i7"}, {"cores", 8}, {"threads", 16},
                {"gpus", {{{"vendor", "intel"}, {"name", "Iris"}}}}, {"memory_bytes", 1}, {"boot_disk", "ssd"}});
  const auto rows = home.service().status();
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"win.privacy.recall_off", "Necesita Windows 11"},
      {"win.performance.background_apps_off_w10", "Solo para Windows 10"},
      {"win.gaming.power_throttling_off", "Solo para equipos de sobremesa"},
      // Desktop and HDD wanted, laptop with SSD: the first failing check.
      {"win.power.disk_always_on", "Solo para equipos de sobremesa"},
      {"win.interface.taskbar_end_task", std::nullopt},
      {"win.gaming.game_mode", std::nullopt},
  };
  // A tweak with no failing requirement gets no misfit reason.
  for (const auto& [id, why] : cases) EXPECT_EQ(row_of(rows, id).misfit, why) << id;

  // Applying a misfit says why and changes nothing.
  const auto report = home.service().apply({"win.privacy.recall_off"}, false, sorvel::discard_event);
  ASSERT_EQ(report.outcomes.size(), 1u);
  EXPECT_EQ(report.outcomes[0].status, OutcomeStatus::not_applicable);
  EXPECT_EQ(report.outcomes[0].error, "Necesita Windows 11");
  // No value was written, so the simulated state is still empty.
  EXPECT_TRUE(home.state().values.empty());
}

TEST(TweakMisfit, FirstFailingCheckGivesTheReason) {
  using sorvel::machine::Chassis;
  using sorvel::machine::DiskKind;
  using sorvel::machine::Vendor;
  sorvel::machine::Machine m;
  // with starts from a default Machine, where build, chassis, GPUs and disk are unknown, and
  // changes only what the lambda sets. needs does the same for Requires.
  const auto with = [](auto change) {
    sorvel::machine::Machine x;
    change(x);
    return x;
  };
  const auto build = [&](std::uint32_t b) { return with([b](auto& x) { x.build = b; }); };
  const auto needs = [](auto change) {
    tw::Requires r;
    change(r);
    return r;
  };
  struct Case {
    tw::Requires requires_;
    sorvel::machine::Machine machine;
    std::optional<std::string> why;
  };
  // The message depends on the bound that fails: 26100 needed against 22631 gives the Windows 11
  // text, while 19041 against 18363 gives the generic newer-version text. The same holds for the
  // max bounds. An unknown machine fact never causes a misfit. A GPU requirement fails only when
  // no listed adapter has the wanted vendor.
  const Case cases[] = {
      {needs([](auto& r) { r.min_build = 26100; }), build(22631), "Necesita Windows 11"},
      {needs([](auto& r) { r.min_build = 19041; }), build(18363), "Necesita una versión más nueva de Windows"},
      {needs([](auto& r) { r.max_build = 21999; }), build(22631), "Solo para Windows 10"},
      {needs([](auto& r) { r.max_build = 22631; }), build(26100), "No aplica a esta versión de Windows"},
      {needs([](auto& r) { r.min_build = 26100; r.max_build = 21999; }), m, std::nullopt},  // unknown build
      {needs([](auto& r) { r.chassis = Chassis::laptop; }), with([](auto& x) { x.chassis = Chassis::desktop; }), "Solo para portátiles"},
      {needs([](auto& r) { r.chassis = Chassis::laptop; }), m, std::nullopt},  // unknown chassis
      {needs([](auto& r) { r.gpu = Vendor::nvidia; }),
       with([](auto& x) { x.gpus = {{Vendor::intel, "a"}, {Vendor::amd, "b"}}; }),
       "No aplica a la tarjeta gráfica de este equipo"},
      {needs([](auto& r) { r.gpu = Vendor::amd; }), with([](auto& x) { x.gpus = {{Vendor::intel, "a"}, {Vendor::amd, "b"}}; }), std::nullopt},
      {needs([](auto& r) { r.gpu = Vendor::nvidia; }), m, std::nullopt},  // no adapters listed
      {needs([](auto& r) { r.disk = DiskKind::hdd; }), with([](auto& x) { x.boot_disk = DiskKind::ssd; }), "Solo para discos duros mecánicos"},
      {needs([](auto& r) { r.disk = DiskKind::ssd; }), with([](auto& x) { x.boot_disk = DiskKind::hdd; }), "Solo para discos SSD"},
      {needs([](auto& r) { r.disk = DiskKind::ssd; }), m, std::nullopt},
      {needs([](auto& r) { r.chassis = Chassis::desktop; r.disk = DiskKind::hdd; }),
       with([](auto& x) {
         x.chassis = Chassis::laptop;
         x.boot_disk = DiskKind::ssd;
       }),
       "Solo para equipos de sobremesa"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(tw::misfit(cases[i].requires_, cases[i].machine), cases[i].why) << "case " << i;
}

// ---- Apply -------------------------------------------------------------------

TEST(TweakService, AFailedWriteRollsBackTheTweak) {
  SimHome home(Platform::windows);
  tw::SimState seed;
  const tw::location::Service service_at{"Svc"};
  seed.values[key(service_at)] = present({{"start", "automatic"}});
  // The service location can be written only by administrators, so the second action fails with
  // needs_admin.
  seed.admin_only.push_back(key(service_at));
  home.seed(seed);

  tw::Tweaks service = home.service();
  service.tweaks().push_back(generated(
      "t.three", Platform::windows,
      {reg_set("First", 1), tw::action::Service{"Svc", tw::ServiceStart::disabled}, reg_set("Third", 1)}));
  const auto report = service.apply({"t.three"}, false, sorvel::discard_event);
  EXPECT_EQ(statuses(report), std::vector<OutcomeStatus>{OutcomeStatus::needs_admin});
  // A needs_admin outcome carries no error message.
  EXPECT_FALSE(report.outcomes[0].error);
  EXPECT_EQ(home.value(reg_at("First")), absent);  // written, then put back
  // The simulator gives nullopt for a location that was never written and absent for one written
  // and then removed. So First was rolled back, and Third was never attempted.
  EXPECT_EQ(home.value(reg_at("Third")), std::nullopt);  // never written
  EXPECT_EQ(home.journal().entry("t.three"), nullptr);
  EXPECT_EQ(report.reboot, tw::Reboot::none);
}

TEST(TweakService, AlreadyAppliedUnknownIdsAndARestorePointFirst) {
  SimHome home(Platform::macos);
  tw::SimState seed;
  seed.values[key(tw::location::Defaults{"NSGlobalDomain", "AppleShowAllExtensions"})] = present(pref_bool(true));
  home.seed(seed);

  EventLog log;
  // An id from another platform and an unknown id both give unknown_tweak. true asks for a restore
  // point before any change is made.
  const auto report = home.service().apply(
      {"mac.interface.show_extensions", "win.gaming.game_mode", "nope"}, true, log.sink());
  EXPECT_EQ(statuses(report),
            (std::vector<OutcomeStatus>{OutcomeStatus::already_applied, OutcomeStatus::unknown_tweak, OutcomeStatus::unknown_tweak}));
  EXPECT_EQ(report.restore_point,
            (tw::RestorePointReport{tw::RestoreKind::simulated, tw::RestorePointReport::Status::created, {}}));
  // The progress details name only the tweak found in the catalogue, by its title.
  EXPECT_EQ(log.details(), std::vector<std::string>{"Ver las extensiones de archivo"});
  EXPECT_EQ(report.reboot, tw::Reboot::none);
  const tw::SimState after = home.state();
  // A tweak that was already applied relaunches nothing.
  EXPECT_TRUE(after.relaunched.empty());
  ASSERT_EQ(after.restore_points.size(), 1u);
  EXPECT_EQ(after.restore_points[0].description, "Sorvel: antes de aplicar ajustes");
  // The journal is saved even when nothing changed.
  EXPECT_TRUE(std::filesystem::exists(home.data() / "tweaks-journal.json"));
  EXPECT_TRUE(home.journal().entries.empty());
}

// Reapplying reads each setting again and writes only those that differ from the wanted value.
TEST(TweakService, ReapplyingWritesOnlyWhatDiffersAndKeepsTheFirstPreviousValues) {
  SimHome home(Platform::macos);
  const tw::location::Defaults a{"NSGlobalDomain", "NSNavPanelExpandedStateForSaveMode"};
  const tw::location::Defaults b{"NSGlobalDomain", "NSNavPanelExpandedStateForSaveMode2"};
  tw::SimState seed;
  seed.values[key(a)] = present(pref_bool(false));
  home.seed(seed);
  const std::string id = "mac.interface.expanded_save";
  ASSERT_EQ(home.service().apply({id}, false, sorvel::discard_event).outcomes[0].status, OutcomeStatus::applied);
  ASSERT_EQ(home.service().apply({"mac.interface.save_to_disk"}, false, sorvel::discard_event).outcomes[0].status,
            OutcomeStatus::applied);

  // By hand: a goes to a third value; b becomes writable by administrators only,
  // so that writing it again would fail.
  tw::SimState changed = home.state();
  changed.values[key(a)] = present(R"({"type": "int", "data": 5})"_json);
  // If b were written again the write would fail. The apply still succeeds because b already holds
  // its wanted value and is skipped.
  changed.admin_only.push_back(key(b));
  home.seed(changed);
  const auto report = home.service().apply({id}, false, sorvel::discard_event);
  EXPECT_EQ(statuses(report), std::vector<OutcomeStatus>{OutcomeStatus::applied});
  EXPECT_EQ(home.value(a), present(pref_bool(true)));

  const tw::Journal journal = home.journal();
  ASSERT_EQ(journal.entries.size(), 2u);
  EXPECT_EQ(journal.entries.back().tweak_id, id);  // moved to the end
  // a keeps its first previous value (false), not the hand-set 5 it held before the reapply.
  EXPECT_EQ(journal.entries.back().changes,
            (std::vector<tw::Change>{{a, present(pref_bool(false)), present(pref_bool(true))},
                                     {b, absent, present(pref_bool(true))}}));
}

TEST(TweakService, RebootLevelAndRelaunchOrder) {
  {
    SimHome home(Platform::windows);
    // A restart tweak already in place does not count.
    ASSERT_EQ(home.service().apply({"win.power.fast_startup_off"}, false, sorvel::discard_event).reboot,
              tw::Reboot::restart);
    const auto report = home.service().apply(
        {"win.gaming.mouse_acceleration_off", "win.power.fast_startup_off"}, false, sorvel::discard_event);
    EXPECT_EQ(statuses(report), (std::vector<OutcomeStatus>{OutcomeStatus::applied, OutcomeStatus::already_applied}));
    // Only the tweak actually applied in this run counts, so the level is logoff from mouse
    // acceleration. The restart tweak was already in place.
    EXPECT_EQ(report.reboot, tw::Reboot::logoff);
    // Undoing both journalled tweaks asks for a restart.
    EXPECT_EQ(home.service().undo({}, sorvel::discard_event).reboot, tw::Reboot::restart);
  }
  {
    SimHome home(Platform::macos);
    const auto report = home.service().apply(
        {"mac.interface.show_extensions", "mac.interface.path_bar", "mac.interface.dock_no_recents"}, false,
        sorvel::discard_event);
    EXPECT_EQ(report.reboot, tw::Reboot::relaunch);
    using tw::RelaunchApp;
    // Each app is relaunched once per run, even with two tweaks in the request. Dock comes before
    // Finder although the Dock tweak was requested last.
    EXPECT_EQ(home.state().relaunched, (std::vector<RelaunchApp>{RelaunchApp::Dock, RelaunchApp::Finder}));
    home.service().undo({"mac.interface.path_bar"}, sorvel::discard_event);
    // The undo of path_bar relaunches Finder once more.
    EXPECT_EQ(home.state().relaunched,
              (std::vector<RelaunchApp>{RelaunchApp::Dock, RelaunchApp::Finder, RelaunchApp::Finder}));
  }
}

// A change the journal cannot record could never be undone, so it is not made.
TEST(TweakService, AChangeThatCannotBeJournalledIsNotMade) {
  SimHome home(Platform::windows);
  home.journal_text("");  // makes the data folder
  std::filesystem::remove_all(home.data());
  // A regular file where the data folder should be makes every journal save fail.
  std::ofstream(home.data()) << "a file where the data folder should be";
  tw::Tweaks service = home.service();
  const tw::Tweak& game_mode = *std::find_if(service.tweaks().begin(), service.tweaks().end(),
                                             [](const tw::Tweak& t) { return t.id == "win.gaming.game_mode"; });
  const tw::TweakState before = service.state_of(game_mode);
  const auto report = service.apply({"win.gaming.game_mode", "win.performance.background_apps_off_w10"}, false,
                                    sorvel::discard_event);
  // game_mode fails because its journal entry cannot be saved before the writes. The second tweak
  // is rejected by its Windows 10 requirement before any journalling.
  EXPECT_EQ(statuses(report), (std::vector<OutcomeStatus>{OutcomeStatus::failed, OutcomeStatus::not_applicable}));
  ASSERT_TRUE(report.outcomes[0].error);
  EXPECT_TRUE(report.outcomes[0].error->starts_with("No se pudo guardar el diario de cambios: "));
  EXPECT_GT(report.outcomes[0].error->size(), std::string("No se pudo guardar el diario de cambios: ").size());
  EXPECT_EQ(report.outcomes[1].error, "Solo para Windows 10");
  // The live state is unchanged: nothing was written for game_mode.
  EXPECT_EQ(service.state_of(game_mode), before);
  EXPECT_EQ(report.reboot, tw::Reboot::none);
}

// The simulated system of a run that ends (as a kill would end it) just
// before or just after its Nth write: nothing after that point runs.
struct RunEnded {};
// EndsAtWrite forwards everything to a SimSystem but throws RunEnded on the nth write, before or
// after the write reaches the simulation. With n = -1 it never throws and only counts writes.
class EndsAtWrite final : public tw::SystemAccess {
 public:
  EndsAtWrite(tw::SimSystem sim, int n, bool after) : sim_(std::move(sim)), n_(n), after_(after) {}
  tw::ReadResult read(const tw::Location& l) const override { return sim_.read(l); }
  tw::WriteResult write(const tw::Location& l, const tw::Observed& v) override {
    // writes_ counts every write attempt, including the one that throws.
    const bool last = ++writes_ == n_;
    if (last && !after_) throw RunEnded{};
    auto r = sim_.write(l, v);
    if (last) throw RunEnded{};
    return r;
  }
  void relaunch(tw::RelaunchApp app) override { sim_.relaunch(app); }
  tw::RestorePointReport create_restore_point(std::string_view d) override { return sim_.create_restore_point(d); }
  tw::RestorePointList restore_points() const override { return sim_.restore_points(); }
  tw::RestorePointReport enable_restore_points() const override { return sim_.enable_restore_points(); }
  int writes() const { return writes_; }

 private:
  tw::SimSystem sim_;
  int n_;
  bool after_;
  int writes_ = 0;
};

// An apply of several tweaks that ends part way leaves every change it made
// in the journal (at most the tweak in flight recorded ahead of its writes),
// so that undoing everything puts every setting back.
TEST(TweakService, AnApplyEndedPartWayCanBeUndoneCompletely) {
  // ids and every action's target location are gathered in catalogue order.
  std::vector<std::string> ids;
  std::vector<tw::Location> locations;
  // Three tweaks, the last with two settings.
  const std::vector<std::string> wanted = {"mac.interface.show_extensions", "mac.interface.path_bar",
                                           "mac.privacy.no_ds_store"};
  for (const tw::Tweak& t : tw::builtin_tweaks()) {
    if (t.platform != Platform::macos || std::find(wanted.begin(), wanted.end(), t.id) == wanted.end()) continue;
    ids.push_back(t.id);
    for (const tw::Action& a : t.actions) locations.push_back(tw::target(a).location);
  }
  // journalled tells whether any change in any entry names the location.
  const auto journalled = [](const tw::Journal& j, const tw::Location& l) {
    for (const auto& e : j.entries)
      for (const auto& c : e.changes)
        if (c.location == l) return true;
    return false;
  };
  int total_writes = 0;
  {
    SimHome home(Platform::macos);
    // The first run, with n = -1, only counts writes. Every setting starts unset, so each of the
    // four settings needs one write.
    auto counting = std::make_unique<EndsAtWrite>(tw::SimSystem::open(home.data() / "sim-system.json"), -1, false);
    EndsAtWrite& system = *counting;
    tw::Tweaks service(home.env(), tw::builtin_tweaks(), home.data() / "tweaks-journal.json", std::move(counting));
    service.apply(ids, false, sorvel::discard_event);
    total_writes = system.writes();
  }
  ASSERT_EQ(total_writes, 4);
  // The run is ended before and after each of the four writes in turn, on a fresh home each time.
  for (int n = 1; n <= total_writes; ++n) {
    for (const bool after : {false, true}) {
      SCOPED_TRACE("ended " + std::string(after ? "after" : "before") + " write " + std::to_string(n));
      SimHome home(Platform::macos);
      std::vector<tw::ReadResult> initial;
      // The starting values are read through the home's own service, before the run that will end.
      for (const auto& l : locations) initial.push_back(home.service().system().read(l));
      tw::Tweaks service(home.env(), tw::builtin_tweaks(), home.data() / "tweaks-journal.json",
                         std::make_unique<EndsAtWrite>(tw::SimSystem::open(home.data() / "sim-system.json"), n, after));
      EXPECT_THROW(service.apply(ids, false, sorvel::discard_event), RunEnded);

      // No setting differs from its value before the run without a journal entry.
      const tw::Journal journal = home.journal();
      for (std::size_t k = 0; k < locations.size(); ++k) {
        // A setting that changed must be named in the journal, so that undo can reach it.
        if (!(home.service().system().read(locations[k]) == initial[k])) {
          EXPECT_TRUE(journalled(journal, locations[k])) << tw::location_key(locations[k]);
        }
      }
      const auto undone = home.service().undo({}, sorvel::discard_event);
      // Each undo succeeds, including the entry of the tweak in flight, which may have been
      // recorded before all of its writes happened.
      for (const auto& o : undone.outcomes) EXPECT_EQ(o.status, OutcomeStatus::undone) << o.id;
      for (std::size_t k = 0; k < locations.size(); ++k) {
        EXPECT_TRUE(home.service().system().read(locations[k]) == initial[k]) << tw::location_key(locations[k]);
      }
      EXPECT_TRUE(home.journal().entries.empty());
    }
  }
}

// ---- Undo --------------------------------------------------------------------

TEST(TweakService, UndoDetectsDriftAndKeepsOnlyFailedChanges) {
  SimHome home(Platform::macos);
  const std::string id = "mac.interface.expanded_save";
  const tw::location::Defaults a{"NSGlobalDomain", "NSNavPanelExpandedStateForSaveMode"};
  const tw::location::Defaults b{"NSGlobalDomain", "NSNavPanelExpandedStateForSaveMode2"};
  home.service().apply({id, "mac.interface.save_to_disk"}, false, sorvel::discard_event);
  const std::uint64_t applied_at = home.journal().entry(id)->applied_at;

  // Someone sets a to a third value; b may no longer be written.
  tw::SimState changed = home.state();
  // a now holds a third value, so undo reports drift but still writes a back to its recorded
  // previous value.
  changed.values[key(a)] = present(R"({"type": "string", "data": "x"})"_json);
  changed.admin_only.push_back(key(b));
  home.seed(changed);
  auto report = home.service().undo({id}, sorvel::discard_event);
  ASSERT_EQ(report.outcomes.size(), 1u);
  EXPECT_EQ(report.outcomes[0].status, OutcomeStatus::needs_admin);
  EXPECT_TRUE(report.outcomes[0].drifted);
  EXPECT_EQ(home.value(a), absent);
  EXPECT_EQ(report.reboot, tw::Reboot::none);
  tw::Journal journal = home.journal();
  ASSERT_EQ(journal.entries.size(), 2u);
  EXPECT_EQ(journal.entries.back().tweak_id, id);
  // The entry keeps its applied_at and only b's change, the one that failed. It is re-recorded at
  // the end of the journal.
  EXPECT_EQ(journal.entries.back().applied_at, applied_at);
  EXPECT_EQ(journal.entries.back().changes, (std::vector<tw::Change>{{b, absent, present(pref_bool(true))}}));

  // Once b may be written again the rest is undone, without drift.
  changed = home.state();
  changed.admin_only.clear();
  home.seed(changed);
  // b still holds its applied value, so this undo finds no drift and drops the entry.
  // save_to_disk's entry remains.
  report = home.service().undo({id}, sorvel::discard_event);
  EXPECT_EQ(statuses(report), std::vector<OutcomeStatus>{OutcomeStatus::undone});
  EXPECT_FALSE(report.outcomes[0].drifted);
  EXPECT_EQ(home.journal().entries.size(), 1u);
}

TEST(TweakService, UndoAllGoesNewestFirst) {
  SimHome home(Platform::linux);
  tw::SimState seed;
  for (const char* k : {"remember-recent-files", "send-software-usage-stats"})
    seed.values[key(tw::location::Gsettings{"org.gnome.desktop.privacy", k})] = present("true");
  home.seed(seed);
  home.service().apply({"linux.privacy.usage_stats_off", "linux.privacy.recent_files_off"}, false,
                       sorvel::discard_event);

  EventLog log;
  // An id with no journal entry gives not_in_journal, and the id itself appears as the progress
  // detail.
  const auto report = home.service().undo({"not.journalled"}, log.sink());
  EXPECT_EQ(statuses(report), std::vector<OutcomeStatus>{OutcomeStatus::not_in_journal});
  EXPECT_EQ(log.details(), std::vector<std::string>{"not.journalled"});

  log.events.clear();
  const auto all = home.service().undo({}, log.sink());
  ASSERT_EQ(all.outcomes.size(), 2u);
  // An empty list undoes every entry, newest first: recent_files_off was applied last, so it is
  // undone first.
  EXPECT_EQ(all.outcomes[0].id, "linux.privacy.recent_files_off");
  EXPECT_EQ(all.outcomes[1].id, "linux.privacy.usage_stats_off");
  EXPECT_EQ(statuses(all), (std::vector<OutcomeStatus>{OutcomeStatus::undone, OutcomeStatus::undone}));
  ASSERT_EQ(log.events.size(), 2u);
  // The second of the two progress events reports one of two done.
  EXPECT_EQ(log.events[1].done, 1u);
  EXPECT_EQ(log.events[1].total, 2u);

  // An empty journal: nothing to do, and the journal is still saved.
  std::filesystem::remove(home.data() / "tweaks-journal.json");
  // Without a journal file there is nothing to undo, but the journal is still written, with
  // version 1.
  const auto none = home.service().undo({}, log.sink());
  EXPECT_TRUE(none.outcomes.empty());
  EXPECT_EQ(none.reboot, tw::Reboot::none);
  EXPECT_EQ(home.journal().version, 1u);
}

TEST(TweakService, AnUndoThatCannotReachItsSettingKeepsTheEntry) {
  SimHome home(Platform::linux);
  const tw::location::Gsettings at{"org.gnome.desktop.interface", "enable-animations"};
  tw::SimState seed;
  seed.values[key(at)] = present("true");
  home.seed(seed);
  const std::string id = "linux.performance.animations_off";
  home.service().apply({id}, false, sorvel::discard_event);
  const tw::Journal before = home.journal();

  // The setting disappears (GNOME settings gone): nothing can be put back.
  home.seed({});
  const auto report = home.service().undo({id}, sorvel::discard_event);
  EXPECT_EQ(statuses(report), std::vector<OutcomeStatus>{OutcomeStatus::not_applicable});
  // The entry is kept exactly as it was, so a later undo can try again.
  EXPECT_EQ(home.journal(), before);

  // When it is back, the undo goes through.
  seed.values[key(at)] = present("false");
  // The setting is back, holding the applied value false, so undo restores true.
  home.seed(seed);
  EXPECT_EQ(statuses(home.service().undo({id}, sorvel::discard_event)), std::vector<OutcomeStatus>{OutcomeStatus::undone});
  EXPECT_EQ(home.value(at), present("true"));
}

TEST(TweakService, FileNamesFromAHandEditedJournalMustBeBareNames) {
  SimHome home(Platform::linux);
  // The autostart file name in this journal contains path parts.
  home.journal_text(R"({"version": 1, "entries": [
    {"tweak_id": "startup:x", "applied_at": 7, "changes": [
      {"location": {"kind": "autostart", "file": "../../escape.desktop"},
       "previous": {"state": "present", "value": {"enabled": true}},
       "applied": {"state": "present", "value": {"enabled": false}}}]}]})");
  const tw::Journal before = home.journal();
  const auto report = home.service().undo({}, sorvel::discard_event);
  ASSERT_EQ(report.outcomes.size(), 1u);
  EXPECT_EQ(report.outcomes[0].status, OutcomeStatus::failed);
  // undo refuses the name with a message naming it. It changes neither the journal nor any
  // setting.
  EXPECT_EQ(report.outcomes[0].error, "nombre de archivo no válido: ../../escape.desktop");
  EXPECT_EQ(home.journal(), before);
  EXPECT_TRUE(home.state().values.empty());
}

}  // namespace
