/*
 * Maps tweaks, their actions, the locations those actions touch and observed setting values to and
 * from JSON, and defines the equality used to compare observed values. Each enum is stored as a
 * string from a fixed name array, where the array index stands for the enum's underlying value.
 * Variants are written with a "kind" or "type" tag first. target derives, from an action, the
 * location it writes and the value it leaves there. It uses the same nlohmann::json form that
 * read_observed yields, so Observed::operator== can compare the two. to_json_value and
 * pref_value_from_json turn parsed or stored JSON back into values.
 */
#include "core/system/tweaks/model.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace sorvel::tweaks {

using nlohmann::ordered_json;
using json::Presence;
using json::Row;
using json::Value;

namespace {

// Lets std::visit take one lambda per variant alternative; overload resolution picks the lambda by
// the alternative's type.
template <class... F>
struct overloaded : F... {
  using F::operator()...;
};
template <class... F>
overloaded(F...) -> overloaded<F...>;

// Indexes by the enum's underlying value; at() throws std::out_of_range for a value past the end
// of the array instead of reading outside it.
template <class E, std::size_t N>
std::string_view name_in(const std::array<std::string_view, N>& names, E v) {
  return names.at(static_cast<std::size_t>(v));
}

// enum_index gives the position of the JSON string in the list, and that position is cast straight
// to E. Each array must therefore list its names in the enum's value order: "high", at position 2,
// reads as the Impact whose value is 2.
template <class E, std::size_t N>
E read_named(const Value& v, const std::array<std::string_view, N>& names) {
  return static_cast<E>(json::enum_index(v, std::vector<std::string_view>(names.begin(), names.end())));
}

// These arrays define the stored format: renaming or reordering an entry changes what is written
// and how files written before the change are read.
constexpr std::array<std::string_view, 8> category_names = {"performance", "gaming",    "network",  "privacy",
                                                            "interface",   "power",     "services", "startup"};
constexpr std::array<std::string_view, 3> impact_names = {"low", "medium", "high"};
constexpr std::array<std::string_view, 4> reboot_names = {"none", "relaunch", "logoff", "restart"};
constexpr std::array<std::string_view, 3> relaunch_names = {"Dock", "Finder", "SystemUIServer"};
constexpr std::array<std::string_view, 4> start_names = {"automatic", "automatic_delayed", "manual", "disabled"};
constexpr std::array<std::string_view, 2> hive_names = {"HKCU", "HKLM"};
constexpr std::array<std::string_view, 8> kind_names = {"registry",  "service",   "scheduled_task", "power_setting",
                                                        "defaults",  "gsettings", "launchd",        "autostart"};
constexpr std::array<std::string_view, 3> platform_names = {"macos", "windows", "linux"};
// Indexed by the RegValue variant's index(), so the order must follow the variant's alternatives;
// pref_type_names follows PrefValue in the same way.
constexpr std::array<std::string_view, 6> reg_type_names = {"dword",         "qword",        "string",
                                                            "expand_string", "multi_string", "binary"};
constexpr std::array<std::string_view, 4> pref_type_names = {"bool", "int", "float", "string"};
// read_observed treats position 1, "present", as present and the other name as absent.
constexpr std::array<std::string_view, 2> state_names = {"absent", "present"};

// Copies a name array into the vector form that the json reading helpers take.
std::vector<std::string_view> names_of(const auto& names) { return {names.begin(), names.end()}; }

// The category of a JSON number for `json_equal`.
enum class NumberClass { non_negative, negative, floating };

// nlohmann's is_number_integer is also true for unsigned values, so unsigned is tested first. A
// signed value of zero or more falls into the same class as an unsigned one: signed 7 and unsigned
// 7 are both non_negative.
NumberClass number_class(const nlohmann::json& j) {
  if (j.is_number_float()) return NumberClass::floating;
  if (j.is_number_unsigned()) return NumberClass::non_negative;
  return j.get<std::int64_t>() < 0 ? NumberClass::negative : NumberClass::non_negative;
}

ordered_json sorted_to_ordered(const nlohmann::json& j) {
  // std::map iteration gives the keys in ascending byte order, which the
  // ordered copy keeps.
  return ordered_json(j);
}

}  // namespace

