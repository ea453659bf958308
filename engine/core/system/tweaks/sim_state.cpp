/*
 * Turns the bytes of the simulated machine's file into a SimState: the text is parsed as JSON with
 * UTF-8 checked, then each of the four record keys goes to its own map or list reader, which fills
 * the matching member.
 */
#include "core/system/tweaks/sim_state.h"

namespace sorvel::tweaks {

SimState read_sim_state(std::string_view bytes) {
  using json::Presence;
  using json::Value;
  const Value root = json::parse(bytes, /*check_utf8=*/true);
  SimState s;
  // Every key is Presence::defaulted, so a file without one leaves that member as a fresh SimState
  // has it.
  json::read_record(
      root, {
                {"values", Presence::defaulted,
                 [&](const Value& x) { s.values = json::as_map<Observed>(x, read_observed); }},
                {"admin_only", Presence::defaulted,
                 [&](const Value& x) { s.admin_only = json::as_list<std::string>(x, json::as_string); }},
                {"restore_points", Presence::defaulted,
                 [&](const Value& x) { s.restore_points = json::as_list<RestorePoint>(x, read_restore_point); }},
                {"relaunched", Presence::defaulted,
                 [&](const Value& x) { s.relaunched = json::as_list<RelaunchApp>(x, read_relaunch_app); }},
            });
  return s;
}

}  // namespace sorvel::tweaks
