// The tweak model's readers and writers, and the built-in catalogue.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>

#include "core/system/tweaks/catalogue.h"

namespace {

namespace json = sorvel::json;
namespace tw = sorvel::tweaks;
using nlohmann::json_literals::operator""_json;
using sorvel::Platform;

// Runs the given reader on parsed text and returns the ReadError message, or the marker "(no
// error)" when the reader accepts the input. A case that expects an error then fails its substring
// search instead of stopping the test. Only json::ReadError is caught, so any other exception
// propagates and fails the test.
std::string read_error(auto read, std::string_view text) {
  try {
    read(json::parse(text));
  } catch (const json::ReadError& e) {
    return e.what();
  }
  return "(no error)";
}

// Shorthands that parse the text and hand it to the strict readers. Any read failure throws out of
// the calling test.
tw::Action action(std::string_view text) { return tw::read_action(json::parse(text)); }
tw::Tweak tweak(std::string_view text) { return tw::read_tweak(json::parse(text)); }

// A written record read back by the strict reader.
template <class T>
T reread(const T& record, T (*read)(const json::Value&)) {
  // Writes the record with to_json, dumps it to text and parses that text again. The round trip
  // therefore goes through the textual form a file would hold, not through the in-memory JSON
  // value.
  return read(json::parse(tw::to_json(record).dump()));
}

// ---- The built-in catalogue ---------------------------------------------

class BuiltinCatalogue : public ::testing::Test {
 protected:
  // The catalogue is built once on the heap for the whole suite and deleted after its last test.
  // Every BuiltinCatalogue test reads the same vector, and only through the const accessor.
  static void SetUpTestSuite() { tweaks_ = new std::vector<tw::Tweak>(tw::builtin_tweaks()); }
  static void TearDownTestSuite() { delete tweaks_; }
  static const std::vector<tw::Tweak>& tweaks() { return *tweaks_; }

