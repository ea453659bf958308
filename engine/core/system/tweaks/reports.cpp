/*
 * Turns the report enumerations into their written names and reads and writes the restore point
 * record. Each enumeration's names sit in a constant array indexed by the enumerator's value, so
 * every array must list its names in the enumeration's declaration order.
 */
#include "core/system/tweaks/reports.h"

#include <array>

namespace sorvel::tweaks {

namespace {
// Looks a name up by the enumerator's underlying value. `at` throws std::out_of_range for a value
// beyond the array instead of reading past it.
template <std::size_t N, class E>
std::string_view pick(const std::array<std::string_view, N>& names, E v) {
  return names.at(static_cast<std::size_t>(v));
}
}  // namespace

std::string_view name(TweakState v) {
  // Five names, one per TweakState enumerator, in declaration order.
  static constexpr std::array<std::string_view, 5> names = {"applied", "partial", "not_applied", "not_applicable",
                                                            "unknown"};
  return pick(names, v);
}

std::string_view name(TweakOutcome::Status v) {
  static constexpr std::array<std::string_view, 8> names = {
      "applied", "already_applied", "undone", "not_applicable", "needs_admin", "failed", "not_in_journal",
      "unknown_tweak"};
  return pick(names, v);
}

std::string_view name(RestoreKind v) {
  static constexpr std::array<std::string_view, 4> names = {"system_restore", "apfs_snapshot", "simulated", "none"};
  return pick(names, v);
}

std::string_view name(RestorePointReport::Status v) {
  static constexpr std::array<std::string_view, 6> names = {"created",     "recent_exists", "disabled",
                                                            "needs_admin", "unsupported",   "failed"};
  return pick(names, v);
}

RestorePoint read_restore_point(const json::Value& v) {
  using json::Presence;
  RestorePoint p;
  // "created" is optional, so a record without it leaves `created` none; an unknown key is skipped
  // and a missing required key fails.
  json::read_record(
      v, {
             {"id", Presence::required, [&](const json::Value& x) { p.id = json::as_string(x); }},
             {"description", Presence::required, [&](const json::Value& x) { p.description = json::as_string(x); }},
             {"created", Presence::optional, [&](const json::Value& x) { p.created = json::as_string(x); }},
         });
  return p;
}

nlohmann::ordered_json to_json(const RestorePoint& p) {
  nlohmann::ordered_json out;
  out["id"] = p.id;
  out["description"] = p.description;
  // Every key is always written: a point without a creation time gets "created": null rather than
  // losing the key.
  out["created"] = p.created ? nlohmann::ordered_json(*p.created) : nlohmann::ordered_json(nullptr);
  return out;
}

}  // namespace sorvel::tweaks
