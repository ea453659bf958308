/*
 * Runs the simulated system on one in-memory SimState: open loads it once, reads answer from its
 * stored values or fall back to a default per kind, and each change (write, relaunch, restore
 * point) updates the state and then rewrites the whole file through save. The same location_key
 * text keys both `values` and `admin_only`, so a seeded file must spell locations in exactly that
 * compact form.
 */
#include "core/system/tweaks/sim_system.h"

#include <algorithm>

#include "core/base/json_read.h"
#include "core/base/state_file.h"

namespace sorvel::tweaks {

using nlohmann::ordered_json;

std::string location_key(const Location& location) {
  // dump(-1) gives compact text with no spaces, so equal locations always give byte-equal keys;
  // invalid UTF-8 is replaced instead of throwing.
  return to_json(location).dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

std::string sim_state_text(const SimState& state) {
  ordered_json doc;
  ordered_json values = ordered_json::object();
  // Walking the std::map writes values by ascending key, so equal states give the same file text.
  for (const auto& [key, observed] : state.values) values[key] = to_json(observed);
  doc["values"] = std::move(values);
  doc["admin_only"] = state.admin_only;
  doc["restore_points"] = to_json_list(state.restore_points);
  ordered_json relaunched = ordered_json::array();
  for (const RelaunchApp app : state.relaunched) relaunched.push_back(std::string(name(app)));
  doc["relaunched"] = std::move(relaunched);
  return doc.dump(2, ' ', false, ordered_json::error_handler_t::replace);
}

SimSystem SimSystem::open(const std::filesystem::path& path) {
  // A damaged file is kept aside rather than overwritten by the next save.
  return SimSystem(state_file::load<SimState>(path, read_sim_state).value_or(SimState{}), path);
}

void SimSystem::save() const { (void)state_file::write_atomic(path_, sim_state_text(state_)); }

namespace {

// Kinds the simulated machine has only once the file seeds them.
bool needs_seed(Kind kind) {
  return kind == Kind::service || kind == Kind::scheduled_task || kind == Kind::power_setting ||
         kind == Kind::gsettings;
}

}  // namespace

ReadResult SimSystem::read(const Location& location) const {
  // The refusal check comes before the lookup, so a location it refuses stays refused even when
  // the file holds a value for that key.
  if (auto refused = refuse_path_names(location)) return *refused;
  if (const auto it = state_.values.find(location_key(location)); it != state_.values.end()) return it->second;
  switch (kind_of(location)) {
    case Kind::registry:
    case Kind::defaults: return Observed::absent();
    case Kind::launchd:
    case Kind::autostart: return Observed::present(nlohmann::json{{"enabled", true}});
    default: return AccessError::not_applicable();
  }
}

WriteResult SimSystem::write(const Location& location, const Observed& value) {
  if (auto refused = refuse_path_names(location)) return *refused;
  const std::string key = location_key(location);
  if (std::find(state_.admin_only.begin(), state_.admin_only.end(), key) != state_.admin_only.end())
    return AccessError::needs_admin();
  // Only an existing key makes these kinds writable: a write never creates an unseeded service,
  // task, power setting or GNOME key, but once seeded its value can be overwritten freely.
  if (!state_.values.contains(key) && needs_seed(kind_of(location))) return AccessError::not_applicable();
  state_.values.insert_or_assign(key, value);
  save();
  return std::nullopt;
}

void SimSystem::relaunch(RelaunchApp app) {
  state_.relaunched.push_back(app);
  save();
}

RestorePointReport SimSystem::create_restore_point(std::string_view description) {
  state_.restore_points.push_back(
      {std::to_string(state_.restore_points.size() + 1), std::string(description), std::nullopt});
  save();
  return {RestoreKind::simulated, RestorePointReport::Status::created, std::nullopt};
}

RestorePointList SimSystem::restore_points() const { return {RestoreKind::simulated, true, state_.restore_points}; }

RestorePointReport SimSystem::enable_restore_points() const {
  return {RestoreKind::simulated, RestorePointReport::Status::created, std::nullopt};
}

}  // namespace sorvel::tweaks