 private:
  static std::vector<tw::Tweak>* tweaks_;
};
// Null until SetUpTestSuite runs. tweaks() dereferences it unchecked, so it is usable only inside
// this suite's tests.
std::vector<tw::Tweak>* BuiltinCatalogue::tweaks_ = nullptr;

// Pins the catalogue's size and its first and last ids. Adding, removing or reordering entries
// means updating these numbers. The per-platform counts below sum to the total: 53 + 16 + 8 = 77.
TEST_F(BuiltinCatalogue, HoldsTheSeventySevenTweaksInPlatformOrder) {
  ASSERT_EQ(tweaks().size(), 77u);
  EXPECT_EQ(tweaks().front().id, "win.gaming.game_mode");
  EXPECT_EQ(tweaks().back().id, "linux.power.idle_dim_off");

  // Windows first, then macOS, then Linux, each block whole.
  std::vector<Platform> order;
  std::map<Platform, int> per_platform;
  for (const auto& t : tweaks()) {
    // A platform is appended only when it differs from the previous tweak's platform, so a
    // platform split into two runs shows up twice. For example, windows, windows, macos, windows
    // gives {windows, macos, windows}, which fails the comparison below.
    if (order.empty() || order.back() != t.platform) order.push_back(t.platform);
    ++per_platform[t.platform];
  }
  EXPECT_EQ(order, (std::vector<Platform>{Platform::windows, Platform::macos, Platform::linux}));
  EXPECT_EQ(per_platform[Platform::windows], 53);
  EXPECT_EQ(per_platform[Platform::macos], 16);
  EXPECT_EQ(per_platform[Platform::linux], 8);
}

// SCOPED_TRACE labels every failure inside the loop with the tweak's id.
TEST_F(BuiltinCatalogue, EveryTweakIsWellFormed) {
  std::set<std::string> ids;
  const std::map<Platform, std::string> prefix = {
      {Platform::windows, "win"}, {Platform::macos, "mac"}, {Platform::linux, "linux"}};
  for (const auto& t : tweaks()) {
    SCOPED_TRACE(t.id);
    // The second member of insert's result is false when the id was already seen.
    EXPECT_TRUE(ids.insert(t.id).second) << "repeated id";
    // Three dot-separated lower-case words: platform, area, name.
    const auto first = t.id.find('.');
    // If the id has no dot, first is npos and first + 1 wraps to 0, so second is npos too. The
    // ASSERT then returns from the whole test body, and later tweaks go unchecked.
    const auto second = t.id.find('.', first + 1);
    ASSERT_NE(second, std::string::npos);
    // No third dot after the second, so the id has exactly three words.
    EXPECT_EQ(t.id.find('.', second + 1), std::string::npos);
    // at() throws for a platform missing from the map, and only three platforms are listed.
    EXPECT_EQ(t.id.substr(0, first), prefix.at(t.platform));
    // For "win.power.disk_always_on", first is 3 and second is 9, so the area is substr(4, 5),
    // which is "power".
    const std::string area = t.id.substr(first + 1, second - first - 1);
    // One entry is exempt: its middle word is not compared with its category's name.
    if (t.id != "linux.storage.auto_empty_trash") {
      EXPECT_EQ(area, tw::name(t.category));
    }
    // Only dots, underscores, lower-case ASCII letters and digits are allowed. An upper-case
    // letter or a hyphen fails.
    for (const char c : t.id) EXPECT_TRUE(c == '.' || c == '_' || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));

    // Both languages written, and written apart.
    EXPECT_FALSE(t.title.es.empty());
    EXPECT_FALSE(t.title.en.empty());
    EXPECT_FALSE(t.description.es.empty());
    EXPECT_FALSE(t.description.en.empty());
    // Only the descriptions must differ between the languages. Titles may coincide.
    EXPECT_NE(t.description.es, t.description.en);

    // Only the platform's own kinds of setting, and every value given.
    ASSERT_FALSE(t.actions.empty());
    for (const auto& a : t.actions) {
      // Each action's kind must belong to the tweak's own platform, as platform_of maps it.
      EXPECT_EQ(tw::platform_of(tw::kind_of(a)), t.platform);
      // Registry and Defaults actions may carry no value, which the readers treat as a removal.
      // Every catalogue entry must set one.
      if (const auto* r = std::get_if<tw::action::Registry>(&a)) {
        EXPECT_TRUE(r->value.has_value());
      }
      if (const auto* d = std::get_if<tw::action::Defaults>(&a)) {
        EXPECT_TRUE(d->value.has_value());
      }
    }
    // Relaunching is a macOS matter, and a relaunch always names what.
    EXPECT_EQ(t.reboot == tw::Reboot::relaunch, !t.relaunch.empty());
    if (!t.relaunch.empty()) {
      EXPECT_EQ(t.platform, Platform::macos);
    }
  }
}

// Whole-catalogue tallies are compared against exact maps. Changing any entry's kind, flag,
// reboot, impact or hive shifts a count here.
TEST_F(BuiltinCatalogue, CountsOfChangesAndFlags) {
  std::map<tw::Kind, int> kinds;
  std::map<std::string, int> facts;
  for (const auto& t : tweaks()) {
    if (t.recommended) ++facts["recommended"];
    // "limited" counts tweaks whose requires_ differs from a default-constructed Requires, meaning
    // at least one condition is set.
    if (t.requires_ != tw::Requires{}) ++facts["limited"];
    if (t.actions.size() > 1) ++facts["several actions"];
    // Keys are built from name(). Because whole maps are compared, a value with a new name appears
    // as an extra key and fails.
    ++facts[std::string("reboot ") + std::string(tw::name(t.reboot))];
    ++facts[std::string("impact ") + std::string(tw::name(t.impact))];
    for (const auto& a : t.actions) {
      ++kinds[tw::kind_of(a)];
      // Hives are counted per registry action, not per tweak. HKCU 46 plus HKLM 18 gives 64,
      // matching the registry kind count.
      if (const auto* r = std::get_if<tw::action::Registry>(&a)) ++facts[std::string(tw::name(r->hive))];
      if (const auto* s = std::get_if<tw::action::Service>(&a)) {
        // Every service action in the catalogue sets disabled, and every scheduled task is turned
        // off.
        EXPECT_EQ(s->start, tw::ServiceStart::disabled);
      }
      if (const auto* s = std::get_if<tw::action::ScheduledTask>(&a)) {
        EXPECT_FALSE(s->enabled);
      }
    }
  }
  // That is 76 Windows-kind actions, 18 defaults and 9 gsettings, so 103 actions across 77 tweaks.
  // No launchd or autostart action occurs.
  EXPECT_EQ(kinds, (std::map<tw::Kind, int>{{tw::Kind::registry, 64},
                                            {tw::Kind::service, 6},
                                            {tw::Kind::scheduled_task, 3},
                                            {tw::Kind::power_setting, 3},
                                            {tw::Kind::defaults, 18},
                                            {tw::Kind::gsettings, 9}}));
  // The reboot counts sum to 77 (51 + 9 + 6 + 11), and low plus medium impact also gives 77, so no
  // entry has high impact. The 9 relaunch entries are all macOS, as the earlier test requires.
  EXPECT_EQ(facts, (std::map<std::string, int>{{"recommended", 33},
                                               {"limited", 10},
                                               {"several actions", 16},
                                               {"reboot none", 51},
                                               {"reboot relaunch", 9},
                                               {"reboot logoff", 6},
                                               {"reboot restart", 11},
                                               {"impact low", 68},
                                               {"impact medium", 9},
                                               {"HKCU", 46},
                                               {"HKLM", 18}}));
}