// ---- Names -----------------------------------------------------------------

std::string_view name(TweakCategory v) { return name_in(category_names, v); }
std::string_view name(Impact v) { return name_in(impact_names, v); }
std::string_view name(Reboot v) { return name_in(reboot_names, v); }
std::string_view name(RelaunchApp v) { return name_in(relaunch_names, v); }
std::string_view name(ServiceStart v) { return name_in(start_names, v); }
std::string_view name(Hive v) { return name_in(hive_names, v); }
std::string_view name(Kind v) { return name_in(kind_names, v); }

// Each kind belongs to the one platform whose settings store it edits.
Platform platform_of(Kind kind) {
  switch (kind) {
    case Kind::registry:
    case Kind::service:
    case Kind::scheduled_task:
    case Kind::power_setting: return Platform::windows;
    case Kind::defaults:
    case Kind::launchd: return Platform::macos;
    case Kind::gsettings:
    case Kind::autostart: return Platform::linux;
  }
  // Reached only by a Kind value outside the listed cases, for example one made by a cast.
  return Platform::linux;
}

// ---- Equality and targets --------------------------------------------------

bool json_equal(const nlohmann::json& a, const nlohmann::json& b) {
  // Numbers compare by class first. Signed 3 equals unsigned 3, but 3 and 3.0 differ. So do -1 and
  // 18446744073709551615, which would otherwise collide when both are read as uint64.
  if (a.is_number() && b.is_number()) {
    const NumberClass ca = number_class(a);
    if (ca != number_class(b)) return false;
    switch (ca) {
      // Floating values compare exactly, with no tolerance.
      case NumberClass::floating: return a.get<double>() == b.get<double>();
      case NumberClass::negative: return a.get<std::int64_t>() == b.get<std::int64_t>();
      case NumberClass::non_negative: return a.get<std::uint64_t>() == b.get<std::uint64_t>();
    }
  }
  // A number compared with a non-number, or any two different types, ends here.
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!json_equal(a[i], b[i])) return false;
    return true;
  }
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    // Both iterations visit keys in ascending order because nlohmann::json keeps object members
    // sorted, so objects with equal key sets line up pair by pair.
    for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib)
      if (ia.key() != ib.key() || !json_equal(ia.value(), ib.value())) return false;
    return true;
  }
  // Strings, booleans, null and the remaining types use the library's own equality.
  return a == b;
}

// Two absent values are equal, and an absent value never equals a present one. Two present values
// go through json_equal, so differences in integer signedness do not matter.
bool Observed::operator==(const Observed& other) const {
  if (value.has_value() != other.value.has_value()) return false;
  return !value || json_equal(*value, *other.value);
}

