// The simulated system of a test home: defaults per kind, seeded and
// administrator-only locations, restore points and relaunches, and the
// exact layout of "sim-system.json".
#include <gtest/gtest.h>

#include <fstream>

#include "core/tests/system/tweaks/tweaks_fixture.h"

namespace {

namespace tw = sorvel::tweaks;
using sorvel::Platform;
using sorvel::test::SimHome;
using nlohmann::json_literals::operator""_json;
using Kind = tw::AccessError::Kind;

// Tests for SimSystem, a simulated system whose state lives in a JSON file in a test home's data
// folder, each location stored under its compact JSON key from location_key. Unseeded locations
// read a default chosen by kind, while seeded values and administrator-only keys come from the
// home's seed. Writes, restore points and relaunches are saved to the file and read back by a
// later open. A damaged file or an unusable folder leaves an empty state in memory instead of an
// error.
const tw::Location dock_recents = tw::location::Defaults{"com.apple.dock", "show-recents"};
const tw::Location fax = tw::location::Service{"Fax"};
const tw::Location diagtrack = tw::location::Service{"DiagTrack"};

// Yields the kind of the AccessError a read returned, or nullopt when it returned an Observed
// value, so a test can check the kind without matching the message.
std::optional<Kind> error_kind(const tw::ReadResult& r) {
  if (const auto* e = std::get_if<tw::AccessError>(&r)) return e->kind;
  return std::nullopt;
}

TEST(SimSystem, LocationKeysAreCompactJson) {
  const std::pair<tw::Location, std::string> cases[] = {
      {dock_recents, R"({"kind":"defaults","domain":"com.apple.dock","key":"show-recents"})"},
      {tw::location::Registry{tw::Hive::HKLM, "A\\B", "N\"1"},
       R"({"kind":"registry","hive":"HKLM","key":"A\\B","name":"N\"1"})"},
      {tw::location::PowerSetting{"s", "t"}, R"({"kind":"power_setting","subgroup":"s","setting":"t"})"},
      {tw::location::Autostart{"a\tb\x01\xC3\xA9.desktop"}, "{\"kind\":\"autostart\",\"file\":\"a\\tb\\u0001\xC3\xA9.desktop\"}"},
  };
  for (const auto& [location, text] : cases) EXPECT_EQ(tw::location_key(location), text);
}

TEST(SimSystem, UnseededLocationsReadByKind) {
  SimHome home(Platform::linux);
  tw::SimSystem sim = tw::SimSystem::open(home.data() / "sim-system.json");
  // With no state file, registry and defaults locations read absent, launchd and autostart read
  // present and enabled, and the other four kinds here read not_applicable.
  const std::pair<tw::Location, tw::ReadResult> cases[] = {
      {tw::location::Registry{tw::Hive::HKCU, "K", "N"}, tw::Observed::absent()},
      {dock_recents, tw::Observed::absent()},
      {tw::location::Launchd{"com.x"}, tw::Observed::present({{"enabled", true}})},
      {tw::location::Autostart{"x.desktop"}, tw::Observed::present({{"enabled", true}})},
      {fax, tw::AccessError::not_applicable()},
      {tw::location::ScheduledTask{"\\T"}, tw::AccessError::not_applicable()},
      {tw::location::PowerSetting{"s", "t"}, tw::AccessError::not_applicable()},
      {tw::location::Gsettings{"s", "k"}, tw::AccessError::not_applicable()},
  };
  // The location's key goes into the failure message so a failing case names its location.
  for (const auto& [location, expected] : cases) EXPECT_EQ(sim.read(location), expected) << tw::location_key(location);
  // Unseeded kinds cannot be written either; nothing is saved.
  EXPECT_EQ(sim.write(fax, tw::Observed::present({{"start", "disabled"}})), tw::AccessError::not_applicable());
  EXPECT_FALSE(std::filesystem::exists(home.data() / "sim-system.json"));
}

TEST(SimSystem, SeededAndAdministratorOnlyLocations) {
  SimHome home(Platform::windows);
  tw::SimState seed;
  seed.values[tw::location_key(fax)] = tw::Observed::present({{"start", "manual"}});
  seed.values[tw::location_key(diagtrack)] = tw::Observed::present({{"start", "automatic"}});
  seed.admin_only.push_back(tw::location_key(diagtrack));
  // A key in another layout names no location.
  seed.values[R"({"kind": "defaults", "domain": "com.apple.dock", "key": "show-recents"})"] =
      tw::Observed::present(R"({"type": "bool", "data": true})"_json);
  home.seed(seed);
  const std::string seeded_text = tw::sim_state_text(home.state());

  tw::SimSystem sim = tw::SimSystem::open(home.data() / "sim-system.json");
  // Lookup is by exact key text, so the spaced key seeded above does not match and dock_recents
  // still reads its kind's default, absent.
  EXPECT_EQ(sim.read(dock_recents), tw::ReadResult(tw::Observed::absent()));
  // An administrator-only location reads, but is not written.
  EXPECT_EQ(sim.read(diagtrack), tw::ReadResult(tw::Observed::present({{"start", "automatic"}})));
  EXPECT_EQ(sim.write(diagtrack, tw::Observed::present({{"start", "disabled"}})), tw::AccessError::needs_admin());
  // A refused write leaves the saved state text exactly as seeded.
  EXPECT_EQ(tw::sim_state_text(home.state()), seeded_text);

  EXPECT_EQ(sim.write(fax, tw::Observed::present({{"start", "disabled"}})), std::nullopt);
  // A successful write returns nullopt and is seen through the home, not only through the open
  // SimSystem.
  EXPECT_EQ(home.value(fax), tw::Observed::present({{"start", "disabled"}}));
  // Writing an absent value keeps the key.
  EXPECT_EQ(sim.write(dock_recents, tw::Observed::absent()), std::nullopt);
  EXPECT_EQ(home.value(dock_recents), tw::Observed::absent());
  // Names that would be paths are refused both ways.
  const tw::Location escape = tw::location::Autostart{"../x.desktop"};
  // The read is checked only by kind, while the write is checked against the full message, which
  // names the rejected file.
  EXPECT_EQ(error_kind(sim.read(escape)), Kind::failed);
  EXPECT_EQ(sim.write(escape, tw::Observed::absent()), tw::AccessError::failed("nombre de archivo no válido: ../x.desktop"));
}