// Each action alone, and then the whole tweak, must equal itself after writing and strict reading.
// So to_json may emit only what the readers accept.
TEST_F(BuiltinCatalogue, EveryTweakAndActionSurvivesWriteAndStrictRead) {
  for (const auto& t : tweaks()) {
    SCOPED_TRACE(t.id);
    for (const auto& a : t.actions) EXPECT_EQ(reread(a, tw::read_action), a);
    EXPECT_EQ(reread(t, tw::read_tweak), t);
  }
}

// by_id holds pointers into the suite's vector, and at() throws if a looked-up id leaves the
// catalogue.
TEST_F(BuiltinCatalogue, TellingEntries) {
  std::map<std::string, const tw::Tweak*> by_id;
  for (const auto& t : tweaks()) by_id.emplace(t.id, &t);

  const auto& disk = *by_id.at("win.power.disk_always_on");
  EXPECT_EQ(disk.requires_.chassis, sorvel::machine::Chassis::desktop);
  EXPECT_EQ(disk.requires_.disk, sorvel::machine::DiskKind::hdd);
  // A power setting is compared whole, with its two identifiers followed by an AC value of 0 and a
  // DC value of 600.
  EXPECT_EQ(disk.actions.at(0), tw::Action(tw::action::PowerSetting{"0012ee47-9041-4b5d-9b77-535fba8b1442",
                                                                    "6738e2c4-e8a5-4a42-b16a-e040e769756e", 0, 600}));

  // Three values share the name "Flags" under three keys: three places.
  const auto& keys = *by_id.at("win.gaming.accessibility_shortcuts_off");
  std::set<std::string> places;
  // Each action's location is written to text and collected in a set. Three distinct strings show
  // the three values sit at different places.
  for (const auto& a : keys.actions) places.insert(tw::to_json(tw::target(a).location).dump());
  EXPECT_EQ(places.size(), 3u);

  EXPECT_EQ(by_id.at("mac.interface.dock_instant")->actions.at(0),
            tw::Action(tw::action::Defaults{"com.apple.dock", "autohide-delay", tw::pref::Float{0.0}}));
  EXPECT_EQ(by_id.at("mac.performance.quick_sheets")->actions.at(0),
            tw::Action(tw::action::Defaults{"NSGlobalDomain", "NSWindowResizeTime", tw::pref::Float{0.001}}));
  EXPECT_EQ(by_id.at("mac.performance.minimize_scale")->actions.at(0),
            tw::Action(tw::action::Defaults{"com.apple.dock", "mineffect", tw::pref::String{"scale"}}));
  EXPECT_EQ(by_id.at("win.network.no_multimedia_throttling")->actions.at(0),
            tw::Action(tw::action::Registry{tw::Hive::HKLM,
                                            "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile",
                                            "NetworkThrottlingIndex", tw::reg::Dword{4294967295u}}));
  EXPECT_EQ(by_id.at("win.interface.setup_nag_off")->title.en, "No \"Let's finish setting up\"");
  // The literal is split because a hex escape is greedy. Without the break, the following 'F'
  // would be read as part of the escape; adjacent literals are joined.
  EXPECT_EQ(by_id.at("win.interface.taskbar_end_task")->title.es,
            "\xC2\xAB" "Finalizar tarea\xC2\xBB en la barra de tareas");

  // The two background-app tweaks share a title and split the builds.
  const auto& w10 = *by_id.at("win.performance.background_apps_off_w10");
  const auto& w11 = *by_id.at("win.performance.background_apps_off");
  EXPECT_EQ(w10.title, w11.title);
  // The builds meet at 21999 and 22000, so exactly one of the two tweaks applies to any build
  // number, with no gap and no overlap.
  EXPECT_EQ(w10.requires_.max_build, 21999u);
  EXPECT_EQ(w11.requires_.min_build, 22000u);
}

