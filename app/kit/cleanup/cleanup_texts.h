#pragma once
// The words the tune-up and cleanup result pages derive from a scan report:
// the health line, a category card's one warning, a rule's notice and its
// second line, the count of items the list leaves out. The pages only draw
// them; every choice between texts is made here.
#include <QString>

#include <optional>
#include <vector>

#include "kit/core/engine_models.h"

namespace sorvel::kit {

// The one-line warning of a rule: a running application first ("Cierra
// Safari para limpiar esto"), then a folder that could not be read
// ("Necesita Acceso total al disco", "Omitido: la carpeta es un enlace").
// A rule's safety plays no part.
namespace RuleNotice {
std::optional<QString> text(const RuleReport& rule);
}  // namespace RuleNotice

namespace CleanupTexts {

// "Salud: Buena · 45,2 GB libres de 494 GB"; "Salud: …" before the first
// health answer; no disk part without system figures or with a total of 0.
QString healthText(const std::optional<Health>& health, const std::optional<SystemInfo>& system);

// The warning of a category card over its rules, in three passes: the first
// rule with a running application, else the first one a permission kept
// out, else the first rule to review that found something. A folder that
// is a link gives no card notice.
std::optional<QString> categoryNotice(const std::vector<RuleReport>& rules);

// The rules of `report`'s visible rules in `category`, in report order.
std::vector<RuleReport> categoryRules(const std::optional<ScanReport>& report, RuleCategory category);
// The categories with at least one visible rule, in declaration order.
std::vector<RuleCategory> shownCategories(const std::optional<ScanReport>& report);

// The second line of a rule card: the rule's notice (`isNotice`), else
// "Revísalo antes de limpiar" for a rule to review, else its item count.
struct SecondLine {
  QString text;
  bool isNotice = false;
  bool operator==(const SecondLine&) const = default;
};
SecondLine ruleSecondLine(const RuleReport& rule);

// "1 elemento", else the count in plain digits and " elementos" (also 0).
QString itemCount(std::int64_t n);

// The line under a cut list: "Y 50 elementos más pequeños."; none when the
// list is whole. A report that lists more items than it counts says nothing.
std::optional<QString> remainderLine(const RuleReport& rule);

// The title of the button that closes a rule's first running application.
QString closeTitle(const QString& app);

}  // namespace CleanupTexts

}  // namespace sorvel::kit