// Gives the end state an action leaves: its location, and the observed value afterwards. Registry
// and defaults actions without a value remove the setting and give absent. The other kinds give
// small objects such as {"start":"manual"} or {"ac":5,"dc":0}.
Target target(const Action& action) {
  using J = nlohmann::json;
  // Shared by scheduled tasks, launchd jobs and autostart entries, whose target value is
  // {"enabled":true} or {"enabled":false}.
  auto enabled = [](bool on) { return Observed::present(J{{"enabled", on}}); };
  return std::visit(
      overloaded{
          [](const action::Registry& a) {
            // The registry value goes through to_json(RegValue). Once converted to json, its keys
            // are sorted: a dword 1 becomes {"data":1,"type":"dword"}.
            return Target{location::Registry{a.hive, a.key, a.name},
                          a.value ? Observed::present(J(to_json(*a.value))) : Observed::absent()};
          },
          [](const action::Service& a) {
            return Target{location::Service{a.name}, Observed::present(J{{"start", std::string(name(a.start))}})};
          },
          [&](const action::ScheduledTask& a) { return Target{location::ScheduledTask{a.path}, enabled(a.enabled)}; },
          [](const action::PowerSetting& a) {
            // Both indexes are widened to unsigned 64 bits, the same class that a non-negative
            // number gets when it is read back.
            return Target{location::PowerSetting{a.subgroup, a.setting},
                          Observed::present(J{{"ac", std::uint64_t{a.ac}}, {"dc", std::uint64_t{a.dc}}})};
          },
          [](const action::Defaults& a) {
            return Target{location::Defaults{a.domain, a.key},
                          a.value ? Observed::present(J(to_json(*a.value))) : Observed::absent()};
          },
          [](const action::Gsettings& a) {
            // The gsettings value stays a JSON string; it is not parsed into another type.
            return Target{location::Gsettings{a.schema, a.key}, Observed::present(J(a.value))};
          },
          [&](const action::Launchd& a) { return Target{location::Launchd{a.label}, enabled(a.enabled)}; },
          [&](const action::Autostart& a) { return Target{location::Autostart{a.file}, enabled(a.enabled)}; },
      },
      action);
}

// ---- Writers ---------------------------------------------------------------

ordered_json to_json(const RegValue& v) {
  // The tag comes from the variant index and is written before "data". A Dword is widened to
  // uint64, so it is written as an unsigned integer.
  ordered_json out;
  out["type"] = std::string(reg_type_names.at(v.index()));
  std::visit(overloaded{
                 [&](const reg::Dword& r) { out["data"] = std::uint64_t{r.data}; },
                 [&](const reg::Qword& r) { out["data"] = r.data; },
                 [&](const reg::String& r) { out["data"] = r.data; },
                 [&](const reg::ExpandString& r) { out["data"] = r.data; },
                 [&](const reg::MultiString& r) { out["data"] = r.data; },
                 [&](const reg::Binary& r) {
                   ordered_json bytes = ordered_json::array();
                   // Binary data is written as an array of numbers from 0 to 255, not as a string;
                   // read_reg_value reads each element back with as_u8.
                   for (const std::uint8_t b : r.data) bytes.push_back(std::uint64_t{b});
                   out["data"] = std::move(bytes);
                 },
             },
             v);
  return out;
}

ordered_json to_json(const PrefValue& v) {
  ordered_json out;
  out["type"] = std::string(pref_type_names.at(v.index()));
  std::visit(overloaded{
                 [&](const pref::Bool& p) { out["data"] = p.data; },
                 [&](const pref::Int& p) {
                   // A non-negative int is stored as unsigned, which is the type that
                   // to_json_value gives it when it is read back: 5 is uint64 5 on both sides.
                   if (p.data >= 0)
                     out["data"] = static_cast<std::uint64_t>(p.data);
                   else
                     out["data"] = p.data;
                 },
                 [&](const pref::Float& p) {
                   // JSON has no NaN or infinity, so a non-finite float is written as null.
                   if (std::isfinite(p.data))
                     out["data"] = p.data;
                   else
                     out["data"] = nullptr;
                 },
                 [&](const pref::String& p) { out["data"] = p.data; },
             },
             v);
  return out;
}