// catalogue_tweaks turns a read error into std::logic_error with a fixed prefix. Extra keys such
// as "version" and "notes" beside an empty list are accepted.
TEST(CatalogueText, AFaultyCatalogueIsAFaultOfTheBuild) {
  EXPECT_NO_THROW(tw::catalogue_tweaks(R"({"version": 1, "notes": "x", "tweaks": []})"));
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"tweaks": [{"id": "x"}]})", "missing field `platform`"},
      {R"({"tweaks": null})", "invalid type"},
      {"{}", "missing field `tweaks`"},
  };
  // If catalogue_tweaks returns normally, ADD_FAILURE records it. Only logic_error is caught.
  for (const auto& [text, error] : cases) {
    try {
      tw::catalogue_tweaks(text);
      ADD_FAILURE() << text << " read";
    } catch (const std::logic_error& e) {
      const std::string message = e.what();
      // rfind(prefix, 0) can match only at position 0, so this checks the message starts with the
      // prefix.
      EXPECT_EQ(message.rfind("rules/tweaks.json is valid; see the tweaks tests: ", 0), 0u) << message;
      EXPECT_NE(message.find(error), std::string::npos) << message;
    }
  }
}

// ---- Reading rules --------------------------------------------------------

constexpr std::string_view minimal =
    R"({"id": "win.t.x", "platform": "windows", "category": "gaming", "title": {"es": "a", "en": "b"},
        "description": {"es": "c", "en": "d"}, "impact": "low", "actions": []})";

// A minimal tweak leaves reboot, recommended, relaunch and requires unset, and each takes its
// default.
TEST(TweakReader, DefaultsAndLimits) {
  const tw::Tweak t = tweak(minimal);
  EXPECT_EQ(t.reboot, tw::Reboot::none);
  EXPECT_FALSE(t.recommended);
  EXPECT_TRUE(t.relaunch.empty());
  EXPECT_EQ(t.requires_, tw::Requires{});

  // This reads without error, which shows several reader rules. Unit variants may be written as
  // {"name": null}, and optional requires fields may be null. The unknown "comment" key is
  // skipped. The id, platform and relaunch list are not cross-checked against each other.
  const tw::Tweak limited = tweak(
      R"({"id": "i", "platform": "linux", "category": "power", "title": {"es": "a", "en": "b"}, "requires":
          {"min_build": null, "gpu": "nvidia", "disk": {"ssd": null}}, "description": {"es": "c", "en": "d"},
          "impact": "high", "reboot": {"restart": null}, "relaunch": ["Dock", "SystemUIServer"], "actions": [],
          "comment": [1, {"x": 2}]})");
  EXPECT_EQ(limited.reboot, tw::Reboot::restart);
  EXPECT_EQ(limited.relaunch, (std::vector<tw::RelaunchApp>{tw::RelaunchApp::Dock, tw::RelaunchApp::SystemUIServer}));
  EXPECT_EQ(limited.requires_.min_build, std::nullopt);
  EXPECT_EQ(limited.requires_.gpu, sorvel::machine::Vendor::nvidia);
  EXPECT_EQ(limited.requires_.disk, sorvel::machine::DiskKind::ssd);

  // The array form: the fields in declaration order, defaults left off.
  EXPECT_EQ(tweak(R"(["win.t.x", "windows", "gaming", {"es": "a", "en": "b"}, ["c", "d"], "low", "none", false,
                      [], {}, []])"),
            t);
}

