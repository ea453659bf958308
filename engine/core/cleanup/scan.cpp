#include "core/cleanup/scan.h"

#include <oneapi/tbb/parallel_for.h>

#include <algorithm>
#include <chrono>

#include "core/cleanup/progress.h"
#include "core/cleanup/size.h"
#include "core/base/text.h"

namespace sorvel::scan {

Item scan_item(const std::filesystem::path& path) {
  const size::Measured m = size::measure(path);
  Item item;
  item.path = text::of_path(path);
  item.name = path.has_filename() ? text::of_path(path.filename()) : std::string();
  item.bytes = m.bytes;
  item.files = m.files;
  item.is_dir = m.is_dir;
  item.modified = size::unix_seconds(m.modified);
  return item;
}

std::vector<const collect::Collected*> select_rules(const std::vector<collect::Collected>& collected,
                                                    const ScanOptions& options) {
  std::vector<const collect::Collected*> out;
  for (const collect::Collected& c : collected) {
    if (!options.rules || std::find(options.rules->begin(), options.rules->end(), c.rule->id) != options.rules->end()) {
      out.push_back(&c);
    }
  }
  return out;
}

ScanReport scan(const Env& env, const std::vector<rules::Rule>& rules, const ScanOptions& options,
                const ProgressSink& sink) {
  const std::atomic<bool> never{false};
  return scan_cancellable(env, rules, options, never, sink);
}

ScanReport scan_cancellable(const Env& env, const std::vector<rules::Rule>& rules, const ScanOptions& options,
                            const std::atomic<bool>& cancel, const ProgressSink& sink) {
  const auto start = std::chrono::steady_clock::now();
  const auto collected = collect::collect(env, rules, collect::running_process_names());
  const auto selected = select_rules(collected, options);
  const std::uint64_t n = selected.size();

  ScanReport report;
  report.platform = env.platform();
  for (std::uint64_t i = 0; i < n; ++i) {
    if (cancel.load()) {
      report.cancelled = true;
      break;
    }
    const collect::Collected& c = *selected[i];
    const rules::Rule& rule = *c.rule;
    sink(RuleStarted{rule.id, i, n});

    std::vector<Item> items(c.items.size());
    tbb::parallel_for(std::size_t{0}, c.items.size(), [&](std::size_t k) {
      items[k] = scan_item(c.items[k]);
      // A companion is counted in its item's size.
      if (const auto& companion = c.companions[k]) {
        const size::Measured m = size::measure(companion->path);
        items[k].bytes += m.bytes;
        items[k].files += m.files;
      }
    });
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
      if (a.bytes != b.bytes) return a.bytes > b.bytes;
      return a.name < b.name;
    });

    RuleReport r;
    r.rule_id = rule.id;
    r.category = rule.category;
    r.title = rule.title;
    r.description = rule.description;
    r.safety = rule.safety;
    r.default_selected = rule.default_selected;
    r.disposal = rule.disposal;
    for (const Item& item : items) {
      r.bytes += item.bytes;
      r.files += item.files;
    }
    r.item_count = items.size();
    if (r.item_count > options.max_items) {
      items.resize(static_cast<std::size_t>(options.max_items));
      r.items_truncated = true;
    }
    r.items = std::move(items);
    r.running_apps = c.running;
    r.blocked = c.blocked;
    sink(RuleFinished{rule.id, i, n, r.bytes, r.item_count});
    report.rules.push_back(std::move(r));
  }
  for (const RuleReport& r : report.rules) {
    report.total_bytes += r.bytes;
    if (r.default_selected && r.running_apps.empty()) report.selected_bytes += r.bytes;
  }
  report.duration_ms = progress::elapsed_ms(start);
  return report;
}

}  // namespace sorvel::scan
