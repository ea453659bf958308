#include "kit/cleanup/cleanup_selection.h"

#include <gtest/gtest.h>

namespace sorvel::kit {
namespace {

ScanItem item(const char* path, std::uint64_t bytes) {
  ScanItem i;
  i.path = path;
  i.bytes = bytes;
  return i;
}

RuleReport rule(const char* id, RuleCategory category, std::uint64_t bytes, std::vector<ScanItem> items,
                bool isDefault = true) {
  RuleReport r;
  r.ruleId = id;
  r.category = category;
  r.bytes = bytes;
  r.items = std::move(items);
  r.defaultSelected = isDefault;
  return r;
}

// A small scan: a complete rule, a truncated one, and rules of other kinds.
class Selection : public ::testing::Test {
 protected:
  Selection() {
    report.rules = {
        rule("logs", RuleCategory::systemJunk, 600, {item("/c", 100), item("/a", 200), item("/b", 300)}),
        rule("cache", RuleCategory::systemJunk, 5000, {item("/d", 1000), item("/e", 1000)}),
        rule("extra", RuleCategory::systemJunk, 10, {item("/f", 10)}, false),
        rule("trash", RuleCategory::trash, 70, {item("/t", 70)}),
    };
    report.rules[1].itemsTruncated = true;
  }
  const RuleReport& r(int i) const { return report.rules[static_cast<std::size_t>(i)]; }
  ScanReport report;
};

TEST_F(Selection, DefaultSkipsRulesThatAreNotReady) {
  ScanReport scan;
  scan.rules = {rule("busy", RuleCategory::browser, 3000, {}), rule("none", RuleCategory::browser, 0, {})};
  scan.rules[0].runningApps = {"Safari"};
  const CleanupSelection s(scan);
  EXPECT_EQ(s.bytes(scan), 0u);
  EXPECT_TRUE(s.ruleIds(scan).isEmpty());

  CleanupSelection t = s;
  t.toggle(scan.rules[0]);
  t.toggle(scan.rules[1]);
  EXPECT_EQ(t, s);  // a rule that is not ready cannot be ticked
  EXPECT_EQ(CleanupSelection(report).ruleIds(report), (QStringList{"logs", "cache", "trash"}));
}

TEST_F(Selection, UntickingItemsAndTickingTheRuleAgain) {
  CleanupSelection s(report);
  s.toggle(r(0).items[0], r(0));
  s.toggle(r(0).items[1], r(0));
  EXPECT_EQ(s.bytes(r(0)), 300u);
  EXPECT_FALSE(s.contains(r(0).items[0], r(0)));
  s.toggle(r(0));  // untick the rule: its exclusions stay but do nothing
  EXPECT_EQ(s.bytes(r(0)), 0u);
  EXPECT_TRUE(s.excludedPaths(report).isEmpty());
  s.toggle(r(0));  // tick it again: whole
  EXPECT_TRUE(s.contains(r(0).items[0], r(0)));
  EXPECT_TRUE(s.contains(r(0).items[1], r(0)));
  EXPECT_EQ(s.bytes(r(0)), 600u);
}

TEST_F(Selection, UntickingEveryListedItem) {
  CleanupSelection s(report);
  for (const auto& i : r(0).items) s.toggle(i, r(0));
  EXPECT_FALSE(s.contains(r(0)));
  EXPECT_TRUE(s.excluded.isEmpty());

  for (const auto& i : r(1).items) s.toggle(i, r(1));
  EXPECT_TRUE(s.contains(r(1)));  // truncated: the unlisted rest is still cleaned
  EXPECT_EQ(s.bytes(r(1)), 3000u);
  EXPECT_EQ(s.excludedPaths(report), (QStringList{"/d", "/e"}));
}

TEST_F(Selection, TickingOneItemOfAnUntickedRule) {
  CleanupSelection s;
  s.toggle(r(0).items[1], r(0));
  EXPECT_TRUE(s.contains(r(0)));
  EXPECT_FALSE(s.contains(r(0).items[0], r(0)));
  EXPECT_TRUE(s.contains(r(0).items[1], r(0)));
  EXPECT_FALSE(s.contains(r(0).items[2], r(0)));
  EXPECT_EQ(s.bytes(r(0)), 200u);
  // Sorted, whatever the rule's order: /b before /c.
  EXPECT_EQ(s.excludedPaths(report), (QStringList{"/b", "/c"}));
}

TEST_F(Selection, BytesNeverGoBelowZero) {
  const ScanReport small{{}, 0, 0, 0, {rule("r", RuleCategory::developer, 1000, {item("/x", 700), item("/y", 500)})}};
  CleanupSelection s(small);
  s.excluded = {"/x", "/y"};
  EXPECT_EQ(s.bytes(small.rules[0]), 0u);
  EXPECT_EQ(s.bytes(small), 0u);
}

TEST_F(Selection, Categories) {
  CleanupSelection s(report);
  s.toggle(r(2));  // ticked by hand, not a default rule
  EXPECT_TRUE(s.contains(RuleCategory::systemJunk, report));
  s.toggle(RuleCategory::systemJunk, report);  // every default ticked: all three go
  EXPECT_FALSE(s.contains(r(0)));
  EXPECT_FALSE(s.contains(r(1)));
  EXPECT_FALSE(s.contains(r(2)));
  s.excluded.insert("/a");
  s.toggle(RuleCategory::systemJunk, report);  // ticks the defaults again, whole
  EXPECT_TRUE(s.contains(r(0).items[1], r(0)));
  EXPECT_FALSE(s.contains(r(2)));

  // A category whose only ready rules are not defaults: toggling does nothing.
  ScanReport dev;
  dev.rules = {rule("npm", RuleCategory::developer, 10, {}, false)};
  CleanupSelection t;
  t.toggle(RuleCategory::developer, dev);
  EXPECT_FALSE(t.contains(RuleCategory::developer, dev));
  t.toggle(dev.rules[0]);
  EXPECT_TRUE(t.contains(RuleCategory::developer, dev));
  t.toggle(RuleCategory::developer, dev);
  EXPECT_TRUE(t.contains(dev.rules[0]));
}

TEST_F(Selection, RuleIdsFollowTheReportAndTrashMeansForGood) {
  CleanupSelection s;
  s.toggle(r(3));
  s.toggle(r(1));
  s.toggle(r(0));
  EXPECT_EQ(s.ruleIds(report), (QStringList{"logs", "cache", "trash"}));
  EXPECT_TRUE(s.includesPermanentRemoval(report));
  s.toggle(r(3));
  EXPECT_FALSE(s.includesPermanentRemoval(report));  // delete disposal elsewhere does not count
}

TEST_F(Selection, ExcludedPathsSortByComposedCharacters) {
  // "é" decomposed (e + U+0301) sorts as the composed U+00E9, after "z".
  const QString decomposed = QString("/e") + QChar(0x0301);
  const QString astral = QString("/") + QString::fromUcs4(U"\U0001F600");
  const QString high = QString("/") + QChar(0xFF5E);
  ScanReport scan;
  scan.rules = {rule("r", RuleCategory::browser, 10, {})};
  for (const QString& p : {astral, decomposed, high, QString("/z")}) {
    ScanItem i;
    i.path = p;
    scan.rules[0].items.push_back(i);
  }
  CleanupSelection s(scan);
  s.excluded = {astral, decomposed, high, "/z"};
  EXPECT_EQ(s.excludedPaths(scan), (QStringList{"/z", decomposed, high, astral}));
}

}  // namespace
}  // namespace sorvel::kit