TEST(TweakReader, Failures) {
  const std::string base(minimal);
  // Drops the closing brace of minimal and appends ", extra}". For example, with(R"("id": "y")")
  // gives a second id key, hence "duplicate field `id`".
  auto with = [&](std::string_view extra) { return base.substr(0, base.size() - 1) + ", " + std::string(extra) + "}"; };
  const std::pair<std::string, std::string> cases[] = {
      {R"({"id": "x", "platform": "windows", "title": {"es": "a", "en": "b"}, "description": {"es": "c", "en": "d"},
           "impact": "low"})",
       "missing field `category`"},
      {std::string(R"({"id": "x", "platform": "windows", "category": "gaming", "title": {"es": "a", "en": "b"},
           "description": {"es": "c", "en": "d"}, "actions": []})"),
       "missing field `impact`"},
      {with(R"("recommended": null)"), "invalid type"},
      {with(R"("requires": null)"), "invalid type"},
      {with(R"("reboot": "Restart")"), "unknown variant `Restart`"},
      {with(R"("reboot": {"restart": 1})"), "invalid type"},
      {with(R"("relaunch": ["dock"])"), "unknown variant `dock`"},
      {with(R"("requires": {"min_build": 22000.0})"), "invalid type"},
      {with(R"("id": "y")"), "duplicate field `id`"},
      {R"(["win.t.x", "windows"])", "invalid length 2"},
  };
  for (const auto& [text, error] : cases) {
    const std::string message = read_error(tw::read_tweak, text);
    EXPECT_NE(message.find(error), std::string::npos) << text << "\n-> " << message;
  }
  // Platform names are the written ones only: the command line's "mac" is no JSON name.
  EXPECT_NE(read_error(tw::read_tweak, std::string(minimal).replace(base.find("windows"), 7, "mac"))
                .find("unknown variant `mac`"),
            std::string::npos);
}

// Unknown keys such as "comment" are skipped, and the value's type and data may come in either
// order.
TEST(ActionReader, KindsValuesAndForms) {
  // The kind may stand anywhere; unknown keys are skipped.
  EXPECT_EQ(action(R"({"hive": "HKCU", "key": "K", "name": "N", "comment": "x", "kind": "registry",
                       "value": {"data": 1, "type": "dword"}})"),
            tw::Action(tw::action::Registry{tw::Hive::HKCU, "K", "N", tw::reg::Dword{1}}));
  // Without a value (or with null) the value is to be removed.
  const tw::Action removal = action(R"({"kind": "registry", "hive": "HKCU", "key": "K", "name": "N"})");
  EXPECT_EQ(removal, action(R"({"kind": "registry", "hive": "HKCU", "key": "K", "name": "N", "value": null})"));
  // A removal's target has an absent wanted value, not a present null.
  EXPECT_FALSE(tw::target(removal).wanted.is_present());
  // Array form: the kind then the fields.
  EXPECT_EQ(action(R"(["service", "Fax", "disabled"])"),
            tw::Action(tw::action::Service{"Fax", tw::ServiceStart::disabled}));
  // In array form a trailing optional value may be left off, giving nullopt.
  EXPECT_EQ(action(R"(["defaults", "d", "k"])"), tw::Action(tw::action::Defaults{"d", "k", std::nullopt}));

  // The qword case is the largest u64. The string case uses the array form, type then data.
  const std::pair<std::string_view, tw::RegValue> reg_values[] = {
      {R"({"type": "dword", "data": 4294967295})", tw::reg::Dword{4294967295u}},
      {R"({"data": 18446744073709551615, "type": "qword"})", tw::reg::Qword{18446744073709551615u}},
      {R"({"type": "expand_string", "data": "%TEMP%"})", tw::reg::ExpandString{"%TEMP%"}},
      {R"({"type": "multi_string", "data": ["a", "b"]})", tw::reg::MultiString{{"a", "b"}}},
      {R"({"type": "binary", "data": [2, 0, 255]})", tw::reg::Binary{{2, 0, 255}}},
      {R"(["string", "x"])", tw::reg::String{"x"}},
  };
  // read_reg_value and read_pref_value read a value alone, outside any action.
  for (const auto& [text, value] : reg_values) EXPECT_EQ(tw::read_reg_value(json::parse(text)), value) << text;

  const std::pair<std::string_view, tw::PrefValue> pref_values[] = {
      {R"({"type": "float", "data": 0})", tw::pref::Float{0.0}},
      {R"({"type": "float", "data": 1.5e-3})", tw::pref::Float{0.0015}},
      {R"({"type": "int", "data": -9223372036854775808})", tw::pref::Int{std::numeric_limits<std::int64_t>::min()}},
      {R"({"type": "bool", "data": false})", tw::pref::Bool{false}},
  };
  for (const auto& [text, value] : pref_values) EXPECT_EQ(tw::read_pref_value(json::parse(text)), value) << text;
}