TEST(SimSystem, RestorePointsAndRelaunchesAcrossRuns) {
  SimHome home(Platform::macos);
  const auto path = home.data() / "sim-system.json";
  {
    // This SimSystem is destroyed at the end of its block, so the second open must find the
    // restore points and relaunches in the file.
    tw::SimSystem sim = tw::SimSystem::open(path);
    EXPECT_EQ(sim.create_restore_point("uno"),
              (tw::RestorePointReport{tw::RestoreKind::simulated, tw::RestorePointReport::Status::created, {}}));
    sim.create_restore_point("dos");
    sim.relaunch(tw::RelaunchApp::Dock);
    sim.relaunch(tw::RelaunchApp::Dock);
  }
  tw::SimSystem sim = tw::SimSystem::open(path);
  sim.create_restore_point("tres");
  EXPECT_EQ(sim.enable_restore_points().status, tw::RestorePointReport::Status::created);
  const tw::RestorePointList list = sim.restore_points();
  EXPECT_EQ(list.kind, tw::RestoreKind::simulated);
  EXPECT_TRUE(list.supported);
  // Ids are numbered from 1 and keep counting across the reopen, so "tres" gets "3".
  EXPECT_EQ(list.points, (std::vector<tw::RestorePoint>{{"1", "uno", {}}, {"2", "dos", {}}, {"3", "tres", {}}}));
  EXPECT_EQ(home.state().relaunched, (std::vector<tw::RelaunchApp>{tw::RelaunchApp::Dock, tw::RelaunchApp::Dock}));
}

TEST(SimSystem, FileLayout) {
  SimHome home(Platform::windows);
  tw::SimState seed;
  seed.values[tw::location_key(fax)] = tw::Observed::present({{"start", "disabled"}});
  seed.admin_only.push_back(tw::location_key(diagtrack));
  home.seed(seed);
  tw::SimSystem sim = tw::SimSystem::open(home.data() / "sim-system.json");
  // The value is written with "type" before "data", but the file below lists "data" first.
  sim.write(dock_recents, tw::Observed::present(R"({"type": "bool", "data": false})"_json));
  sim.create_restore_point("Sorvel: antes de aplicar ajustes");
  sim.relaunch(tw::RelaunchApp::Dock);
  const auto text = sorvel::json::read_file(home.data() / "sim-system.json");
  // Two-space indentation and a fixed order of the four top-level keys; values are ordered by key
  // text, so the defaults key sorts before the service key, and members inside a value are sorted
  // by name.
  EXPECT_EQ(text, R"({
  "values": {
    "{\"kind\":\"defaults\",\"domain\":\"com.apple.dock\",\"key\":\"show-recents\"}": {
      "state": "present",
      "value": {
        "data": false,
        "type": "bool"
      }
    },
    "{\"kind\":\"service\",\"name\":\"Fax\"}": {
      "state": "present",
      "value": {
        "start": "disabled"
      }
    }
  },
  "admin_only": [
    "{\"kind\":\"service\",\"name\":\"DiagTrack\"}"
  ],
  "restore_points": [
    {
      "id": "1",
      "description": "Sorvel: antes de aplicar ajustes",
      "created": null
    }
  ],
  "relaunched": [
    "Dock"
  ]
})");
  // An empty state still writes all four keys, each with an empty container.
  EXPECT_EQ(tw::sim_state_text({}), "{\n  \"values\": {},\n  \"admin_only\": [],\n  \"restore_points\": [],\n  \"relaunched\": []\n}");
}

TEST(SimSystem, ADamagedFileOrAnImpossibleFolderNeverFails) {
  {
    SimHome home(Platform::macos);
    home.seed({});
    // "finder" is not an accepted app name, so the whole file is rejected and opens as an empty
    // state.
    std::ofstream(home.data() / "sim-system.json") << R"({"relaunched": ["finder"], "admin_only": []})";
    tw::SimSystem sim = tw::SimSystem::open(home.data() / "sim-system.json");
    EXPECT_EQ(sim.state(), tw::SimState{});
    sim.relaunch(tw::RelaunchApp::Finder);
    // The next save writes from that empty state, so only the new relaunch is listed.
    EXPECT_EQ(home.state().relaunched, std::vector<tw::RelaunchApp>{tw::RelaunchApp::Finder});
  }
  {
    SimHome home(Platform::macos);
    // A plain file takes the .sorvel name, so the state file cannot be written there; the write
    // still reports success.
    std::ofstream(home.path() / ".sorvel") << "not a folder";
    tw::SimSystem sim = tw::SimSystem::open(home.data() / "sim-system.json");
    EXPECT_EQ(sim.write(dock_recents, tw::Observed::present(R"({"type": "bool", "data": false})"_json)), std::nullopt);
    // The change lasts for the run.
    EXPECT_EQ(sim.read(dock_recents), tw::ReadResult(tw::Observed::present(R"({"type": "bool", "data": false})"_json)));
  }
}

}  // namespace
