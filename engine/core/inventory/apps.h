#pragma once
// Installed applications: the inventory with each application's size,
// state and leftovers (macOS bundles here, Linux in apps_linux.h, nothing
// on Windows), and their uninstallation.
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cleanup/clean.h"
#include "core/base/env.h"
#include "core/base/events.h"
#include "core/cleanup/progress.h"

namespace sorvel::apps {

enum class AppSource { bundle, registry, desktop, flatpak };
std::string_view name(AppSource source);

// A file or folder an application keeps outside itself.
struct Leftover {
  std::string path;
  std::string kind;        // the kind of place: "caches", "preferences", "config", ...
  std::uint64_t bytes = 0;
  std::string matched_by;  // "bundle_id", "app_id" or "name"
  bool operator==(const Leftover&) const = default;
};

struct AppInfo {
  std::string id;  // what `uninstall` takes back
  std::string name;
  std::optional<std::string> bundle_id;
  std::optional<std::string> version;
  std::optional<std::string> publisher;
  std::string path;  // where the application itself lives
  std::uint64_t bytes = 0;
  bool is_running = false;
  bool is_system = false;
  bool removable = false;  // the engine may move it to the Trash itself
  std::vector<Leftover> leftovers;
  std::uint64_t leftovers_bytes = 0;
  std::optional<std::string> uninstall_command;
  AppSource source = AppSource::bundle;
  bool operator==(const AppInfo&) const = default;
};

struct AppsReport {
  std::vector<AppInfo> apps;  // biggest (own + leftover bytes) first, then by name
  std::uint64_t total_bytes = 0;
  std::uint64_t duration_ms = 0;
  bool cancelled = false;
};

// The bundle identifiers of this program's own application builds.
inline constexpr std::array<std::string_view, 2> own_bundle_ids = {"com.sorvel.app", "com.sorvel.app.dev"};
bool is_own_bundle_id(const std::optional<std::string>& bundle_id);

// Names of shared vendor and system folders, never an application's
// leftover (compared without regard to ASCII case).
bool is_generic_folder_name(std::string_view name);

// ---- Inventory ----------------------------------------------------------

// The inventory on the walk pool, with "apps" progress events sent from
// the calling thread; sorted, with totals.
AppsReport apps(const Env& env, const ProgressSink& sink);
AppsReport apps_cancellable(const Env& env, const std::atomic<bool>& cancel, const ProgressSink& sink);

// The platform's applications in inventory order, unsorted.
std::vector<AppInfo> installed_apps(const Env& env, const std::atomic<bool>& cancel, Progress& progress);

// macOS: the bundles of /Applications and /Applications/Utilities (not
// under a test home), then of the home's Applications and
// Applications/Utilities, each folder in its own listing order.
std::vector<std::filesystem::path> bundle_paths(const Env& env);

// macOS: one bundle as an application; none when its name has no stem.
std::optional<AppInfo> bundle_app(const Env& env, const std::filesystem::path& bundle,
                                  const std::vector<std::filesystem::path>& running);

// macOS: the leftovers in the home's Library of the app with `bundle_id`
// and display name `name`, in search order.
std::vector<Leftover> bundle_leftovers(const Env& env, const std::string& bundle_id, const std::string& name);

// ---- Uninstall ----------------------------------------------------------

enum class UninstallStatus { removed, refused, use_system_uninstaller, use_package_manager };
std::string_view name(UninstallStatus status);

struct UninstallRequest {
  std::string app;                     // an id of the inventory
  std::vector<std::string> leftovers;  // chosen leftover paths, possibly none
};

struct UninstallReport {
  std::string app;  // as asked for
  UninstallStatus status = UninstallStatus::refused;
  std::optional<std::string> reason;   // with refused: "not_found", "system_app", "self", "running",
                                       // "not_removable" or "leftover_not_allowed"
  std::optional<std::string> command;  // with use_package_manager or use_system_uninstaller
  std::vector<std::string> removed;    // paths moved to the Trash, in order
  std::vector<clean::Failure> failures;
  std::uint64_t freed_bytes = 0;
};

// The application with this id, from a fresh inventory.
std::optional<AppInfo> app_by_id(const Env& env, std::string_view id);
using AppLookup = std::function<std::optional<AppInfo>(std::string_view id)>;

// Decides from a fresh look at the application, then moves it and the
// chosen leftovers to the Trash (test trash under a test home), sending
// "item_removed" and "item_failed" events with the rule id "apps".
UninstallReport uninstall(const Env& env, const UninstallRequest& request, const ProgressSink& sink);
// The same with the application looked up by `lookup` instead of `app_by_id`.
UninstallReport uninstall(const Env& env, const UninstallRequest& request, const ProgressSink& sink,
                          const AppLookup& lookup);

}  // namespace sorvel::apps
