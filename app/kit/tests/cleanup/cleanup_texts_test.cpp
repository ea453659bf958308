/*
 * Checks the Spanish texts that the cleanup screens build from scan results: the health line, the
 * notice over a category, each rule's notice and second line, the remainder under a cut item list,
 * and which categories and rules are shown. Tests build RuleReport values with the helpers below
 * and compare each result against a table of rows. The rows also fix which condition wins when a
 * rule has several: running apps, then a blocked folder, then review.
 */
#include "kit/cleanup/cleanup_texts.h"

#include <gtest/gtest.h>

namespace sorvel::kit {
namespace {

// Base report with the id as both title forms and three items; bytes of 0 give the cases below
// where a rule found nothing.
RuleReport rule(const char* id, RuleCategory category, std::uint64_t bytes) {
  RuleReport r;
  r.ruleId = QString::fromLatin1(id);
  r.category = category;
  r.title = {QString::fromLatin1(id), QString::fromLatin1(id)};
  r.bytes = bytes;
  r.itemCount = 3;
  return r;
}

// Each helper takes the report by value and returns the changed copy, so calls nest, as in
// running(blocked(review(one), denied), ...).
RuleReport running(RuleReport r, std::vector<QString> apps) {
  r.runningApps = std::move(apps);
  return r;
}

// The path is the same for both kinds, so only the kind can change the text.
RuleReport blocked(RuleReport r, Blocked::Kind kind) {
  r.blocked = Blocked{kind, QStringLiteral("/home/ana/.local/share/Trash")};
  return r;
}

RuleReport review(RuleReport r) {
  r.safety = Safety::review;
  return r;
}

const auto denied = Blocked::Kind::permissionDenied;
const auto link = Blocked::Kind::symlink;

TEST(CleanupTexts, HealthLineByWhatIsKnown) {
  // Known sizes; noDisk leaves them unset and gets no size part, the same as having no system
  // info.
  SystemInfo disk;
  disk.diskTotal = 494000000000;
  disk.diskAvailable = 45200000000;
  const SystemInfo noDisk;
  // Sizes are decimal gigabytes with a comma: 45200000000 reads 45,2 GB and 494000000000 reads 494
  // GB. An unknown health shows an ellipsis in place of the status word.
  const struct {
    std::optional<Health> health;
    std::optional<SystemInfo> system;
    const char* text;
  } rows[] = {
      {Health{HealthStatus::good, 80, {}}, disk, "Salud: Buena · 45,2 GB libres de 494 GB"},
      {Health{HealthStatus::attention, 40, {}}, std::nullopt, "Salud: Requiere atención"},
      {Health{HealthStatus::critical, 10, {}}, noDisk, "Salud: Crítica"},
      {std::nullopt, disk, "Salud: … · 45,2 GB libres de 494 GB"},
      {std::nullopt, std::nullopt, "Salud: …"},
  };
  for (const auto& row : rows) EXPECT_EQ(CleanupTexts::healthText(row.health, row.system), QString::fromUtf8(row.text));
}

TEST(CleanupTexts, CategoryNoticeRunningAppsWinThenPermissionThenReview) {
  const auto a = rule("a", RuleCategory::browser, 100);
  // Any running app names only the first app listed, even beside a rule to review; a permission
  // denial beats review; review speaks only for a rule that found bytes.
  const struct {
    std::vector<RuleReport> rules;
    std::optional<QString> notice;
  } rows[] = {
      {{review(a), running(rule("b", RuleCategory::browser, 5), {"Safari", "Chrome"})},
       QStringLiteral("Cierra Safari para limpiar esto")},
      {{blocked(rule("t", RuleCategory::trash, 0), denied)}, QStringLiteral("Necesita Acceso total al disco")},
      {{review(a), blocked(rule("t", RuleCategory::trash, 0), denied)}, QStringLiteral("Necesita Acceso total al disco")},
      {{a, review(rule("r", RuleCategory::browser, 7))}, QStringLiteral("Revísalo antes de borrarlo")},
      // A rule to review that found nothing, and a link, say nothing.
      {{review(rule("r", RuleCategory::browser, 0)), blocked(rule("l", RuleCategory::browser, 9), link)}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(CleanupTexts::categoryNotice(row.rules), row.notice);
}

TEST(CleanupTexts, RuleNoticeAndSecondLine) {
  using Line = CleanupTexts::SecondLine;
  auto one = rule("one", RuleCategory::ai, 10);
  one.itemCount = 1;
  auto many = rule("many", RuleCategory::ai, 10);
  many.itemCount = 1234;
  auto none = rule("none", RuleCategory::ai, 10);
  none.itemCount = 0;
  // Per rule, a symlink block gets its own notice. The second line is the notice flagged true,
  // else the review hint or the item count flagged false; only 1 is singular, and 1234 has no
  // separator.
  const struct {
    RuleReport rule;
    std::optional<QString> notice;
    Line line;
  } rows[] = {
      {running(blocked(review(one), denied), {"Firefox"}), QStringLiteral("Cierra Firefox para limpiar esto"),
       {QStringLiteral("Cierra Firefox para limpiar esto"), true}},
      {blocked(one, denied), QStringLiteral("Necesita Acceso total al disco"),
       {QStringLiteral("Necesita Acceso total al disco"), true}},
      {blocked(many, link), QStringLiteral("Omitido: la carpeta es un enlace"),
       {QStringLiteral("Omitido: la carpeta es un enlace"), true}},
      {review(many), std::nullopt, {QStringLiteral("Revísalo antes de limpiar"), false}},
      {one, std::nullopt, {QStringLiteral("1 elemento"), false}},
      {many, std::nullopt, {QStringLiteral("1234 elementos"), false}},
      {none, std::nullopt, {QStringLiteral("0 elementos"), false}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(RuleNotice::text(row.rule), row.notice) << row.rule.ruleId.toStdString();
    EXPECT_EQ(CleanupTexts::ruleSecondLine(row.rule), row.line) << row.rule.ruleId.toStdString();
  }
}

TEST(CleanupTexts, RemainderOfACutList) {
  auto r = rule("big", RuleCategory::developer, 1000);
  // The list holds 200 items. The remainder is itemCount minus that: 201 gives 1, 12545 gives
  // 12345. It is only shown when the report is marked truncated and the count is higher than the
  // list.
  r.items.resize(200);
  const struct {
    std::int64_t count;
    bool truncated;
    std::optional<QString> line;
  } rows[] = {
      {201, true, QStringLiteral("Y 1 elemento más pequeños.")},
      {250, true, QStringLiteral("Y 50 elementos más pequeños.")},
      {12545, true, QStringLiteral("Y 12345 elementos más pequeños.")},
      {200, false, std::nullopt},
      // A record that says it is cut but lists everything says nothing.
      {200, true, std::nullopt},
  };
  for (const auto& row : rows) {
    r.itemCount = row.count;
    r.itemsTruncated = row.truncated;
    EXPECT_EQ(CleanupTexts::remainderLine(r), row.line) << row.count;
  }
}

TEST(CleanupTexts, ShownCategoriesFollowDeclarationOrderAndVisibleRules) {
  ScanReport report;
  // Browser leads although trash is listed first. Empty-dev and the symlinked sys found 0 bytes
  // and drop out; the denied safari rule, also at 0 bytes, stays.
  report.rules = {rule("trash", RuleCategory::trash, 5), rule("empty-dev", RuleCategory::developer, 0),
                  rule("chrome", RuleCategory::browser, 9), blocked(rule("sys", RuleCategory::systemJunk, 0), link),
                  blocked(rule("safari", RuleCategory::browser, 0), denied)};
  EXPECT_EQ(CleanupTexts::shownCategories(report), (std::vector{RuleCategory::browser, RuleCategory::trash}));
  // Within a category, rules keep the report's order.
  const auto browser = CleanupTexts::categoryRules(report, RuleCategory::browser);
  ASSERT_EQ(browser.size(), 2u);
  EXPECT_EQ(browser[0].ruleId, QStringLiteral("chrome"));
  EXPECT_EQ(browser[1].ruleId, QStringLiteral("safari"));
  EXPECT_TRUE(CleanupTexts::shownCategories(std::nullopt).empty());
}

}  // namespace
}  // namespace sorvel::kit