ordered_json to_json(const Action& a) {
  ordered_json out;
  // The kind name comes first, followed by the fields of the action's alternative in a fixed
  // order.
  out["kind"] = std::string(name(kind_of(a)));
  std::visit(overloaded{
                 [&](const action::Registry& r) {
                   out["hive"] = std::string(name(r.hive));
                   out["key"] = r.key;
                   out["name"] = r.name;
                   // An action without a value writes an explicit null rather than leaving the key
                   // out.
                   out["value"] = r.value ? to_json(*r.value) : ordered_json(nullptr);
                 },
                 [&](const action::Service& s) {
                   out["name"] = s.name;
                   out["start"] = std::string(name(s.start));
                 },
                 [&](const action::ScheduledTask& t) {
                   out["path"] = t.path;
                   out["enabled"] = t.enabled;
                 },
                 [&](const action::PowerSetting& p) {
                   out["subgroup"] = p.subgroup;
                   out["setting"] = p.setting;
                   out["ac"] = std::uint64_t{p.ac};
                   out["dc"] = std::uint64_t{p.dc};
                 },
                 [&](const action::Defaults& d) {
                   out["domain"] = d.domain;
                   out["key"] = d.key;
                   out["value"] = d.value ? to_json(*d.value) : ordered_json(nullptr);
                 },
                 [&](const action::Gsettings& g) {
                   out["schema"] = g.schema;
                   out["key"] = g.key;
                   out["value"] = g.value;
                 },
                 [&](const action::Launchd& l) {
                   out["label"] = l.label;
                   out["enabled"] = l.enabled;
                 },
                 [&](const action::Autostart& s) {
                   out["file"] = s.file;
                   out["enabled"] = s.enabled;
                 },
             },
             a);
  return out;
}

ordered_json to_json(const Location& l) {
  ordered_json out;
  // The keys match the identifying fields of the corresponding action, without its value part: a
  // registry location writes kind, hive, key and name.
  out["kind"] = std::string(name(kind_of(l)));
  std::visit(overloaded{
                 [&](const location::Registry& r) {
                   out["hive"] = std::string(name(r.hive));
                   out["key"] = r.key;
                   out["name"] = r.name;
                 },
                 [&](const location::Service& s) { out["name"] = s.name; },
                 [&](const location::ScheduledTask& t) { out["path"] = t.path; },
                 [&](const location::PowerSetting& p) {
                   out["subgroup"] = p.subgroup;
                   out["setting"] = p.setting;
                 },
                 [&](const location::Defaults& d) {
                   out["domain"] = d.domain;
                   out["key"] = d.key;
                 },
                 [&](const location::Gsettings& g) {
                   out["schema"] = g.schema;
                   out["key"] = g.key;
                 },
                 [&](const location::Launchd& s) { out["label"] = s.label; },
                 [&](const location::Autostart& s) { out["file"] = s.file; },
             },
             l);
  return out;
}

ordered_json to_json(const Observed& o) {
  ordered_json out;
  // An absent value writes only {"state":"absent"}, with no value key.
  if (!o.value) {
    out["state"] = "absent";
    return out;
  }
  out["state"] = "present";
  // The observed value keeps its ascending key order in the output.
  out["value"] = sorted_to_ordered(*o.value);
  return out;
}

ordered_json to_json(const Requires& r) {
  // Starting from an empty object makes a Requires with no limits write {} instead of null.
  ordered_json out = ordered_json::object();
  if (r.chassis) out["chassis"] = std::string(machine::name(*r.chassis));
  if (r.min_build) out["min_build"] = std::uint64_t{*r.min_build};
  if (r.max_build) out["max_build"] = std::uint64_t{*r.max_build};
  if (r.gpu) out["gpu"] = std::string(machine::name(*r.gpu));
  if (r.disk) out["disk"] = std::string(machine::name(*r.disk));
  return out;
}

ordered_json to_json(const Localized& l) {
  ordered_json out;
  out["es"] = l.es;
  out["en"] = l.en;
  return out;
}

ordered_json to_json(const Tweak& t) {
  ordered_json out;
  out["id"] = t.id;
  out["platform"] = std::string(platform_name(t.platform));
  out["category"] = std::string(name(t.category));
  out["title"] = to_json(t.title);
  out["description"] = to_json(t.description);
  out["impact"] = std::string(name(t.impact));
  out["reboot"] = std::string(name(t.reboot));
  out["recommended"] = t.recommended;
  // Built explicitly so that an empty relaunch list writes [] instead of null.
  ordered_json relaunch = ordered_json::array();
  for (const RelaunchApp app : t.relaunch) relaunch.push_back(std::string(name(app)));
  out["relaunch"] = std::move(relaunch);
  out["requires"] = to_json(t.requires_);
  out["actions"] = to_json_list(t.actions);
  return out;
}

