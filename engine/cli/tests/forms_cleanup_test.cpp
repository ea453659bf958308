/*
 * Checks the JSON forms of the cleanup types byte for byte. Each test fills a rules, scan, collect
 * or clean value, converts it with nlohmann::json and compares the compact dump with a literal
 * line. The literals fix several rules at once: keys in ascending byte order, null for an unset
 * optional, empty arrays for empty lists, and enum values written as their lowercase names.
 */
#include "cli/forms_cleanup.h"

#include <limits>

#include <gtest/gtest.h>

namespace sorvel {
namespace {

// dump() with no indent gives one line without spaces, which is how every expected literal is
// written.
std::string line(const nlohmann::json& j) { return j.dump(); }

// Only a few fields are set; the expected line still holds every other key with its zero, false,
// null or empty value. Each two-language pair prints as an object whose "es" holds the first
// member and "en" the second.
TEST(CleanupForms, EmptyRuleReportWritesEveryKeyInByteOrder) {
  scan::RuleReport r;
  r.rule_id = "ai.huggingface";
  r.category = rules::Category::ai;
  r.title = {"Modelos", "Models"};
  r.description = {"d", "e"};
  r.safety = rules::Safety::review;
  r.default_selected = false;
  r.disposal = rules::Disposal::trash;
  EXPECT_EQ(line(nlohmann::json(r)),
            R"({"blocked":null,"bytes":0,"category":"ai","default_selected":false,"description":{"en":"e","es":"d"},)"
            R"("disposal":"trash","files":0,"item_count":0,"items":[],"items_truncated":false,"rule_id":"ai.huggingface",)"
            R"("running_apps":[],"safety":"review","title":{"en":"Models","es":"Modelos"}})");
}

TEST(CleanupForms, ItemsBlockedAndBigNumbers) {
  scan::Item i;
  i.path = std::string("/h/a");
  i.name = std::string("a");
  // The largest uint64, 18446744073709551615, must come out as an exact integer. The unset
  // modified time prints null, and once set it prints the plain number.
  i.bytes = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(line(nlohmann::json(i)),
            R"({"bytes":18446744073709551615,"files":0,"is_dir":false,"modified":null,"name":"a","path":"/h/a"})");
  i.modified = 1700000000;
  EXPECT_EQ(nlohmann::json(i)["modified"], 1700000000u);
  // A Blocked value prints as its kind name and its path.
  EXPECT_EQ(line(nlohmann::json(collect::Blocked{collect::BlockedKind::symlink, "/h/l"})),
            R"({"kind":"symlink","path":"/h/l"})");
  EXPECT_EQ(line(nlohmann::json(collect::Blocked{collect::BlockedKind::permission_denied, "/h/p"})),
            R"({"kind":"permission_denied","path":"/h/p"})");
}

TEST(CleanupForms, ScanAndCleanReports) {
  scan::ScanReport s;
  s.platform = Platform::windows;
  EXPECT_EQ(line(nlohmann::json(s)),
            R"({"cancelled":false,"duration_ms":0,"platform":"windows","rules":[],"selected_bytes":0,"total_bytes":0})");
  clean::CleanReport c;
  // Going by the expected line, these fields are rule_id, freed_bytes, removed, skipped: "c.d"
  // shows freed_bytes 5 and removed 1, and a missing skip reason prints null. The report's own
  // totals stay 0, so the form writes the stored totals rather than summing the rules.
  c.rules.push_back({"a.b", 0, 0, "app_running:x,y"});
  c.rules.push_back({"c.d", 5, 1, std::nullopt});
  c.failures.push_back({"/h/x", "Permission denied"});
  EXPECT_EQ(line(nlohmann::json(c)),
            R"({"cancelled":false,"dry_run":false,"duration_ms":0,"failures":[{"error":"Permission denied","path":"/h/x"}],)"
            R"("freed_bytes":0,"removed":0,"rules":[{"freed_bytes":0,"removed":0,"rule_id":"a.b","skipped":"app_running:x,y"},)"
            R"({"freed_bytes":5,"removed":1,"rule_id":"c.d","skipped":null}]})");
}

// Defaults show up unset: category system_junk, default_selected true, disposal delete, mode
// contents, safety safe. Targets keeps a key for all three platforms, with empty lists where
// nothing is set.
TEST(CleanupForms, RuleWithDefaultsAndEveryPlatformsTargets) {
  rules::Rule r;
  r.id = "x.y";
  r.targets.linux = {"~/a"};
  EXPECT_EQ(line(nlohmann::json(r)),
            R"({"category":"system_junk","default_selected":true,"description":{"en":"","es":""},"disposal":"delete",)"
            R"("exclude":[],"id":"x.y","min_age_days":0,"mode":"contents","requires_closed":[],"safety":"safe",)"
            R"("targets":{"linux":["~/a"],"macos":[],"windows":[]},"title":{"en":"","es":""}})");
}

}  // namespace
}  // namespace sorvel
