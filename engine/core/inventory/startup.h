#pragma once
// What the computer starts by itself: launchd jobs (macOS), XDG autostart
// entries (Linux) and the Startup folder (Windows), with the removal of a
// user's own item.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/env.h"
#include "core/system/tweaks/model.h"
#include "core/system/tweaks/reports.h"
#include "core/system/tweaks/service.h"

namespace sorvel::startup {

enum class StartupLocation {
  user_launch_agent,
  system_launch_agent,
  system_launch_daemon,
  user_autostart,
  system_autostart,
  registry_user_run,
  registry_user_run_once,
  registry_machine_run,
  startup_folder,
};
std::string_view name(StartupLocation location);

struct StartupItem {
  std::string id;  // the item's file path as text
  std::string name;
  std::optional<std::string> label;    // the launchd job label
  std::optional<std::string> program;  // what it runs
  std::optional<std::string> path;     // the same text as id
  StartupLocation location = StartupLocation::user_launch_agent;
  bool removable = false;    // the engine may move its file to the Trash
  bool needs_admin = false;  // it lives in a system-wide place
  std::optional<bool> run_at_load;
  std::optional<bool> keep_alive;
  std::optional<bool> enabled;
  std::optional<std::string> owner_app;  // the application bundle its program lies in
  bool toggleable = false;               // it can be switched off and on without deleting it
  bool operator==(const StartupItem&) const = default;
};

struct StartupReport {
  std::vector<StartupItem> items;  // removable first, then by lower-cased name
  std::uint64_t duration_ms = 0;
};

// What the listing and the removal read and run on the machine beyond the
// Env. `real()` is this machine; tests give temporary folders.
struct Host {
  std::filesystem::path system_agents;    // macOS /Library/LaunchAgents
  std::filesystem::path system_daemons;   // macOS /Library/LaunchDaemons
  std::filesystem::path system_autostart; // Linux /etc/xdg/autostart
  std::string launchctl;                  // /bin/launchctl
  uid_t uid = 0;
  // Whether launchd's own switch says the job is off (none: it does not, or
  // it cannot be read).
  std::function<bool(const std::string& label)> launchd_disabled;

  static Host real();
};

// The whole listing, sorted. Never fails. Under a test home an item that
// was switched through `startup_toggle` shows the state the simulated
// system holds for it.
StartupReport startup(const Env& env);
StartupReport startup(const Env& env, const Host& host);

// The per-platform listers, unsorted.
std::vector<StartupItem> launch_agents(const Env& env, const Host& host);
std::vector<StartupItem> autostart_entries(const Env& env, const Host& host);
std::vector<StartupItem> startup_folder_items(const Env& env);

// The name of the application bundle a program path lies in: the first
// component ending in ".app", without it.
std::optional<std::string> owning_app(std::string_view program);

// The last component of a path as text; empty when it has none.
std::string file_name_text(const std::filesystem::path& path);

// ---- Removal --------------------------------------------------------------

enum class RemoveStatus { removed, refused, failed };
std::string_view name(RemoveStatus status);

struct StartupRemoveReport {
  std::string id;
  RemoveStatus status = RemoveStatus::refused;
  std::optional<std::string> reason;  // with refused: "not_found" or "not_removable"
  std::optional<std::string> error;   // with failed
};

// Moves a user's startup item to the Trash (a launch agent is unloaded
// first, outside a test home).
StartupRemoveReport startup_remove(const Env& env, std::string_view id);
StartupRemoveReport startup_remove(const Env& env, std::string_view id, const Host& host);

// ---- Switching on and off ----------------------------------------------------

// Where an item's switch lives: its launchd job (by label), its autostart
// file name, or its StartupApproved registry value. None for an item that
// cannot be switched, or that lacks the label or path its place needs.
std::optional<tweaks::Location> toggle_location(const StartupItem& item);

// Whether a value read at a toggle location means the item starts: for
// launchd and autostart an "enabled" member that is not false; for
// StartupApproved no value, or one whose first byte is even.
bool switched_on(const tweaks::Location& location, const tweaks::Observed& value);

// The generated tweak "startup:" + id that switches the item on or off;
// none when the item cannot be switched. Off on Windows stamps the value
// with `now` as a Windows file time.
std::optional<tweaks::Tweak> toggle_tweak(const StartupItem& item, bool on);
std::optional<tweaks::Tweak> toggle_tweak(const StartupItem& item, bool on, std::chrono::system_clock::time_point now);

// Switches one listed item on or off through the tweaks service, so that
// the change is journalled: an item already in the asked state is left
// alone (already_applied); switching back what an earlier toggle changed
// undoes that toggle; anything else applies the tweak. No progress events.
tweaks::TweakReport startup_toggle(const Env& env, std::string_view id, bool on);
tweaks::TweakReport startup_toggle(const Env& env, std::string_view id, bool on, const Host& host,
                                   tweaks::Tweaks& service);

}  // namespace sorvel::startup