// ---- Readers ---------------------------------------------------------------

RegValue read_reg_value(const Value& v) {
  RegValue out;
  // The branches cover the six names in reg_type_names; the final else builds the Binary variant
  // for "binary".
  json::read_pair_tagged(v, "type", "data", names_of(reg_type_names), [&](std::string_view type, const Value& d) {
    if (type == "dword") {
      // A dword must fit in 32 unsigned bits and a qword in 64.
      out = reg::Dword{json::as_u32(d)};
    } else if (type == "qword") {
      out = reg::Qword{json::as_u64(d)};
    } else if (type == "string") {
      out = reg::String{json::as_string(d)};
    } else if (type == "expand_string") {
      out = reg::ExpandString{json::as_string(d)};
    } else if (type == "multi_string") {
      out = reg::MultiString{json::as_list<std::string>(d, json::as_string)};
    } else {
      out = reg::Binary{json::as_list<std::uint8_t>(d, json::as_u8)};
    }
  });
  return out;
}

PrefValue read_pref_value(const Value& v) {
  PrefValue out;
  json::read_pair_tagged(v, "type", "data", names_of(pref_type_names), [&](std::string_view type, const Value& d) {
    if (type == "bool") {
      out = pref::Bool{json::as_bool(d)};
    } else if (type == "int") {
      out = pref::Int{json::as_i64(d)};
    } else if (type == "float") {
      out = pref::Float{json::as_number(d)};
    } else {
      out = pref::String{json::as_string(d)};
    }
  });
  return out;
}

namespace {

Hive read_hive(const Value& v) { return read_named<Hive>(v, hive_names); }

// Each row captures `into` by reference, so read_record must run it while the field it fills still
// exists; here that is always within the same statement.
Row text_row(std::string_view key, std::string& into) {
  return {key, Presence::required, [&into](const Value& x) { into = json::as_string(x); }};
}
Row bool_row(std::string_view key, bool& into) {
  return {key, Presence::required, [&into](const Value& x) { into = json::as_bool(x); }};
}
Row hive_row(Hive& into) {
  return {"hive", Presence::required, [&into](const Value& x) { into = read_hive(x); }};
}

}  // namespace

Action read_action(const Value& v) {
  Action out;
  // Each kind name selects one alternative; the final else builds the Autostart alternative for
  // "autostart", the last name in kind_names.
  json::read_tagged(v, "kind", names_of(kind_names), [&](std::string_view kind, const Value& rest) {
    if (kind == "registry") {
      action::Registry a;
      // "value" is marked optional_tail; when it is left out, a.value stays empty and target
      // treats the action as removing the setting.
      json::read_record(rest, {hive_row(a.hive), text_row("key", a.key), text_row("name", a.name),
                               {"value", Presence::optional_tail,
                                [&](const Value& x) { a.value = read_reg_value(x); }}});
      out = std::move(a);
    } else if (kind == "service") {
      action::Service a;
      json::read_record(rest, {text_row("name", a.name), {"start", Presence::required, [&](const Value& x) {
                                                            a.start = read_named<ServiceStart>(x, start_names);
                                                          }}});
      out = std::move(a);
    } else if (kind == "scheduled_task") {
      action::ScheduledTask a;
      json::read_record(rest, {text_row("path", a.path), bool_row("enabled", a.enabled)});
      out = std::move(a);
    } else if (kind == "power_setting") {
      action::PowerSetting a;
      json::read_record(rest, {text_row("subgroup", a.subgroup), text_row("setting", a.setting),
                               {"ac", Presence::required, [&](const Value& x) { a.ac = json::as_u32(x); }},
                               {"dc", Presence::required, [&](const Value& x) { a.dc = json::as_u32(x); }}});
      out = std::move(a);
    } else if (kind == "defaults") {
      action::Defaults a;
      json::read_record(rest, {text_row("domain", a.domain), text_row("key", a.key),
                               {"value", Presence::optional_tail,
                                [&](const Value& x) { a.value = read_pref_value(x); }}});
      out = std::move(a);
    } else if (kind == "gsettings") {
      action::Gsettings a;
      // The gsettings value is read as a string holding the setting's text.
      json::read_record(rest, {text_row("schema", a.schema), text_row("key", a.key), text_row("value", a.value)});
      out = std::move(a);
    } else if (kind == "launchd") {
      action::Launchd a;
      json::read_record(rest, {text_row("label", a.label), bool_row("enabled", a.enabled)});
      out = std::move(a);
    } else {
      action::Autostart a;
      json::read_record(rest, {text_row("file", a.file), bool_row("enabled", a.enabled)});
      out = std::move(a);
    }
  });
  return out;
}

