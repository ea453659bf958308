// Dispatch rows of `rules`, `scan` and `clean`.
#include "cli/dispatch.h"
#include "cli/forms_cleanup.h"
#include "core/clean.h"
#include "core/rules.h"
#include "core/scan.h"

namespace sorvel::cli {

nlohmann::json row(const cmd::Rules&, Context& context) {
  const Platform platform = context.env.platform();
  nlohmann::json list = nlohmann::json::array();
  for (const rules::Rule* r : rules::for_platform(context.rules, platform)) list.push_back(*r);
  nlohmann::json result = nlohmann::json::object();
  result["event"] = "rules";
  result["platform"] = std::string(platform_name(platform));
  result["rules"] = std::move(list);
  return result;
}

nlohmann::json row(const cmd::Scan& command, Context& context) {
  scan::ScanOptions options;
  options.rules = command.rules;
  options.max_items = command.max_items;
  nlohmann::json result = nlohmann::json::object();
  result["event"] = "scan_report";
  result["report"] = scan::scan(context.env, context.rules, options, context.sink);
  return result;
}

nlohmann::json row(const cmd::Clean& command, Context& context) {
  clean::CleanOptions options;
  options.rules = command.rules;
  options.exclude = command.exclude;
  options.dry_run = command.dry_run;
  nlohmann::json result = nlohmann::json::object();
  result["event"] = "clean_report";
  result["report"] = clean::clean(context.env, context.rules, options, context.sink);
  return result;
}

}  // namespace sorvel::cli
