/*
 * Turns rule and scan reports into the Spanish display strings and lists that the result pages
 * draw. RuleNotice::text fixes the rule-level priority: a running app first, then a blocked
 * folder. ruleSecondLine and categoryNotice reuse the same running-app and permission texts, so a
 * rule card and its category card word them alike.
 */
#include "kit/cleanup/cleanup_texts.h"

#include "kit/core/byte_format.h"

namespace sorvel::kit {

namespace {

bool deniedAccess(const RuleReport& rule) {
  return rule.blocked && rule.blocked->kind == Blocked::Kind::permissionDenied;
}

QString runningText(const RuleReport& rule) {
  // Names only the first running app; callers check that the list is not empty.
  return QStringLiteral("Cierra ") + rule.runningApps.front() + QStringLiteral(" para limpiar esto");
}

const QString diskAccessText = QStringLiteral("Necesita Acceso total al disco");

}  // namespace

std::optional<QString> RuleNotice::text(const RuleReport& rule) {
  if (!rule.runningApps.empty()) return runningText(rule);
  if (!rule.blocked) return std::nullopt;
  if (rule.blocked->kind == Blocked::Kind::permissionDenied) return diskAccessText;
  // Any blocked kind other than a denied permission gets the link text.
  return QStringLiteral("Omitido: la carpeta es un enlace");
}

namespace CleanupTexts {

QString healthText(const std::optional<Health>& health, const std::optional<SystemInfo>& system) {
  QString text = QStringLiteral("Salud: ");
  text += health ? title(health->status) : QStringLiteral("…");
  if (system && system->diskTotal > 0) {
    text += QStringLiteral(" · ") + ByteFormat::string(system->diskAvailable) + QStringLiteral(" libres de ") +
            ByteFormat::string(system->diskTotal);
  }
  return text;
}

std::optional<QString> categoryNotice(const std::vector<RuleReport>& rules) {
  // Three passes make the priority independent of rule order: a running app on the last rule wins
  // over a denied rule listed first.
  for (const RuleReport& rule : rules)
    if (!rule.runningApps.empty()) return runningText(rule);
  for (const RuleReport& rule : rules)
    if (deniedAccess(rule)) return diskAccessText;
  for (const RuleReport& rule : rules)
    if (rule.safety == Safety::review && rule.bytes > 0) return QStringLiteral("Revísalo antes de borrarlo");
  return std::nullopt;
}

std::vector<RuleReport> categoryRules(const std::optional<ScanReport>& report, RuleCategory category) {
  std::vector<RuleReport> rules;
  if (!report) return rules;
  for (RuleReport& rule : report->visibleRules())
    if (rule.category == category) rules.push_back(std::move(rule));
  return rules;
}

std::vector<RuleCategory> shownCategories(const std::optional<ScanReport>& report) {
  std::vector<RuleCategory> shown;
  if (!report) return shown;
  const std::vector<RuleReport> visible = report->visibleRules();
  // Order follows allRuleCategories, not the report. The break adds each category at most once.
  for (RuleCategory category : allRuleCategories) {
    for (const RuleReport& rule : visible) {
      if (rule.category == category) {
        shown.push_back(category);
        break;
      }
    }
  }
  return shown;
}

SecondLine ruleSecondLine(const RuleReport& rule) {
  if (auto notice = RuleNotice::text(rule)) return {*notice, true};
  if (rule.safety == Safety::review) return {QStringLiteral("Revísalo antes de limpiar"), false};
  // Counts the rule's total items, not only the listed ones.
  return {itemCount(rule.itemCount), false};
}

QString itemCount(std::int64_t n) {
  if (n == 1) return QStringLiteral("1 elemento");
  return QString::number(n) + QStringLiteral(" elementos");
}

std::optional<QString> remainderLine(const RuleReport& rule) {
  if (!rule.itemsTruncated) return std::nullopt;
  // Example: 250 counted items with 200 listed gives "Y 50 elementos más pequeños."
  const std::int64_t left = rule.itemCount - static_cast<std::int64_t>(rule.items.size());
  if (left <= 0) return std::nullopt;
  return QStringLiteral("Y ") + itemCount(left) + QStringLiteral(" más pequeños.");
}

QString closeTitle(const QString& app) { return QStringLiteral("Cerrar ") + app; }

}  // namespace CleanupTexts

}  // namespace sorvel::kit