// Location records carry only identifying fields, so {"kind":"service","name":"svc"} reads as
// location::Service with name "svc".
Location read_location(const Value& v) {
  Location out;
  json::read_tagged(v, "kind", names_of(kind_names), [&](std::string_view kind, const Value& rest) {
    if (kind == "registry") {
      location::Registry l;
      json::read_record(rest, {hive_row(l.hive), text_row("key", l.key), text_row("name", l.name)});
      out = std::move(l);
    } else if (kind == "service") {
      location::Service l;
      json::read_record(rest, {text_row("name", l.name)});
      out = std::move(l);
    } else if (kind == "scheduled_task") {
      location::ScheduledTask l;
      json::read_record(rest, {text_row("path", l.path)});
      out = std::move(l);
    } else if (kind == "power_setting") {
      location::PowerSetting l;
      json::read_record(rest, {text_row("subgroup", l.subgroup), text_row("setting", l.setting)});
      out = std::move(l);
    } else if (kind == "defaults") {
      location::Defaults l;
      json::read_record(rest, {text_row("domain", l.domain), text_row("key", l.key)});
      out = std::move(l);
    } else if (kind == "gsettings") {
      location::Gsettings l;
      json::read_record(rest, {text_row("schema", l.schema), text_row("key", l.key)});
      out = std::move(l);
    } else if (kind == "launchd") {
      location::Launchd l;
      json::read_record(rest, {text_row("label", l.label)});
      out = std::move(l);
    } else {
      location::Autostart l;
      json::read_record(rest, {text_row("file", l.file)});
      out = std::move(l);
    }
  });
  return out;
}

Observed read_observed(const Value& v) {
  // Looks up both keys directly instead of through read_record; the checks below decide which ones
  // must be there.
  const json::PairMembers m = json::pair_members(v, "state", "value");
  if (m.tag == nullptr) json::fail(v, json::ErrorKind::missing_key, "missing field `state`");
  const bool present = json::enum_index(*m.tag, names_of(state_names)) == 1;
  if (!present) {
    // {"state":"absent","value":null} and {"state":"absent"} both read as absent, but
    // {"state":"absent","value":0} fails with wrong_type.
    if (m.data != nullptr && !m.data->is_null())
      json::fail(*m.data, json::ErrorKind::wrong_type, "invalid type: expected unit");
    return Observed::absent();
  }
  if (m.data == nullptr) json::fail(v, json::ErrorKind::missing_key, "missing field `value`");
  // The value can be any JSON; to_json_value keeps its shape, and gives numbers the types that
  // json_equal compares.
  return Observed::present(to_json_value(*m.data));
}

