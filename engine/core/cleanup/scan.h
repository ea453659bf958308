#pragma once
// Scan: what each cleanup rule would remove, and how big it is. Changes nothing.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/cleanup/collect.h"
#include "core/base/env.h"
#include "core/base/events.h"
#include "core/cleanup/rules.h"

namespace sorvel::scan {

struct ScanOptions {
  // Rule ids to report; none means every rule.
  std::optional<std::vector<std::string>> rules;
  // Items listed per rule at most.
  std::uint64_t max_items = 200;
};

struct Item {
  std::string path;
  std::string name;  // "" when the path has no last component
  std::uint64_t bytes = 0;
  std::uint64_t files = 0;
  bool is_dir = false;
  std::optional<std::uint64_t> modified;  // Unix seconds; none before 1970 or unknown
};

struct RuleReport {
  std::string rule_id;
  rules::Category category = rules::Category::system_junk;
  Localized title;
  Localized description;
  rules::Safety safety = rules::Safety::safe;
  bool default_selected = true;
  rules::Disposal disposal = rules::Disposal::delete_;
  std::uint64_t bytes = 0;
  std::uint64_t files = 0;
  std::uint64_t item_count = 0;
  std::vector<Item> items;
  bool items_truncated = false;
  std::vector<std::string> running_apps;
  std::optional<collect::Blocked> blocked;
};

struct ScanReport {
  Platform platform = Platform::linux;
  std::uint64_t total_bytes = 0;
  std::uint64_t selected_bytes = 0;
  std::uint64_t duration_ms = 0;
  std::vector<RuleReport> rules;
  bool cancelled = false;
};

ScanReport scan(const Env& env, const std::vector<rules::Rule>& rules, const ScanOptions& options,
                const ProgressSink& sink);
// The same, stopping before the next rule once `cancel` is set.
ScanReport scan_cancellable(const Env& env, const std::vector<rules::Rule>& rules, const ScanOptions& options,
                            const std::atomic<bool>& cancel, const ProgressSink& sink);

// The collected rules to report, in catalogue order.
std::vector<const collect::Collected*> select_rules(const std::vector<collect::Collected>& collected,
                                                    const ScanOptions& options);

// One path measured.
Item scan_item(const std::filesystem::path& path);

}  // namespace sorvel::scan