// Each case's message is matched by substring, so the reader may add text around it.
TEST(ActionReader, Failures) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"kind": "registry", "hive": "HKCR", "key": "K", "name": "N"})",
       "unknown variant `HKCR`, expected `HKCU` or `HKLM`"},
      {R"({"kind": "registry", "hive": "hkcu", "key": "K", "name": "N"})", "unknown variant `hkcu`"},
      {R"({"kind": "registry", "hive": "HKCU", "key": "K", "name": "N", "value": {"type": "dword", "data": 4294967296}})",
       "expected u32"},
      {R"({"kind": "registry", "hive": "HKCU", "key": "K", "name": "N", "value": {"type": "dword", "data": -1}})",
       "invalid value: integer `-1`"},
      {R"({"kind": "registry", "hive": "HKCU", "key": "K", "name": "N", "value": {"type": "dword", "data": 1.0}})",
       "invalid type: floating point `1.0`"},
      {R"({"kind": "registry", "hive": "HKCU", "key": "K", "name": "N", "value": {"type": "dword"}})",
       "missing field `data`"},
      {R"({"kind": "registry", "hive": "HKCU", "key": "K", "name": "N", "value": {"type": "binary", "data": [256]}})",
       "expected u8"},
      {R"({"kind": "defaults", "domain": "d", "key": "k", "value": {"type": "int", "data": 1.0}})", "invalid type"},
      {R"({"kind": "defaults", "domain": "d", "key": "k", "value": {"type": "bool", "data": 1}})", "invalid type"},
      {R"({"kind": "defaults", "domain": "d", "key": "k", "value": {"type": "float", "data": 1, "type": "int"}})",
       "duplicate field `type`"},
      {R"({"kind": "service", "kind": "service", "name": "x", "start": "manual"})", "duplicate field `kind`"},
      {R"({"kind": "registry_key", "name": "x"})",
       "unknown variant `registry_key`, expected one of `registry`, `service`, `scheduled_task`, `power_setting`, "
       "`defaults`, `gsettings`, `launchd`, `autostart`"},
      {R"({"name": "x", "start": "manual"})", "missing field `kind`"},
      {R"({"kind": "service", "name": "x", "start": "Manual"})", "unknown variant `Manual`"},
      {R"({"kind": "power_setting", "subgroup": "s", "setting": "t", "ac": 0})", "missing field `dc`"},
      {R"({"kind": "gsettings", "schema": "s", "key": "k", "value": false})", "invalid type"},
  };
  // read_error returns "(no error)" for accepted text, which contains no expected fragment and so
  // fails the case.
  for (const auto& [text, error] : cases) {
    const std::string message = read_error(tw::read_action, text);
    EXPECT_NE(message.find(error), std::string::npos) << text << "\n-> " << message;
  }
}

// ---- Targets, equality and written forms -----------------------------------

