/*
 * Serializes cleanup rules, scan reports and clean reports into JSON objects for result lines.
 * Nested records (targets, items, blocked entries, per-rule reports, outcomes, failures) are
 * written by their own overloads, which nlohmann finds through each record's namespace, so
 * assigning a ScanReport or CleanReport yields the whole tree of objects. Enums become their name
 * text and optional fields become null through or_null.
 */
#include "cli/forms_cleanup.h"
#include "cli/forms_common.h"

#include <string>

namespace sorvel {

using cli::or_null;

// Both language keys are always written, even when one of the texts is empty.
void to_json(nlohmann::json& j, const Localized& text) { j = {{"es", text.es}, {"en", text.en}}; }

namespace rules {

// Initializer list with string keys: an object with one key per platform, all three always
// present.
void to_json(nlohmann::json& j, const Targets& t) { j = {{"macos", t.macos}, {"windows", t.windows}, {"linux", t.linux}}; }

void to_json(nlohmann::json& j, const Rule& r) {
  j = nlohmann::json::object();
  j["id"] = r.id;
  // Category, mode, safety and disposal are each written as their name text.
  j["category"] = std::string(name(r.category));
  j["title"] = r.title;
  j["description"] = r.description;
  j["targets"] = r.targets;
  j["mode"] = std::string(name(r.mode));
  j["safety"] = std::string(name(r.safety));
  j["default_selected"] = r.default_selected;
  j["disposal"] = std::string(name(r.disposal));
  j["min_age_days"] = r.min_age_days;
  j["requires_closed"] = r.requires_closed;
  j["exclude"] = r.exclude;
}

}  // namespace rules

namespace collect {

void to_json(nlohmann::json& j, const Blocked& b) { j = {{"kind", std::string(name(b.kind))}, {"path", b.path}}; }

}  // namespace collect

namespace scan {

// An item with no modification value gets "modified": null.
void to_json(nlohmann::json& j, const Item& i) {
  j = nlohmann::json::object();
  j["path"] = i.path;
  j["name"] = i.name;
  j["bytes"] = i.bytes;
  j["files"] = i.files;
  j["is_dir"] = i.is_dir;
  j["modified"] = or_null(i.modified);
}

void to_json(nlohmann::json& j, const RuleReport& r) {
  j = nlohmann::json::object();
  j["rule_id"] = r.rule_id;
  // The report's category, safety and disposal are named through the rules namespace's name
  // overloads.
  j["category"] = std::string(rules::name(r.category));
  j["title"] = r.title;
  j["description"] = r.description;
  j["safety"] = std::string(rules::name(r.safety));
  j["default_selected"] = r.default_selected;
  j["disposal"] = std::string(rules::name(r.disposal));
  j["bytes"] = r.bytes;
  j["files"] = r.files;
  j["item_count"] = r.item_count;
  // Starting from an empty array and pushing each item through the Item overload writes [] for a
  // report with no items.
  j["items"] = nlohmann::json::array();
  for (const Item& i : r.items) j["items"].push_back(i);
  j["items_truncated"] = r.items_truncated;
  j["running_apps"] = r.running_apps;
  // A present Blocked value goes through collect's overload as a kind and path object; otherwise
  // null.
  j["blocked"] = or_null(r.blocked);
}

void to_json(nlohmann::json& j, const ScanReport& r) {
  j = nlohmann::json::object();
  // The platform is written as its name text.
  j["platform"] = std::string(platform_name(r.platform));
  j["total_bytes"] = r.total_bytes;
  j["selected_bytes"] = r.selected_bytes;
  j["duration_ms"] = r.duration_ms;
  j["rules"] = nlohmann::json::array();
  // Each rule report is converted through the RuleReport overload, items included.
  for (const RuleReport& rr : r.rules) j["rules"].push_back(rr);
  j["cancelled"] = r.cancelled;
}

}  // namespace scan

namespace clean {

void to_json(nlohmann::json& j, const RuleOutcome& o) {
  j = nlohmann::json::object();
  j["rule_id"] = o.rule_id;
  j["freed_bytes"] = o.freed_bytes;
  j["removed"] = o.removed;
  // Null unless the outcome carries a skipped value.
  j["skipped"] = or_null(o.skipped);
}

void to_json(nlohmann::json& j, const Failure& f) { j = {{"path", f.path}, {"error", f.error}}; }

void to_json(nlohmann::json& j, const CleanReport& r) {
  j = nlohmann::json::object();
  j["dry_run"] = r.dry_run;
  j["freed_bytes"] = r.freed_bytes;
  j["removed"] = r.removed;
  j["rules"] = nlohmann::json::array();
  // Outcomes and failures are each collected into arrays that stay [] when empty.
  for (const RuleOutcome& o : r.rules) j["rules"].push_back(o);
  j["failures"] = nlohmann::json::array();
  for (const Failure& f : r.failures) j["failures"].push_back(f);
  j["duration_ms"] = r.duration_ms;
  j["cancelled"] = r.cancelled;
}

}  // namespace clean
}  // namespace sorvel
