/*
 * Turns application-inventory and startup records into nlohmann JSON objects; the library finds
 * each to_json through the record's namespace, so vectors and optionals of these records, such as
 * an app's leftovers or a report's items, go through the same functions. Enum fields are written
 * as their name text, and optional fields go through or_null, becoming null when absent. Every
 * object is rebuilt from an empty object, so each key is present in every output.
 */
#include "cli/forms_apps.h"

#include "cli/forms_cleanup.h"
#include "cli/forms_common.h"

#include <string>

namespace sorvel {

using cli::or_null;

namespace apps {

// Every pair has a string key, so the library builds an object rather than an array from this
// initializer list.
void to_json(nlohmann::json& j, const Leftover& l) {
  j = {{"path", l.path}, {"kind", l.kind}, {"bytes", l.bytes}, {"matched_by", l.matched_by}};
}

void to_json(nlohmann::json& j, const AppInfo& a) {
  // Resetting to an empty object drops whatever j held before, so the keys assigned below are the
  // only ones written.
  j = nlohmann::json::object();
  j["id"] = a.id;
  j["name"] = a.name;
  j["bundle_id"] = or_null(a.bundle_id);
  j["version"] = or_null(a.version);
  j["publisher"] = or_null(a.publisher);
  j["path"] = a.path;
  j["bytes"] = a.bytes;
  j["is_running"] = a.is_running;
  j["is_system"] = a.is_system;
  j["removable"] = a.removable;
  // Each Leftover element goes through the overload above.
  j["leftovers"] = a.leftovers;
  j["leftovers_bytes"] = a.leftovers_bytes;
  j["uninstall_command"] = or_null(a.uninstall_command);
  // The source is written as its name text, not its numeric value.
  j["source"] = std::string(name(a.source));
}

void to_json(nlohmann::json& j, const AppsReport& r) {
  j = nlohmann::json::object();
  // Each AppInfo goes through its overload above, so every app carries its own nested leftovers
  // array.
  j["apps"] = r.apps;
  j["total_bytes"] = r.total_bytes;
  j["duration_ms"] = r.duration_ms;
  j["cancelled"] = r.cancelled;
}

void to_json(nlohmann::json& j, const UninstallReport& r) {
  j = nlohmann::json::object();
  j["app"] = r.app;
  // The status goes out as name text; reason and command are null when absent.
  j["status"] = std::string(name(r.status));
  j["reason"] = or_null(r.reason);
  j["command"] = or_null(r.command);
  j["removed"] = r.removed;
  j["failures"] = r.failures;
  j["freed_bytes"] = r.freed_bytes;
}

}  // namespace apps

namespace startup {

void to_json(nlohmann::json& j, const StartupItem& i) {
  j = nlohmann::json::object();
  j["id"] = i.id;
  j["name"] = i.name;
  j["label"] = or_null(i.label);
  j["program"] = or_null(i.program);
  j["path"] = or_null(i.path);
  j["location"] = std::string(name(i.location));
  j["removable"] = i.removable;
  j["needs_admin"] = i.needs_admin;
  // These three optional flags are null when absent, not false.
  j["run_at_load"] = or_null(i.run_at_load);
  j["keep_alive"] = or_null(i.keep_alive);
  j["enabled"] = or_null(i.enabled);
  j["owner_app"] = or_null(i.owner_app);
  j["toggleable"] = i.toggleable;
}

void to_json(nlohmann::json& j, const StartupReport& r) {
  j = nlohmann::json::object();
  // Each item goes through the StartupItem overload above.
  j["items"] = r.items;
  j["duration_ms"] = r.duration_ms;
}

void to_json(nlohmann::json& j, const StartupRemoveReport& r) {
  // Initializer-list form with string keys, giving an object with all four keys; reason and error
  // are null when absent.
  j = {{"id", r.id}, {"status", std::string(name(r.status))}, {"reason", or_null(r.reason)}, {"error", or_null(r.error)}};
}

}  // namespace startup
}  // namespace sorvel
