/*
 * Serializes tweak, restore-point and journal records for result lines. Tweak, RestorePoint and
 * Journal each have a one-argument to_json in this namespace, whose result the two-argument
 * overloads used by nlohmann wrap into a json value; the other records are built key by key.
 * Optional fields are left out when absent instead of being written as null.
 */
#include "cli/forms_tweaks.h"

#include <string>

namespace sorvel::tweaks {

// The one-argument to_json for Tweak builds the form; this overload lets a Tweak be assigned
// straight to a json value.
void to_json(nlohmann::json& j, const Tweak& tweak) { j = nlohmann::json(to_json(tweak)); }

void to_json(nlohmann::json& j, const TweakStatus& s) {
  // One flat object: the tweak's eleven keys, then the live status.
  j = nlohmann::json(to_json(s.tweak));
  // These keys are added to the tweak's object and would overwrite any tweak key with the same
  // name.
  j["state"] = std::string(name(s.state));
  j["undoable"] = s.undoable;
  j["needs_admin"] = s.needs_admin;
  if (s.misfit) j["misfit"] = *s.misfit;
}

void to_json(nlohmann::json& j, const TweakOutcome& o) {
  j = nlohmann::json::object();
  j["id"] = o.id;
  j["status"] = std::string(name(o.status));
  if (o.error) j["error"] = *o.error;
  // Drifted is written only when set, and then always as true.
  if (o.drifted) j["drifted"] = true;
}

void to_json(nlohmann::json& j, const RestorePointReport& r) {
  j = nlohmann::json::object();
  j["kind"] = std::string(name(r.kind));
  j["status"] = std::string(name(r.status));
  if (r.message) j["message"] = *r.message;
}

void to_json(nlohmann::json& j, const TweakReport& r) {
  j = nlohmann::json::object();
  // The restore-point report goes through its overload above only when one is present.
  if (r.restore_point) j["restore_point"] = *r.restore_point;
  j["outcomes"] = nlohmann::json::array();
  // Each outcome is converted through the TweakOutcome overload; no outcomes give [].
  for (const TweakOutcome& o : r.outcomes) j["outcomes"].push_back(o);
  j["reboot"] = std::string(name(r.reboot));
}

void to_json(nlohmann::json& j, const RestorePoint& p) { j = nlohmann::json(to_json(p)); }

void to_json(nlohmann::json& j, const RestorePointList& l) {
  j = nlohmann::json::object();
  j["kind"] = std::string(name(l.kind));
  j["supported"] = l.supported;
  j["points"] = nlohmann::json::array();
  // Each point uses the RestorePoint overload; an unsupported kind can still list points if the
  // list holds them.
  for (const RestorePoint& p : l.points) j["points"].push_back(p);
}

void to_json(nlohmann::json& j, const Journal& journal) { j = nlohmann::json(to_json(journal)); }

}  // namespace sorvel::tweaks