TEST(ActionTarget, PlaceAndWantedValuePerKind) {
  // Each kind splits into a location (the kind plus its identifying fields) and a wanted value
  // (the remaining fields).
  const std::pair<std::string_view, std::pair<nlohmann::json, nlohmann::json>> cases[] = {
      {R"({"kind": "registry", "hive": "HKLM", "key": "K", "name": "N", "value": {"type": "dword", "data": 1}})",
       {R"({"kind": "registry", "hive": "HKLM", "key": "K", "name": "N"})"_json, R"({"data": 1, "type": "dword"})"_json}},
      {R"({"kind": "service", "name": "DiagTrack", "start": "disabled"})",
       {R"({"kind": "service", "name": "DiagTrack"})"_json, R"({"start": "disabled"})"_json}},
      {R"({"kind": "scheduled_task", "path": "\\T", "enabled": false})",
       {R"({"kind": "scheduled_task", "path": "\\T"})"_json, R"({"enabled": false})"_json}},
      {R"({"kind": "power_setting", "subgroup": "s", "setting": "t", "ac": 0, "dc": 600})",
       {R"({"kind": "power_setting", "subgroup": "s", "setting": "t"})"_json, R"({"ac": 0, "dc": 600})"_json}},
      {R"({"kind": "defaults", "domain": "d", "key": "k", "value": {"type": "float", "data": 0}})",
       {R"({"kind": "defaults", "domain": "d", "key": "k"})"_json, R"({"data": 0.0, "type": "float"})"_json}},
      {R"({"kind": "gsettings", "schema": "s", "key": "k", "value": "false"})",
       {R"({"kind": "gsettings", "schema": "s", "key": "k"})"_json, nlohmann::json("false")}},
      {R"({"kind": "launchd", "label": "l", "enabled": true})",
       {R"({"kind": "launchd", "label": "l"})"_json, R"({"enabled": true})"_json}},
      {R"({"kind": "autostart", "file": "f.desktop", "enabled": false})",
       {R"({"kind": "autostart", "file": "f.desktop"})"_json, R"({"enabled": false})"_json}},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    const tw::Target t = tw::target(action(text));
    // The written location is converted to nlohmann::json and compared with ordinary JSON
    // equality.
    EXPECT_EQ(nlohmann::json(tw::to_json(t.location)), expected.first);
    // The location is read back from its own written form.
    EXPECT_EQ(tw::read_location(json::parse(tw::to_json(t.location).dump())), t.location);
    ASSERT_TRUE(t.wanted.is_present());
    // json_equal is used because number storage may differ. For example, the float case reads
    // "data": 0 and must match 0.0.
    EXPECT_TRUE(tw::json_equal(*t.wanted.value, expected.second)) << t.wanted.value->dump();
  }
  // The wanted text of a gsettings action is a JSON string, not a boolean,
  // and a written registry value keeps its keys in byte order.
  EXPECT_EQ(tw::target(action(std::get<0>(cases[5]))).wanted.value->dump(), "\"false\"");
  // The dump puts "data" before "type", although the input wrote type first.
  EXPECT_EQ(tw::target(action(std::get<0>(cases[0]))).wanted.value->dump(), R"({"data":1,"type":"dword"})");
}

// Integers compare equal across signed and unsigned storage, but never equal a floating-point
// number of the same value. Objects compare by key regardless of order and arrays by position. A
// missing or extra key breaks equality.
TEST(JsonEqual, NumbersCompareWithinTheirKind) {
  using J = nlohmann::json;
  EXPECT_TRUE(tw::json_equal(J(1), J(1u)));  // signed and unsigned storage of one non-negative integer
  EXPECT_FALSE(tw::json_equal(J(1), J(1.0)));
  EXPECT_FALSE(tw::json_equal(J(-1), J(-1.0)));
  EXPECT_TRUE(tw::json_equal(J(-1), J(std::int64_t{-1})));
  EXPECT_FALSE(tw::json_equal(J("1"), J(1)));
  EXPECT_TRUE(tw::json_equal(R"({"a": [1, {"b": 2.5}], "c": null})"_json, R"({"c": null, "a": [1, {"b": 2.5}]})"_json));
  EXPECT_FALSE(tw::json_equal(R"({"a": [1, 2]})"_json, R"({"a": [2, 1]})"_json));
  EXPECT_FALSE(tw::json_equal(R"({"a": 1})"_json, R"({"a": 1, "b": 1})"_json));
  // absent and present(null) are distinct states. Present values compare with the same integer
  // rule, so 2u equals 2.
  EXPECT_EQ(tw::Observed::absent(), tw::Observed::absent());
  EXPECT_NE(tw::Observed::absent(), tw::Observed::present(nullptr));
  EXPECT_EQ(tw::Observed::present(J(2u)), tw::Observed::present(J(2)));
}