// Every field is optional, so {} reads as a Requires with no limits set.
Requires read_requires(const Value& v) {
  Requires out;
  json::read_record(
      v, {
             {"chassis", Presence::optional_tail, [&](const Value& x) { out.chassis = machine::read_chassis(x); }},
             {"min_build", Presence::optional_tail, [&](const Value& x) { out.min_build = json::as_u32(x); }},
             {"max_build", Presence::optional_tail, [&](const Value& x) { out.max_build = json::as_u32(x); }},
             {"gpu", Presence::optional_tail, [&](const Value& x) { out.gpu = machine::read_vendor(x); }},
             {"disk", Presence::optional_tail, [&](const Value& x) { out.disk = machine::read_disk_kind(x); }},
         });
  return out;
}

RelaunchApp read_relaunch_app(const Value& v) { return read_named<RelaunchApp>(v, relaunch_names); }

Tweak read_tweak(const Value& v) {
  Tweak t;
  // Rows marked defaulted may be missing, and then the member keeps the value that Tweak's
  // construction gave it. id, platform, category, title, description, impact and actions must
  // appear.
  json::read_record(
      v, {
             text_row("id", t.id),
             {"platform", Presence::required,
              [&](const Value& x) { t.platform = read_named<Platform>(x, platform_names); }},
             {"category", Presence::required,
              [&](const Value& x) { t.category = read_named<TweakCategory>(x, category_names); }},
             {"title", Presence::required, [&](const Value& x) { t.title = json::read_localized(x); }},
             {"description", Presence::required, [&](const Value& x) { t.description = json::read_localized(x); }},
             {"impact", Presence::required, [&](const Value& x) { t.impact = read_named<Impact>(x, impact_names); }},
             {"reboot", Presence::defaulted, [&](const Value& x) { t.reboot = read_named<Reboot>(x, reboot_names); }},
             {"recommended", Presence::defaulted, [&](const Value& x) { t.recommended = json::as_bool(x); }},
             {"relaunch", Presence::defaulted,
              [&](const Value& x) { t.relaunch = json::as_list<RelaunchApp>(x, read_relaunch_app); }},
             {"requires", Presence::defaulted, [&](const Value& x) { t.requires_ = read_requires(x); }},
             {"actions", Presence::required,
              [&](const Value& x) { t.actions = json::as_list<Action>(x, read_action); }},
         });
  return t;
}

// Copies a parsed Value into nlohmann::json. Number text is split by sign and form: "-5" gives
// int64 -5, "5" gives uint64 5, and "1.5" gives the double 1.5.
nlohmann::json to_json_value(const Value& v) {
  switch (v.type) {
    case Value::Type::null: return nullptr;
    case Value::Type::boolean: return v.boolean;
    case Value::Type::string: return v.text;
    case Value::Type::number: {
      const char* first = v.text.data();
      const char* last = first + v.text.size();
      if (v.is_integer()) {
        if (v.text.front() == '-') {
          std::int64_t n = 0;
          // from_chars must consume all of the text and stay in range; otherwise the number falls
          // through to strtod below.
          if (auto r = std::from_chars(first, last, n); r.ec == std::errc() && r.ptr == last) return n;
        } else {
          std::uint64_t n = 0;
          if (auto r = std::from_chars(first, last, n); r.ec == std::errc() && r.ptr == last) return n;
        }
      }
      // An integer that does not fit also lands here: "18446744073709551616" is one past the
      // uint64 range and becomes the double 1.8446744073709552e19.
      return std::strtod(v.text.c_str(), nullptr);
    }
    case Value::Type::array: {
      nlohmann::json out = nlohmann::json::array();
      for (const Value& e : v.items) out.push_back(to_json_value(e));
      return out;
    }
    case Value::Type::object: {
      nlohmann::json out = nlohmann::json::object();
      // The result keeps members sorted by key; a key that appears twice keeps the last value
      // written.
      for (const auto& [key, value] : v.members) out[key] = to_json_value(value);
      return out;
    }
  }
  // Reached only by a Value type outside the enum.
  return nullptr;
}

