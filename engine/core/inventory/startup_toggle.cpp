// Switching a startup item on or off without deleting it: a tweak generated
// for the item and run through the tweaks service, so that the change is
// journalled and can be put back like any tweak.
#include <algorithm>

#include "core/inventory/startup.h"
#include "core/system/tweaks/access.h"

namespace sorvel::startup {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kStartupApproved = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\";

// The StartupApproved value: 02 then zeros switches on; 03 then the time as
// a Windows file time (little-endian) switches off.
std::vector<std::uint8_t> approval(bool on, std::chrono::system_clock::time_point now) {
  std::vector<std::uint8_t> data(12, 0);
  data[0] = on ? 2 : 3;
  if (!on) {
    constexpr std::uint64_t kUnixEpochAsFileTime = 116444736000000000ULL;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    const std::uint64_t file_time =
        kUnixEpochAsFileTime + (seconds > 0 ? static_cast<std::uint64_t>(seconds) * 10000000ULL : 0);
    for (int i = 0; i < 8; ++i) data[4 + i] = static_cast<std::uint8_t>(file_time >> (8 * i));
  }
  return data;
}

tweaks::TweakReport single_outcome(std::string id, tweaks::TweakOutcome::Status status) {
  tweaks::TweakReport report;
  report.outcomes.push_back({std::move(id), status, std::nullopt, false});
  return report;
}

}  // namespace

std::optional<tweaks::Location> toggle_location(const StartupItem& item) {
  if (!item.toggleable) return std::nullopt;
  switch (item.location) {
    case StartupLocation::user_launch_agent:
      if (!item.label) return std::nullopt;
      return tweaks::location::Launchd{*item.label};
    case StartupLocation::user_autostart:
    case StartupLocation::system_autostart:
      if (!item.path) return std::nullopt;
      return tweaks::location::Autostart{file_name_text(*item.path)};
    case StartupLocation::registry_user_run:
      return tweaks::location::Registry{tweaks::Hive::HKCU, std::string(kStartupApproved) + "Run", item.name};
    case StartupLocation::registry_machine_run:
      return tweaks::location::Registry{tweaks::Hive::HKLM, std::string(kStartupApproved) + "Run", item.name};
    case StartupLocation::startup_folder:
      if (!item.path) return std::nullopt;
      return tweaks::location::Registry{tweaks::Hive::HKCU, std::string(kStartupApproved) + "StartupFolder",
                                        file_name_text(*item.path)};
    case StartupLocation::system_launch_agent:
    case StartupLocation::system_launch_daemon:
    case StartupLocation::registry_user_run_once:
      return std::nullopt;
  }
  return std::nullopt;
}

bool switched_on(const tweaks::Location& location, const tweaks::Observed& value) {
  if (tweaks::kind_of(location) != tweaks::Kind::registry) return tweaks::enables(value);
  if (!value.value) return true;  // no approval value: the item starts
  const nlohmann::json& v = *value.value;
  if (!v.is_object()) return true;
  const auto type = v.find("type");
  if (type == v.end() || *type != "binary") return true;
  const auto data = v.find("data");
  if (data == v.end() || !data->is_array() || data->empty() || !data->front().is_number_integer()) return true;
  return (data->front().get<std::int64_t>() & 1) == 0;
}

std::optional<tweaks::Tweak> toggle_tweak(const StartupItem& item, bool on) {
  return toggle_tweak(item, on, std::chrono::system_clock::now());
}

std::optional<tweaks::Tweak> toggle_tweak(const StartupItem& item, bool on, std::chrono::system_clock::time_point now) {
  const auto location = toggle_location(item);
  if (!location) return std::nullopt;
  tweaks::Action action;
  if (const auto* l = std::get_if<tweaks::location::Launchd>(&*location)) {
    action = tweaks::action::Launchd{l->label, on};
  } else if (const auto* a = std::get_if<tweaks::location::Autostart>(&*location)) {
    action = tweaks::action::Autostart{a->file, on};
  } else {
    const auto& r = std::get<tweaks::location::Registry>(*location);
    action = tweaks::action::Registry{r.hive, r.key, r.name, tweaks::reg::Binary{approval(on, now)}};
  }
  const std::string& shown = item.owner_app ? *item.owner_app : item.name;
  tweaks::Tweak tweak;
  tweak.id = "startup:" + item.id;
  tweak.platform = tweaks::platform_of(tweaks::kind_of(action));
  tweak.category = tweaks::TweakCategory::startup;
  tweak.title = {shown + " no se abre al iniciar", shown + " does not open at startup"};
  tweak.description = {"Se queda instalado; solo deja de abrirse al iniciar sesión.",
                       "It stays installed; it just stops opening when you sign in."};
  tweak.impact = tweaks::Impact::low;
  tweak.reboot = tweaks::Reboot::logoff;
  tweak.recommended = false;
  tweak.actions = {std::move(action)};
  return tweak;
}

tweaks::TweakReport startup_toggle(const Env& env, std::string_view id, bool on) {
  tweaks::Tweaks service = tweaks::Tweaks::for_env(env);
  return startup_toggle(env, id, on, Host::real(), service);
}

tweaks::TweakReport startup_toggle(const Env& env, std::string_view id, bool on, const Host& host,
                                   tweaks::Tweaks& service) {
  using Status = tweaks::TweakOutcome::Status;
  const std::string tweak_id = "startup:" + std::string(id);
  const StartupReport listing = startup(env, host);
  const auto item =
      std::find_if(listing.items.begin(), listing.items.end(), [&](const StartupItem& i) { return i.id == id; });
  if (item == listing.items.end()) return single_outcome(tweak_id, Status::unknown_tweak);
  const auto tweak = toggle_tweak(*item, on);
  if (!tweak) return single_outcome(tweak_id, Status::not_applicable);
  const tweaks::Location location = *toggle_location(*item);
  service.tweaks().push_back(*tweak);

  // An earlier toggle switched it the other way: putting back what it
  // replaced is what is asked now.
  const tweaks::Journal journal = service.journal();
  if (const tweaks::JournalEntry* entry = journal.entry(tweak->id); entry && !entry->changes.empty()) {
    const tweaks::Change& change = entry->changes.front();
    if (switched_on(change.location, change.applied) != on) return service.undo({tweak->id}, discard_event);
  }
  // Already in the asked state, as the listing shows it: nothing to change.
  const bool now_on = item->enabled.value_or(true);
  if (now_on == on) return single_outcome(tweak->id, Status::already_applied);

  // A test home's simulated system starts every job and entry switched on,
  // while its files may say otherwise: it first takes the state the
  // listing shows, so that the journal records what the switch replaced.
  if (env.sandboxed() && tweaks::kind_of(location) != tweaks::Kind::registry) {
    const tweaks::ReadResult seen = service.system().read(location);
    if (const auto* value = std::get_if<tweaks::Observed>(&seen); value && switched_on(location, *value) != now_on) {
      service.system().write(location, tweaks::Observed::present(nlohmann::json{{"enabled", now_on}}));
    }
  }
  return service.apply({tweak->id}, false, discard_event);
}

}  // namespace sorvel::startup