TEST(WrittenForms, ValuesAndEnumerations) {
  EXPECT_EQ(tw::to_json(tw::Action(tw::action::Registry{tw::Hive::HKLM, "K", "N", std::nullopt})).dump(),
            R"({"kind":"registry","hive":"HKLM","key":"K","name":"N","value":null})");
  EXPECT_EQ(tw::to_json(tw::RegValue(tw::reg::Binary{{2, 0, 0, 0}})).dump(), R"({"type":"binary","data":[2,0,0,0]})");
  // Non-finite floats, NaN and negative infinity alike, are written with null data.
  EXPECT_EQ(tw::to_json(tw::PrefValue(tw::pref::Float{std::nan("")})).dump(), R"({"type":"float","data":null})");
  EXPECT_EQ(tw::to_json(tw::PrefValue(tw::pref::Float{-INFINITY})).dump(), R"({"type":"float","data":null})");
  EXPECT_EQ(tw::to_json(tw::PrefValue(tw::pref::Float{0.001})).dump(), R"({"type":"float","data":0.001})");
  EXPECT_EQ(tw::to_json(tw::PrefValue(tw::pref::Int{-3})).dump(), R"({"type":"int","data":-3})");
  EXPECT_EQ(tw::to_json(tw::Observed::absent()).dump(), R"({"state":"absent"})");
  EXPECT_EQ(tw::to_json(tw::Observed::present(nullptr)).dump(), R"({"state":"present","value":null})");
  // Requires writes only the conditions that are set, so an empty one gives {}.
  EXPECT_EQ(tw::to_json(tw::Requires{}).dump(), "{}");
  // In aggregate initialization chassis comes first, followed by four more fields left empty.
  EXPECT_EQ(tw::to_json(tw::Requires{sorvel::machine::Chassis::laptop, {}, {}, {}, {}}).dump(), R"({"chassis":"laptop"})");

  tw::Tweak t = tweak(minimal);
  t.relaunch = {tw::RelaunchApp::SystemUIServer};
  t.actions = {tw::action::Registry{tw::Hive::HKLM, "K", "N", tw::reg::Dword{1}}};
  const std::string written = tw::to_json(t).dump();
  EXPECT_NE(written.find(R"("relaunch":["SystemUIServer"])"), std::string::npos);
  EXPECT_NE(written.find(R"("hive":"HKLM")"), std::string::npos);
  // reboot and recommended are written even at their defaults, side by side in this order.
  EXPECT_NE(written.find(R"("reboot":"none","recommended":false)"), std::string::npos);
}

// pref_value_from_json reports failure through r.error with an empty r.value instead of throwing.
// An unknown key such as "other" is ignored.
TEST(PrefValueFromJson, StoredForms) {
  using J = nlohmann::json;
  const std::pair<J, tw::PrefValue> reads[] = {
      {R"({"data": true, "type": "bool", "other": 1})"_json, tw::pref::Bool{true}},
      {R"(["int", -5])"_json, tw::pref::Int{-5}},
      {R"({"type": "int", "data": 9223372036854775807})"_json, tw::pref::Int{std::numeric_limits<std::int64_t>::max()}},
      {R"({"type": "float", "data": 2})"_json, tw::pref::Float{2.0}},
      {R"({"type": "string", "data": "scale"})"_json, tw::pref::String{"scale"}},
  };
  for (const auto& [value, expected] : reads) {
    const auto r = tw::pref_value_from_json(value);
    ASSERT_TRUE(r.value) << value.dump() << ": " << r.error;
    EXPECT_EQ(*r.value, expected) << value.dump();
  }
  // A plain string is not a tagged value, and one more than the int64 maximum is an invalid value.
  // The type must itself be a string naming a known variant.
  const std::pair<J, std::string_view> failures[] = {
      {J("bool"), "expected adjacently tagged enum PrefValue"},
      {R"(["bool"])"_json, "invalid length 1"},
      {R"({"data": 1})"_json, "missing field `type`"},
      {R"({"type": "int"})"_json, "missing field `data`"},
      {R"({"type": "int", "data": 1.5})"_json, "invalid type"},
      {R"({"type": "int", "data": 9223372036854775808})"_json, "invalid value"},
      {R"({"type": "bool", "data": 1})"_json, "invalid type"},
      {R"({"type": "double", "data": 1})"_json, "unknown variant `double`"},
      {R"({"type": 1, "data": 1})"_json, "invalid type"},
  };
  for (const auto& [value, error] : failures) {
    const auto r = tw::pref_value_from_json(value);
    EXPECT_FALSE(r.value) << value.dump();
    // Errors are matched by substring, and the dump and message are printed on failure.
    EXPECT_NE(r.error.find(error), std::string::npos) << value.dump() << " -> " << r.error;
  }
}

}  // namespace
