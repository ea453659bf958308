// Result-line forms of the tweak, journal and restore-point records: which
// keys are left out, and the key order of a result line.
#include <gtest/gtest.h>

#include "cli/forms_tweaks.h"
#include "core/system/tweaks/catalogue.h"

namespace {

namespace tw = sorvel::tweaks;
using nlohmann::json_literals::operator""_json;

// Each record converts to JSON through its own conversion and is dumped compactly. The default
// nlohmann::json object keeps keys sorted, so each expected string is in byte order. An empty
// optional error and a false drifted are left out. An empty message string on a restore-point
// report is kept. A missing created time on a listed point becomes null, not left out.
TEST(TweakForms, KeysLeftOutWhenEmpty) {
  const std::pair<nlohmann::json, std::string> cases[] = {
      {tw::TweakOutcome{"a", tw::TweakOutcome::Status::already_applied, std::nullopt, false},
       R"({"id":"a","status":"already_applied"})"},
      {tw::TweakOutcome{"b", tw::TweakOutcome::Status::undone, std::nullopt, true},
       R"({"drifted":true,"id":"b","status":"undone"})"},
      {tw::TweakOutcome{"c", tw::TweakOutcome::Status::failed, "denied", false},
       R"({"error":"denied","id":"c","status":"failed"})"},
      {tw::TweakReport{std::nullopt, {}, tw::Reboot::logoff}, R"({"outcomes":[],"reboot":"logoff"})"},
      {tw::TweakReport{tw::RestorePointReport{tw::RestoreKind::simulated, tw::RestorePointReport::Status::created, {}},
                       {{"d", tw::TweakOutcome::Status::unknown_tweak, {}, false}},
                       tw::Reboot::none},
       R"({"outcomes":[{"id":"d","status":"unknown_tweak"}],"reboot":"none","restore_point":{"kind":"simulated","status":"created"}})"},
      {tw::RestorePointReport{tw::RestoreKind::system_restore, tw::RestorePointReport::Status::disabled, ""},
       R"({"kind":"system_restore","message":"","status":"disabled"})"},
      {tw::RestorePointList{tw::RestoreKind::none, false, {{"1", "Sorvel", std::nullopt}}},
       R"({"kind":"none","points":[{"created":null,"description":"Sorvel","id":"1"}],"supported":false})"},
      {tw::Journal{}, R"({"entries":[],"version":0})"},
  };
  // Comparing the exact compact text means any extra key, missing key or spacing difference fails
  // the case.
  for (const auto& [form, expected] : cases) EXPECT_EQ(form.dump(), expected);
}

TEST(TweakForms, ListingRowIsOneFlatObject) {
  // The expected first action further down depends on which tweak the catalogue lists first.
  const std::vector<tw::Tweak> tweaks = tw::builtin_tweaks();
  tw::TweakStatus row{tweaks.front(), tw::TweakState::not_applied, false, false, std::nullopt};
  nlohmann::json fits = row;
  std::vector<std::string> keys;
  // items() on an object walks keys in sorted order, so the list below is sorted. It shows tweak
  // fields and status fields side by side on one level, with no nesting.
  for (const auto& item : fits.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"actions", "category", "description", "id", "impact", "needs_admin",
                                            "platform", "reboot", "recommended", "relaunch", "requires", "state",
                                            "title", "undoable"}));
  // An empty requires is written as an empty object, not left out.
  EXPECT_EQ(fits["requires"], nlohmann::json::object());
  EXPECT_EQ(fits["actions"][0].dump(),
            R"({"hive":"HKCU","key":"Software\\Microsoft\\GameBar","kind":"registry","name":"AutoGameModeEnabled","value":{"data":1,"type":"dword"}})");

  // misfit was absent from the key list above and appears only once it is set.
  row.misfit = "Solo para portátiles";
  row.state = tw::TweakState::not_applicable;
  const nlohmann::json misfit = row;
  EXPECT_EQ(misfit["misfit"], "Solo para portátiles");
  EXPECT_EQ(misfit["state"], "not_applicable");
}

}  // namespace
