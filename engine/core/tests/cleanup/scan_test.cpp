#include "core/cleanup/scan.h"

#include <atomic>

#include <gtest/gtest.h>

#include "core/cleanup/size.h"
#include "core/tests/cleanup/cleanup_fixture.h"

namespace sorvel::scan {
namespace {

namespace fs = std::filesystem;
using testing::make_rule;
using testing::Recorder;
using testing::TempHome;

TEST(Scan, ReportsEveryRuleOfThePlatformInOrderWithEvents) {
  TempHome home;
  home.file(".cache/a/x", 5000);
  home.file(".npm/_cacache/y", 100);
  const auto rules = rules::builtin();
  Recorder rec;
  const ScanReport r = scan(Env::sandboxed(Platform::linux, home.path()), rules, {}, rec.sink());
  EXPECT_EQ(r.platform, Platform::linux);
  EXPECT_FALSE(r.cancelled);
  ASSERT_EQ(r.rules.size(), 10u);
  EXPECT_EQ(r.rules.front().rule_id, "ai.huggingface");
  EXPECT_EQ(r.rules.back().rule_id, "trash.user");
  ASSERT_EQ(rec.events.size(), 20u);
  for (std::size_t i = 0; i < r.rules.size(); ++i) {
    const auto& started = std::get<RuleStarted>(rec.events[2 * i]);
    const auto& finished = std::get<RuleFinished>(rec.events[2 * i + 1]);
    EXPECT_EQ(started.rule_id, r.rules[i].rule_id);
    EXPECT_EQ(started.index, i);
    EXPECT_EQ(started.total, 10u);
    EXPECT_EQ(finished.index, i);
    EXPECT_EQ(finished.bytes, r.rules[i].bytes);
    EXPECT_EQ(finished.item_count, r.rules[i].item_count);
  }
  const RuleReport* caches = nullptr;
  const RuleReport* npm = nullptr;
  std::uint64_t total = 0;
  for (const RuleReport& rr : r.rules) {
    total += rr.bytes;
    if (rr.rule_id == "system.user_caches") caches = &rr;
    if (rr.rule_id == "dev.npm_cache") npm = &rr;
  }
  ASSERT_TRUE(caches && npm);
  ASSERT_EQ(caches->items.size(), 1u);
  const Item& item = caches->items[0];
  EXPECT_EQ(item.path, (home / ".cache/a").string());
  EXPECT_EQ(item.name, "a");
  EXPECT_TRUE(item.is_dir);
  EXPECT_EQ(item.files, 1u);
  EXPECT_EQ(item.bytes, testing::blocks_of(home / ".cache/a") + testing::blocks_of(home / ".cache/a/x"));
  EXPECT_TRUE(item.modified.has_value());
  EXPECT_EQ(caches->title.en, "User caches");
  EXPECT_FALSE(caches->blocked.has_value());
  EXPECT_EQ(r.total_bytes, total);
  EXPECT_EQ(r.selected_bytes, caches->bytes + npm->bytes);
}

TEST(Scan, SelectsRequestedIdsOnce) {
  TempHome home;
  const auto rules = rules::builtin();
  const Env env = Env::sandboxed(Platform::linux, home.path());
  ScanOptions options;
  options.rules = std::vector<std::string>{"no.such", "trash.user", "trash.user", "System.User_caches"};
  const ScanReport r = scan(env, rules, options, discard_event);
  ASSERT_EQ(r.rules.size(), 1u);
  EXPECT_EQ(r.rules[0].rule_id, "trash.user");
  options.rules = std::vector<std::string>{};
  EXPECT_TRUE(scan(env, rules, options, discard_event).rules.empty());
}

TEST(Scan, OrdersBiggestFirstThenByNameAndCaps) {
  TempHome home;
  home.file("c/b", 9000);
  home.file("c/a", 1);
  home.file("c/B", 1);
  home.file("c/ab", 1);
  home.file("d/a", 1);
  const std::vector<rules::Rule> rules = {make_rule("x.first", {"~/c"}), make_rule("x.second", {"~/d/a", "~/c/a"}, rules::Mode::item)};
  const Env env = Env::sandboxed(Platform::linux, home.path());
  ScanOptions options;
  const ScanReport r = scan(env, rules, options, discard_event);
  std::vector<std::string> names;
  for (const Item& i : r.rules[0].items) names.push_back(i.name);
  EXPECT_EQ(names, (std::vector<std::string>{"b", "B", "a", "ab"}));
  // x.second: "~/c/a" is claimed by the first rule, "~/d/a" is its own.
  ASSERT_EQ(r.rules[1].items.size(), 1u);

  options.max_items = 0;
  const ScanReport capped = scan(env, rules, options, discard_event);
  EXPECT_TRUE(capped.rules[0].items.empty());
  EXPECT_TRUE(capped.rules[0].items_truncated);
  EXPECT_EQ(capped.rules[0].item_count, 4u);
  EXPECT_EQ(capped.rules[0].bytes, r.rules[0].bytes);
  EXPECT_EQ(capped.rules[0].files, 4u);
}

TEST(Scan, SameNameAndSizeKeepCollectedOrder) {
  TempHome home;
  home.file("p/x", 1);
  home.file("q/x", 1);
  const std::vector<rules::Rule> rules = {make_rule("x.two", {"~/q/x", "~/p/x"}, rules::Mode::item)};
  const ScanReport r = scan(Env::sandboxed(Platform::linux, home.path()), rules, {}, discard_event);
  ASSERT_EQ(r.rules[0].items.size(), 2u);
  EXPECT_EQ(r.rules[0].items[0].path, (home / "q/x").string());
  EXPECT_EQ(r.rules[0].items[1].path, (home / "p/x").string());
}

TEST(Scan, CapsALongListAtTheBiggest) {
  TempHome home;
  for (int i = 0; i < 250; ++i) home.file("many/f" + std::to_string(i), i < 200 ? 8192 : 1);
  const std::vector<rules::Rule> rules = {make_rule("x.many", {"~/many"})};
  Recorder rec;
  const ScanReport r = scan(Env::sandboxed(Platform::linux, home.path()), rules, {}, rec.sink());
  EXPECT_EQ(r.rules[0].items.size(), 200u);
  EXPECT_TRUE(r.rules[0].items_truncated);
  EXPECT_EQ(std::get<RuleFinished>(rec.events.back()).item_count, 250u);
  for (const Item& i : r.rules[0].items) EXPECT_GE(i.bytes, 8192u) << i.name;
}

TEST(Scan, RunningApplicationsAndDefaultSelectionDecideSelectedBytes) {
  TempHome home;
  home.file("a/x", 5000);
  home.file("b/y", 5000);
  home.file("c/z", 5000);
  std::vector<rules::Rule> rules = {make_rule("x.running", {"~/a"}), make_rule("x.optional", {"~/b"}), make_rule("x.plain", {"~/c"})};
  rules[0].requires_closed = {"core_tests"};  // this test program
  rules[1].default_selected = false;
  const ScanReport r = scan(Env::sandboxed(Platform::linux, home.path()), rules, {}, discard_event);
  EXPECT_EQ(r.rules[0].running_apps, (std::vector<std::string>{"core_tests"}));
  EXPECT_GT(r.rules[0].bytes, 0u);
  EXPECT_EQ(r.total_bytes, r.rules[0].bytes + r.rules[1].bytes + r.rules[2].bytes);
  EXPECT_EQ(r.selected_bytes, r.rules[2].bytes);
}

// The Trash rule counts the things in the Trash: a thing's entry in `files`
// is its item, measured together with its record in `info`; an entry without
// a record and a record without an entry are items of their own. The list is
// ordered and cut by those sizes.
TEST(Scan, TrashCountsEachThrownAwayThingOnce) {
  TempHome home;
  const testing::TrashOfFour trash(home);
  const auto rules = rules::builtin();
  ScanOptions options;
  options.rules = std::vector<std::string>{"trash.user"};
  Recorder rec;
  const ScanReport r = scan(Env::sandboxed(Platform::linux, home.path()), rules, options, rec.sink());
  ASSERT_EQ(r.rules.size(), 1u);
  const RuleReport& rule = r.rules[0];
  EXPECT_EQ(rule.item_count, 4u);
  EXPECT_EQ(std::get<RuleFinished>(rec.events.back()).item_count, 4u);
  const auto record = [&](const char* name) { return testing::blocks_of(trash.root / "info" / name); };
  const struct {
    const char* path;
    std::uint64_t bytes;
    std::uint64_t files;
  } expected[] = {
      {"files/carpeta-vieja", size::measure(trash.root / "files/carpeta-vieja").bytes + record("carpeta-vieja.trashinfo"), 3},
      {"files/informe.pdf", testing::blocks_of(trash.root / "files/informe.pdf") + record("informe.pdf.trashinfo"), 2},
      {"files/sin-registro.txt", testing::blocks_of(trash.root / "files/sin-registro.txt"), 1},
      {"info/sin-archivo.odt.trashinfo", record("sin-archivo.odt.trashinfo"), 1},
  };
  ASSERT_EQ(rule.items.size(), 4u);
  std::uint64_t bytes = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(expected[i].path);
    EXPECT_EQ(rule.items[i].path, (trash.root / expected[i].path).string());
    EXPECT_EQ(rule.items[i].bytes, expected[i].bytes);
    EXPECT_EQ(rule.items[i].files, expected[i].files);
    bytes += expected[i].bytes;
  }
  EXPECT_TRUE(rule.items[0].is_dir);
  EXPECT_EQ(rule.items[0].name, "carpeta-vieja");
  EXPECT_EQ(rule.bytes, bytes);
  EXPECT_EQ(rule.files, 7u);

