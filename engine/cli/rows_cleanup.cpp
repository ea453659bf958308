// Dispatch rows of `rules`, `scan` and `clean`, the only subcommands that
// read the built-in cleanup catalogue.
#include "cli/dispatch.h"
#include "cli/forms_cleanup.h"
#include "cli/run.h"
#include "core/cleanup/clean.h"
#include "core/cleanup/rules.h"
#include "core/cleanup/scan.h"

namespace sorvel::cli {

nlohmann::json row(const cmd::Rules&, Context& context) {
  const Platform platform = context.env.platform();
  nlohmann::json list = nlohmann::json::array();
  const std::vector<rules::Rule> all = rules::builtin();
  for (const rules::Rule* r : rules::for_platform(all, platform)) list.push_back(*r);
  nlohmann::json result = result_object("rules", "rules", std::move(list));
  result["platform"] = std::string(platform_name(platform));
  return result;
}

nlohmann::json row(const cmd::Scan& command, Context& context) {
  scan::ScanOptions options;
  options.rules = command.rules;
  options.max_items = command.max_items;
  return result_object("scan_report", "report", scan::scan(context.env, rules::builtin(), options, context.sink));
}

nlohmann::json row(const cmd::Clean& command, Context& context) {
  clean::CleanOptions options;
  options.rules = command.rules;
  options.exclude = command.exclude;
  options.dry_run = command.dry_run;
  // A stop asked by a signal ends the clean after what it is removing, with
  // its report.
  return result_object("clean_report", "report",
                       clean::clean_cancellable(context.env, rules::builtin(), options, stop_at_signal(), context.sink));
}

}  // namespace sorvel::cli
