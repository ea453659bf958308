// The engine's data folder and the simulated system's state file.
#include <gtest/gtest.h>

#include "core/system/tweaks/data_dir.h"
#include "core/system/tweaks/sim_state.h"

namespace {

namespace tw = sorvel::tweaks;
using sorvel::Env;
using sorvel::Platform;
using nlohmann::json_literals::operator""_json;

// Tests for data_dir, which picks the engine's data folder from an Env, and read_sim_state, which
// parses the simulated system's state file and throws json::ReadError when any part breaks the
// expected layout.
TEST(DataDir, PerPlatformAndUnderATestHome) {
  struct Case {
    Env env;
    std::string expected;
  };
  // A sandboxed Env gives home/.sorvel on each platform; otherwise Linux uses an absolute
  // XDG_DATA_HOME or ~/.local/share, macOS uses Library/Application Support, and Windows uses
  // APPDATA or home/.sorvel, each followed by Sorvel.
  const Case cases[] = {
      {Env::sandboxed(Platform::linux, "/t/home"), "/t/home/.sorvel"},
      {Env::sandboxed(Platform::windows, "/t/home"), "/t/home/.sorvel"},
      {Env::sandboxed(Platform::macos, "/t/home"), "/t/home/.sorvel"},
      {Env::make(Platform::linux, "/home/u", {{"XDG_DATA_HOME", "/data/u"}}), "/data/u/Sorvel"},
      {Env::make(Platform::linux, "/home/u", {}), "/home/u/.local/share/Sorvel"},
      // The XDG rule: an empty or relative value is ignored.
      {Env::make(Platform::linux, "/home/u", {{"XDG_DATA_HOME", ""}}), "/home/u/.local/share/Sorvel"},
      {Env::make(Platform::linux, "/home/u", {{"XDG_DATA_HOME", "rel/data"}}), "/home/u/.local/share/Sorvel"},
      {Env::make(Platform::macos, "/Users/u", {}), "/Users/u/Library/Application Support/Sorvel"},
      {Env::make(Platform::windows, "/c/u", {{"APPDATA", "/c/u/AppData/Roaming"}}), "/c/u/AppData/Roaming/Sorvel"},
      {Env::make(Platform::windows, "/c/u", {}), "/c/u/.sorvel/Sorvel"},
  };
  for (const auto& c : cases) EXPECT_EQ(tw::data_dir(c.env).string(), c.expected);
}

TEST(SimStateReader, KeysDefaultAndValuesRead) {
  EXPECT_EQ(tw::read_sim_state("{}"), tw::SimState{});
  // A top-level array reads as the empty state too.
  EXPECT_EQ(tw::read_sim_state("[]"), tw::SimState{});

  // Value keys are not checked to be locations, an unknown top-level member is ignored, and a
  // relaunch may be given as an object keyed by the app name.
  const tw::SimState s = tw::read_sim_state(R"({
    "values": {"b": {"state": "absent"}, "not a location": ["present", 1], "b": {"value": "x", "state": "present"}},
    "admin_only": ["{\"kind\":\"service\",\"name\":\"Fax\"}"],
    "restore_points": [{"id": "1", "description": "Sorvel", "created": null}, {"id": "2", "description": "d", "created": "t"}],
    "relaunched": ["Dock", "Dock", {"Finder": null}],
    "other": 1})");
  ASSERT_EQ(s.values.size(), 2u);
  EXPECT_EQ(s.values.at("b"), tw::Observed::present("x"));  // the later of a repeated key
  EXPECT_EQ(s.values.at("not a location"), tw::Observed::present(1u));
  EXPECT_EQ(s.admin_only, std::vector<std::string>{R"({"kind":"service","name":"Fax"})"});
  EXPECT_EQ(s.restore_points,
            (std::vector<tw::RestorePoint>{{"1", "Sorvel", std::nullopt}, {"2", "d", std::string("t")}}));
  EXPECT_EQ(s.relaunched,
            (std::vector<tw::RelaunchApp>{tw::RelaunchApp::Dock, tw::RelaunchApp::Dock, tw::RelaunchApp::Finder}));
}

TEST(SimStateReader, AnyViolationFailsTheWholeFile) {
  // Each case breaks one rule: a null list, a present value without "value", an absent value with
  // one, values as an array, a null description, a lowercase app name, a repeated top-level key
  // (unlike a repeated value key), trailing text, and empty input.
  const std::string_view cases[] = {
      R"({"values": {}, "admin_only": null})",
      R"({"values": {"k": {"state": "present"}}})",
      R"({"values": {"k": {"state": "absent", "value": 0}}})",
      R"({"values": []})",
      R"({"restore_points": [{"id": "1", "description": null}]})",
      R"({"relaunched": ["finder"]})",
      R"({"relaunched": [], "relaunched": []})",
      R"({} x)",
      "",
  };
  for (const auto text : cases) {
    EXPECT_THROW(tw::read_sim_state(text), sorvel::json::ReadError) << text;
  }
}

}  // namespace
