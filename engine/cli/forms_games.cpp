/*
 * Serializes preinstalled-application and game records into JSON objects. Running games and
 * sessions reuse game_json and session_json and wrap their result in a nlohmann value; the rest
 * are built key by key from an empty object. Optional fields become null through or_null, except a
 * debloat outcome's error and a step's detail, which are only written when present.
 */
#include "cli/forms_games.h"

#include "cli/forms_cleanup.h"
#include "cli/forms_common.h"

#include <string>

namespace sorvel {
using cli::or_null;

namespace debloat {

void to_json(nlohmann::json& j, const PreinstalledApp& a) {
  j = nlohmann::json::object();
  j["id"] = a.id;
  j["title"] = a.title;
  j["note"] = a.note;
  j["recommended"] = a.recommended;
  j["installed"] = a.installed;
  j["removed_by_sorvel"] = a.removed_by_sorvel;
  // Bytes, path and package are null when absent; reinstall_url is always written.
  j["bytes"] = or_null(a.bytes);
  j["path"] = or_null(a.path);
  j["package"] = or_null(a.package);
  j["reinstall_url"] = a.reinstall_url;
}

void to_json(nlohmann::json& j, const DebloatOutcome& o) {
  j = nlohmann::json::object();
  j["id"] = o.id;
  j["status"] = std::string(outcome_status_name(o.status));
  // Left out entirely when there is no error, rather than written as null.
  if (o.error) j["error"] = *o.error;
}

}  // namespace debloat

namespace gaming {

// The session file and the result line share one form; only the key order
// differs, and the result line sorts keys itself.
void to_json(nlohmann::json& j, const RunningGame& game) { j = nlohmann::json(game_json(game)); }
// A session is written from session_json's form, so optionals and reports holding a session use
// this overload.
void to_json(nlohmann::json& j, const GameSession& session) { j = nlohmann::json(session_json(session)); }

void to_json(nlohmann::json& j, const Step& s) {
  j = nlohmann::json::object();
  j["id"] = s.id;
  j["status"] = std::string(step_status_name(s.status));
  // Detail is only written when present.
  if (s.detail) j["detail"] = *s.detail;
}

void to_json(nlohmann::json& j, const GameModeReport& r) {
  j = nlohmann::json::object();
  // A present session goes through the GameSession overload above; otherwise null.
  j["session"] = or_null(r.session);
  // Each step is converted through the Step overload.
  j["steps"] = r.steps;
}

void to_json(nlohmann::json& j, const GameModeStatus& s) {
  j = nlohmann::json::object();
  j["session"] = or_null(s.session);
  j["game_running"] = s.game_running;
}

void to_json(nlohmann::json& j, const GamesReport& r) {
  j = nlohmann::json::object();
  j["running"] = r.running;
  j["libraries"] = r.libraries;
  j["network_priority"] = r.network_priority;
  // Null when the report holds no session.
  j["session"] = or_null(r.session);
}

}  // namespace gaming
}  // namespace sorvel
