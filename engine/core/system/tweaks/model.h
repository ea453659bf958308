#pragma once
// The tweak model: a tweak is a named, reversible change of a few system
// settings (registry values, service start types, scheduled tasks and power
// indexes on Windows, preferences and launch jobs on macOS, GNOME settings
// and autostart entries on Linux). These records are plain values shared by
// the catalogue, the live listing, apply and undo, the journal and the
// system-access layer.
//
// Each record has a reader (the strict JSON reader's rules: unknown keys
// skipped, repeated keys fail, enumerations only by their written names) and
// a writer giving its JSON form with the keys in declaration order.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/base/env.h"
#include "core/base/json_read.h"
#include "core/base/localized.h"
#include "core/system/machine.h"

namespace sorvel::tweaks {

// ---- Enumerations -------------------------------------------------------

enum class TweakCategory { performance, gaming, network, privacy, interface, power, services, startup };
enum class Impact { low, medium, high };
// Ordered by weight: a report over several tweaks carries the highest.
enum class Reboot { none, relaunch, logoff, restart };
// System processes restarted after a change (written with their capitals).
enum class RelaunchApp { Dock, Finder, SystemUIServer };
// A Windows service's start type.
enum class ServiceStart { automatic, automatic_delayed, manual, disabled };
// A registry root: current user or local machine (written with capitals).
enum class Hive { HKCU, HKLM };

std::string_view name(TweakCategory v);
std::string_view name(Impact v);
std::string_view name(Reboot v);
std::string_view name(RelaunchApp v);
std::string_view name(ServiceStart v);
std::string_view name(Hive v);

// ---- Values -------------------------------------------------------------

// A registry value, written {"type": ..., "data": ...}.
namespace reg {
struct Dword {
  std::uint32_t data = 0;
  bool operator==(const Dword&) const = default;
};
struct Qword {
  std::uint64_t data = 0;
  bool operator==(const Qword&) const = default;
};
struct String {
  std::string data;
  bool operator==(const String&) const = default;
};
struct ExpandString {  // a string holding environment references
  std::string data;
  bool operator==(const ExpandString&) const = default;
};
struct MultiString {
  std::vector<std::string> data;
  bool operator==(const MultiString&) const = default;
};
struct Binary {
  std::vector<std::uint8_t> data;
  bool operator==(const Binary&) const = default;
};
}  // namespace reg
using RegValue = std::variant<reg::Dword, reg::Qword, reg::String, reg::ExpandString, reg::MultiString, reg::Binary>;

// A macOS preference value, written {"type": ..., "data": ...}.
namespace pref {
struct Bool {
  bool data = false;
  bool operator==(const Bool&) const = default;
};
struct Int {
  std::int64_t data = 0;
  bool operator==(const Int&) const = default;
};
struct Float {
  double data = 0.0;
  bool operator==(const Float&) const = default;
};
struct String {
  std::string data;
  bool operator==(const String&) const = default;
};
}  // namespace pref
using PrefValue = std::variant<pref::Bool, pref::Int, pref::Float, pref::String>;

// ---- Actions and locations ----------------------------------------------

// The eight kinds of setting, in declaration order (the variant index of
// both `Action` and `Location`).
enum class Kind { registry, service, scheduled_task, power_setting, defaults, gsettings, launchd, autostart };

std::string_view name(Kind v);
// The one platform each kind of setting belongs to.
Platform platform_of(Kind kind);

// One change a tweak makes, tagged by "kind" in JSON.
namespace action {
// No value: the registry value is to be removed.
struct Registry {
  Hive hive = Hive::HKCU;
  std::string key;  // below the hive, backslash-separated
  std::string name;
  std::optional<RegValue> value;
  bool operator==(const Registry&) const = default;
};
struct Service {
  std::string name;
  ServiceStart start = ServiceStart::disabled;
  bool operator==(const Service&) const = default;
};
struct ScheduledTask {
  std::string path;  // full task path from the root folder, backslash-separated
  bool enabled = false;
  bool operator==(const ScheduledTask&) const = default;
};
// On the active power plan: the index on mains (ac) and on battery (dc).
struct PowerSetting {
  std::string subgroup;  // GUID
  std::string setting;   // GUID
  std::uint32_t ac = 0;
  std::uint32_t dc = 0;
  bool operator==(const PowerSetting&) const = default;
};
// No value: the preference key is to be removed.
struct Defaults {
  std::string domain;
  std::string key;
  std::optional<PrefValue> value;
  bool operator==(const Defaults&) const = default;
};
struct Gsettings {
  std::string schema;
  std::string key;
  std::string value;  // GVariant text, as `gsettings get` prints it
  bool operator==(const Gsettings&) const = default;
};
struct Launchd {
  std::string label;
  bool enabled = false;
  bool operator==(const Launchd&) const = default;
};
struct Autostart {
  std::string file;  // desktop-entry file name in the autostart folder
  bool enabled = false;
  bool operator==(const Autostart&) const = default;
};
}  // namespace action
using Action = std::variant<action::Registry, action::Service, action::ScheduledTask, action::PowerSetting,
                            action::Defaults, action::Gsettings, action::Launchd, action::Autostart>;

// Where an action reads and writes: the action without its wanted value.
// Two locations are the same place when kind and every field are equal.
namespace location {
struct Registry {
  Hive hive = Hive::HKCU;
  std::string key;
  std::string name;
  bool operator==(const Registry&) const = default;
};
struct Service {
  std::string name;
  bool operator==(const Service&) const = default;
};
struct ScheduledTask {
  std::string path;
  bool operator==(const ScheduledTask&) const = default;
};
struct PowerSetting {
  std::string subgroup;
  std::string setting;
  bool operator==(const PowerSetting&) const = default;
};
struct Defaults {
  std::string domain;
  std::string key;
  bool operator==(const Defaults&) const = default;
};
struct Gsettings {
  std::string schema;
  std::string key;
  bool operator==(const Gsettings&) const = default;
};
struct Launchd {
  std::string label;
  bool operator==(const Launchd&) const = default;
};
struct Autostart {
  std::string file;
  bool operator==(const Autostart&) const = default;
};
}  // namespace location
using Location = std::variant<location::Registry, location::Service, location::ScheduledTask,
                              location::PowerSetting, location::Defaults, location::Gsettings, location::Launchd,
                              location::Autostart>;

inline Kind kind_of(const Action& a) { return static_cast<Kind>(a.index()); }
inline Kind kind_of(const Location& l) { return static_cast<Kind>(l.index()); }

// Whether two JSON values are equal as settings compare them: the same JSON
// type; numbers only when both are non-negative integers, both negative
// integers or both floating point, with the same value (1 and 1.0 differ);
// texts byte for byte; arrays in order; objects with the same keys and
// equal values.
bool json_equal(const nlohmann::json& a, const nlohmann::json& b);

// The state of a location: absent, or present with a JSON value (whose
// objects keep their keys in ascending byte order).
struct Observed {
  std::optional<nlohmann::json> value;  // none: absent