  options.max_items = 1;
  const ScanReport capped = scan(Env::sandboxed(Platform::linux, home.path()), rules, options, discard_event);
  ASSERT_EQ(capped.rules[0].items.size(), 1u);
  EXPECT_EQ(capped.rules[0].items[0].name, "carpeta-vieja");
  EXPECT_TRUE(capped.rules[0].items_truncated);
  EXPECT_EQ(capped.rules[0].item_count, 4u);
}

TEST(Scan, CancelledBeforeItStartsReportsNothing) {
  TempHome home;
  home.file(".cache/a", 10);
  const auto rules = rules::builtin();
  const std::atomic<bool> cancel{true};
  Recorder rec;
  const ScanReport r = scan_cancellable(Env::sandboxed(Platform::linux, home.path()), rules, {}, cancel, rec.sink());
  EXPECT_TRUE(r.cancelled);
  EXPECT_TRUE(r.rules.empty());
  EXPECT_EQ(r.total_bytes, 0u);
  EXPECT_EQ(r.selected_bytes, 0u);
  EXPECT_TRUE(rec.events.empty());
}

TEST(Scan, ItemOfAMissingPathMeasuresNothing) {
  TempHome home;
  const Item i = scan_item(home / "gone");
  EXPECT_EQ(i.name, "gone");
  EXPECT_EQ(i.bytes, 0u);
  EXPECT_FALSE(i.modified.has_value());
  // A path without a final name (as "/" is) names nothing; a small tree of
  // the test's own stands in for "/", which would measure the whole machine.
  home.file("sub/f", 10);
  const Item unnamed = scan_item(home.path() / "sub/");
  EXPECT_EQ(unnamed.name, "");
  EXPECT_EQ(unnamed.files, 1u);
}

}  // namespace
}  // namespace sorvel::scan
