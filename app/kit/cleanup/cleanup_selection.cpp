/*
 * Records what a clean should cover for one scan report as two sets: ticked rule ids, and unticked
 * item paths. The constructor seeds it from the report's ready, default-selected rules. The toggle
 * overloads edit the sets per item, rule or category, and the contains overloads read them back.
 * Every query takes the report as an argument, so the sets only mean something against that
 * report. The bytes, ruleIds and excludedPaths methods turn the sets into the figures and
 * arguments a clean needs.
 */
#include "kit/cleanup/cleanup_selection.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace sorvel::kit {

CleanupSelection::CleanupSelection(const ScanReport& report) {
  for (const auto& rule : report.rules) {
    if (rule.defaultSelected && rule.isReady()) rules.insert(rule.ruleId);
  }
}

// A rule that is not ready never counts as selected, even if its id is in the set.
bool CleanupSelection::contains(const RuleReport& rule) const { return rule.isReady() && rules.contains(rule.ruleId); }

bool CleanupSelection::contains(const ScanItem& item, const RuleReport& in) const {
  // Exclusions are keyed by path alone, so unticking a path unticks it in every ticked rule that
  // lists the same path.
  return contains(in) && !excluded.contains(item.path);
}

bool CleanupSelection::contains(RuleCategory category, const ScanReport& in) const {
  return std::any_of(in.rules.begin(), in.rules.end(),
                     [&](const RuleReport& r) { return r.category == category && contains(r); });
}

void CleanupSelection::toggle(const RuleReport& rule) {
  if (!rule.isReady()) return;
  if (rules.contains(rule.ruleId)) {
    // Unticking leaves the items' exclusions in place; they are cleared only when the rule is
    // ticked again.
    rules.remove(rule.ruleId);
    return;
  }
  rules.insert(rule.ruleId);
  // Ticking brings the rule back whole: each listed item's exclusion is dropped, also for any
  // other rule sharing that path.
  for (const auto& item : rule.items) excluded.remove(item.path);
}

void CleanupSelection::toggle(const ScanItem& item, const RuleReport& in) {
  if (!in.isReady()) return;
  if (!rules.contains(in.ruleId)) {
    // Ticking one item of an unticked rule ticks the rule with that item alone.
    rules.insert(in.ruleId);
    // Example: a rule listing A, B and C, with B ticked, becomes ticked with A and C excluded. A
    // truncated rule's unlisted items are never excluded, so they are cleaned too.
    for (const auto& other : in.items) {
      if (other.path != item.path) excluded.insert(other.path);
    }
    // Drops an exclusion left on this path by earlier toggles, including one made through another
    // rule listing it.
    excluded.remove(item.path);
    return;
  }
  if (excluded.contains(item.path)) {
    excluded.remove(item.path);
    return;
  }
  excluded.insert(item.path);
  const bool allExcluded = std::all_of(in.items.begin(), in.items.end(),
                                       [&](const ScanItem& i) { return excluded.contains(i.path); });
  // With a truncated list the unlisted remainder is still cleaned, so the
  // rule stays ticked.
  if (allExcluded && !in.itemsTruncated) {
    // Once every listed item is unticked, the rule itself is unticked and its exclusions are
    // cleared, so a later tick starts whole.
    rules.remove(in.ruleId);
    for (const auto& i : in.items) excluded.remove(i.path);
  }
}

void CleanupSelection::toggle(RuleCategory category, const ScanReport& in) {
  std::vector<const RuleReport*> candidates;
  for (const auto& r : in.rules) {
    // Only default-selected ready rules are candidates; a non-default rule is never ticked from
    // its category.
    if (r.category == category && r.defaultSelected && r.isReady()) candidates.push_back(&r);
  }
  // With no candidates nothing changes, even when non-default rules of the category are ticked.
  if (candidates.empty()) return;
  const bool allTicked =
      std::all_of(candidates.begin(), candidates.end(), [&](const RuleReport* r) { return rules.contains(r->ruleId); });
  if (allTicked) {
    for (const auto& r : in.rules) {
      // Unticks every rule in the category, including non-default ones ticked by hand.
      if (r.category == category) rules.remove(r.ruleId);
    }
    return;
  }
  // Otherwise ticks every candidate, whole. Example: default rules X (ticked) and Y (unticked)
  // both end ticked, with X's exclusions cleared.
  for (const RuleReport* r : candidates) {
    rules.insert(r->ruleId);
    for (const auto& item : r->items) excluded.remove(item.path);
  }
}

std::uint64_t CleanupSelection::bytes(const RuleReport& of) const {
  if (!contains(of)) return 0;
  std::uint64_t unticked = 0;
  for (const auto& item : of.items) {
    if (excluded.contains(item.path)) unticked += item.bytes;
  }
  // Example: a 500-byte rule with unticked items of 120 and 80 bytes gives 300. Listed items
  // summing to more than the rule's total give 0.
  return unticked >= of.bytes ? 0 : of.bytes - unticked;
}

std::uint64_t CleanupSelection::bytes(const ScanReport& in) const {
  std::uint64_t total = 0;
  for (const auto& r : in.rules) total += bytes(r);
  return total;
}

QStringList CleanupSelection::ruleIds(const ScanReport& in) const {
  QStringList out;
  QSet<QString> seen;
  for (const auto& r : in.rules) {
    // A rule id listed twice in the report is passed once, at its first position.
    if (contains(r) && !seen.contains(r.ruleId)) {
      seen.insert(r.ruleId);
      out << r.ruleId;
    }
  }
  return out;
}

QStringList CleanupSelection::excludedPaths(const ScanReport& in) const {
  // Sorted by Unicode scalar values after canonical composition: the byte
  // order of the composed UTF-8 form.
  std::vector<std::pair<QByteArray, QString>> keyed;
  for (const auto& r : in.rules) {
    if (!contains(r)) continue;
    for (const auto& item : r.items) {
      if (excluded.contains(item.path)) {
        // Keeps the normalized UTF-8 form as the sort key beside the original path, so the output
        // keeps the original spelling.
        keyed.emplace_back(item.path.normalized(QString::NormalizationForm_C).toUtf8(), item.path);
      }
    }
  }
  // Duplicates are kept: a path listed by two ticked rules appears twice, side by side, in report
  // order.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  QStringList out;
  for (auto& [key, path] : keyed) out << path;
  return out;
}

bool CleanupSelection::includesPermanentRemoval(const ScanReport& in) const {
  // Only the trash category counts; any ticked, ready rule in it makes the clean permanent.
  return std::any_of(in.rules.begin(), in.rules.end(),
                     [&](const RuleReport& r) { return r.category == RuleCategory::trash && contains(r); });
}

}  // namespace sorvel::kit
