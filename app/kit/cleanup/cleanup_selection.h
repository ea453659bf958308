#pragma once
// What a clean should include after a scan: the ticked rules and the
// unticked items of those rules. Meaningful only against the report it was
// built from; only rules that are ready take part.
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>

#include "kit/core/engine_models.h"

namespace sorvel::kit {

struct CleanupSelection {
  QSet<QString> rules;     // ids of the ticked rules
  QSet<QString> excluded;  // paths of unticked items (shared by every rule that lists them)

  CleanupSelection() = default;
  // The default selection of a scan: its ready default rules, nothing excluded.
  explicit CleanupSelection(const ScanReport& report);

  bool contains(const RuleReport& rule) const;
  bool contains(const ScanItem& item, const RuleReport& in) const;
  bool contains(RuleCategory category, const ScanReport& in) const;

  void toggle(const RuleReport& rule);
  void toggle(const ScanItem& item, const RuleReport& in);
  void toggle(RuleCategory category, const ScanReport& in);

  // Selected bytes of one rule (its total less its unticked listed items,
  // never below zero) and of a whole report.
  std::uint64_t bytes(const RuleReport& of) const;
  std::uint64_t bytes(const ScanReport& in) const;

  // The arguments of the clean: ticked rule ids in report order, and the
  // unticked listed items of ticked rules, sorted.
  QStringList ruleIds(const ScanReport& in) const;
  QStringList excludedPaths(const ScanReport& in) const;

  // A ticked rule empties the Trash.
  bool includesPermanentRemoval(const ScanReport& in) const;

  bool operator==(const CleanupSelection&) const = default;
};

}  // namespace sorvel::kit