// ---- Preference values from stored JSON -------------------------------------

namespace {

// Supplies the wording of the error messages below. A string is dumped, so it appears with its
// JSON quotes, for example string "abc".
std::string describe(const nlohmann::json& j) {
  switch (j.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return std::string("boolean `") + (j.get<bool>() ? "true" : "false") + "`";
    case nlohmann::json::value_t::number_integer: return "integer `" + j.dump() + "`";
    case nlohmann::json::value_t::number_unsigned: return "integer `" + j.dump() + "`";
    case nlohmann::json::value_t::number_float: return "floating point `" + j.dump() + "`";
    case nlohmann::json::value_t::string: return "string " + j.dump();
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    default: return "value";
  }
}

// A failure carries no value and a message; a success pairs a value with an empty message.
PrefValueResult pref_error(std::string message) { return {std::nullopt, std::move(message)}; }

// Checks `data` against the type that `type` names; the tag must be a JSON string.
PrefValueResult pref_from_parts(const nlohmann::json& type, const nlohmann::json& data) {
  if (!type.is_string()) return pref_error("invalid type: " + describe(type) + ", expected variant identifier");
  const std::string t = type.get<std::string>();
  if (t == "bool") {
    if (!data.is_boolean()) return pref_error("invalid type: " + describe(data) + ", expected a boolean");
    return {pref::Bool{data.get<bool>()}, {}};
  }
  if (t == "int") {
    // nlohmann's is_number_integer also covers unsigned values, so they are excluded here; signed
    // integers are taken directly, and unsigned ones are checked below.
    if (data.is_number_integer() && !data.is_number_unsigned()) return {pref::Int{data.get<std::int64_t>()}, {}};
    if (data.is_number_unsigned()) {
      const std::uint64_t n = data.get<std::uint64_t>();
      // Unsigned values above 9223372036854775807 do not fit in int64 and fail:
      // 9223372036854775808 is rejected.
      if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return pref_error("invalid value: integer `" + data.dump() + "`, expected i64");
      return {pref::Int{static_cast<std::int64_t>(n)}, {}};
    }
    // A floating value such as 1.0 fails for "int".
    return pref_error("invalid type: " + describe(data) + ", expected i64");
  }
  if (t == "float") {
    if (!data.is_number()) return pref_error("invalid type: " + describe(data) + ", expected f64");
    // "float" accepts any number, so the integer 2 becomes 2.0.
    return {pref::Float{data.get<double>()}, {}};
  }
  if (t == "string") {
    if (!data.is_string()) return pref_error("invalid type: " + describe(data) + ", expected a string");
    return {pref::String{data.get<std::string>()}, {}};
  }
  return pref_error("unknown variant `" + t + "`, expected one of `bool`, `int`, `float`, `string`");
}

}  // namespace

// Accepts either a two-element [type, data] array or an object with "type" and "data". Other
// object keys are ignored because only those two are looked up. ["int", 5] and
// {"type":"int","data":5} both give Int 5.
PrefValueResult pref_value_from_json(const nlohmann::json& v) {
  if (v.is_array()) {
    // A one- or three-element array fails here before either element is looked at.
    if (v.size() != 2)
      return pref_error("invalid length " + std::to_string(v.size()) + ", expected adjacently tagged enum PrefValue");
    return pref_from_parts(v[0], v[1]);
  }
  // A JSON value's object holds each key once; the reader's duplicate check
  // therefore never fires here.
  if (!v.is_object()) return pref_error("invalid type: " + describe(v) + ", expected adjacently tagged enum PrefValue");
  const auto type = v.find("type");
  if (type == v.end()) return pref_error("missing field `type`");
  const auto data = v.find("data");
  if (data == v.end()) return pref_error("missing field `data`");
  return pref_from_parts(*type, *data);
}

}  // namespace sorvel::tweaks