  static Observed absent() { return {}; }
  static Observed present(nlohmann::json v) { return Observed{std::move(v)}; }
  bool is_present() const { return value.has_value(); }

  // Both absent, or both present with `json_equal` values.
  bool operator==(const Observed& other) const;
};

// The place an action touches and the state it wants there.
struct Target {
  Location location;
  Observed wanted;
};

// Registry and defaults actions wanting no value want the location absent;
// every other kind wants a present value: the RegValue or PrefValue's JSON
// form, {"start": name}, {"enabled": bool}, {"ac": n, "dc": n}, or the
// gsettings text as a JSON string.
Target target(const Action& action);

// ---- Tweaks -------------------------------------------------------------

// The machine facts a tweak needs; none means no limit on that fact.
struct Requires {
  std::optional<machine::Chassis> chassis;
  std::optional<std::uint32_t> min_build;
  std::optional<std::uint32_t> max_build;
  std::optional<machine::Vendor> gpu;
  std::optional<machine::DiskKind> disk;
  bool operator==(const Requires&) const = default;
};

struct Tweak {
  std::string id;  // "win.gaming.game_mode"
  Platform platform = Platform::windows;
  TweakCategory category = TweakCategory::performance;
  Localized title;
  Localized description;
  Impact impact = Impact::low;
  Reboot reboot = Reboot::none;
  bool recommended = false;
  std::vector<RelaunchApp> relaunch;
  Requires requires_;  // JSON key "requires" (a C++20 keyword)
  std::vector<Action> actions;  // applied in this order
  bool operator==(const Tweak&) const = default;
};

// ---- JSON forms (keys in declaration order) -------------------------------

nlohmann::ordered_json to_json(const RegValue& v);
nlohmann::ordered_json to_json(const PrefValue& v);  // a non-finite float is written as null
nlohmann::ordered_json to_json(const Action& a);     // registry/defaults without value: "value": null
nlohmann::ordered_json to_json(const Location& l);
nlohmann::ordered_json to_json(const Observed& o);  // {"state":"absent"} or {"state":"present","value":...}
nlohmann::ordered_json to_json(const Requires& r);  // absent limits left out; {} without limits
nlohmann::ordered_json to_json(const Localized& l);
nlohmann::ordered_json to_json(const Tweak& t);  // all eleven keys

// A list of records as a JSON array of their forms.
template <class T>
nlohmann::ordered_json to_json_list(const std::vector<T>& items) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const T& item : items) out.push_back(to_json(item));
  return out;
}

// ---- Readers --------------------------------------------------------------
// Each fails with json::ReadError.

RegValue read_reg_value(const json::Value& v);
PrefValue read_pref_value(const json::Value& v);
Action read_action(const json::Value& v);
Location read_location(const json::Value& v);
// State files: "state" names "absent" or "present"; a present state needs
// "value" (any JSON, numbers keeping their form); an absent one takes no
// value but null.
Observed read_observed(const json::Value& v);
Requires read_requires(const json::Value& v);
Tweak read_tweak(const json::Value& v);
RelaunchApp read_relaunch_app(const json::Value& v);

// The JSON value a parsed document holds, reproduced exactly: non-negative
// integers as unsigned, negative ones as signed, other numbers (fractions,
// exponents, integers beyond 64 bits) as floating point; a key repeated in
// an object keeps its later value.
nlohmann::json to_json_value(const json::Value& v);

// A preference value from a stored JSON value: the object form (keys "type"
// and "data" in any order, others skipped) or the array form [type, data].
// Fails with the reader's message as text.
struct PrefValueResult {
  std::optional<PrefValue> value;
  std::string error;  // set when value is none
};
PrefValueResult pref_value_from_json(const nlohmann::json& v);

}  // namespace sorvel::tweaks
