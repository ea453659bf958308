/*
 * Lists login items into `StartupItem` records, sorted with removable items first and then by
 * name, and moves a chosen item to the Trash. On macOS it reads launchd job plists, on Linux XDG
 * autostart `.desktop` files, and on Windows the files in the Startup folder. `Host` supplies the
 * system folders, the launchctl path, the uid and a query for launchd's disabled flag;
 * `Host::real` fills these in for the running machine, and tests can pass their own. When
 * sandboxed, system folders are not read, launchctl is not run, and enabled states come from the
 * simulated system file. `startup_remove` re-lists through `startup` and acts only on an item from
 * that listing.
 */
#include "core/inventory/startup.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "core/base/file_reader.h"
#include "core/base/desktop_entry.h"
#include "core/inventory/folder_entries.h"
#include "core/cleanup/guard.h"
#include "core/inventory/gaming_plist.h"
#include "core/base/process.h"
#include "core/cleanup/progress.h"
#include "core/base/text.h"
#include "core/system/tweaks/access.h"
#include "core/system/tweaks/data_dir.h"
#include "core/system/tweaks/sim_system.h"
#include "core/base/walk.h"

namespace sorvel::startup {
namespace fs = std::filesystem;

namespace {

// A file name split at its last dot: a name without a dot, or whose only
// dot is its first character, has no extension and is its own stem.
struct NameParts {
  std::string_view stem;
  std::optional<std::string_view> extension;
};

// Example: "a.b.plist" splits into stem "a.b" and extension "plist". ".hidden" has no extension.
// "name." has an empty extension, which is not nullopt.
NameParts parts_of(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {name, std::nullopt};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

// A user-level entry the engine may move to the Trash: strictly below the
// folder it was listed from, not protected, and a regular file itself.
bool passes_removable_test(const FolderEntry& entry, const fs::path& folder, const Env& env) {
  // An entry without stat data, or one that is a folder or link, is never removable.
  return guard::is_inside(entry.path, folder) && !guard::is_protected(entry.path, env) && entry.stat &&
         entry.stat->type == walk::Type::file;
}

StartupItem item_at(const FolderEntry& entry, StartupLocation location) {
  StartupItem item;
  // The id is the path text. `startup_remove` finds items by it, so ids stay distinct per file.
  item.id = text::of_path(entry.path);
  item.path = item.id;
  item.location = location;
  return item;
}

std::vector<StartupItem> sorted(std::vector<StartupItem> items) {
  std::vector<std::pair<std::string, StartupItem>> keyed;
  keyed.reserve(items.size());
  // Lower-cased keys are computed once per item. The stable sort keeps listing order for equal
  // names and puts removable items ahead of the rest.
  for (auto& item : items) keyed.emplace_back(text::lower(item.name), std::move(item));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.second.removable != b.second.removable) return a.second.removable;
    return a.first < b.first;
  });
  std::vector<StartupItem> out;
  out.reserve(keyed.size());
  for (auto& k : keyed) out.push_back(std::move(k.second));
  return out;
}

}  // namespace

std::string_view name(StartupLocation location) {
  switch (location) {
    case StartupLocation::user_launch_agent: return "user_launch_agent";
    case StartupLocation::system_launch_agent: return "system_launch_agent";
    case StartupLocation::system_launch_daemon: return "system_launch_daemon";
    case StartupLocation::user_autostart: return "user_autostart";
    case StartupLocation::system_autostart: return "system_autostart";
    case StartupLocation::registry_user_run: return "registry_user_run";
    case StartupLocation::registry_user_run_once: return "registry_user_run_once";
    case StartupLocation::registry_machine_run: return "registry_machine_run";
    case StartupLocation::startup_folder: return "startup_folder";
  }
  return "user_launch_agent";
}

std::string_view name(RemoveStatus status) {
  switch (status) {
    case RemoveStatus::removed: return "removed";
    case RemoveStatus::refused: return "refused";
    case RemoveStatus::failed: return "failed";
  }
  return "refused";
}

// Scans the slash-separated parts for the first one ending in ".app" and returns it without that
// suffix. Example: "/Applications/Foo.app/Contents/MacOS/foo" gives "Foo". The loop runs while
// start <= size, so the final part is checked too.
std::optional<std::string> owning_app(std::string_view program) {
  std::size_t start = 0;
  while (start <= program.size()) {
    const std::size_t end = std::min(program.find('/', start), program.size());
    const std::string_view part = program.substr(start, end - start);
    if (part.size() >= 4 && part.ends_with(".app")) return std::string(part.substr(0, part.size() - 4));
    start = end + 1;
  }
  return std::nullopt;
}

std::string file_name_text(const fs::path& path) {
  const auto name = walk::file_name(path);
  // Gives an empty string when `walk::file_name` yields nothing.
  return name ? text::lossy(*name) : std::string();
}

// ---- Listers --------------------------------------------------------------

std::vector<StartupItem> launch_agents(const Env& env, const Host& host) {
  std::vector<std::pair<fs::path, StartupLocation>> folders{
      {env.home() / "Library/LaunchAgents", StartupLocation::user_launch_agent}};
  if (!env.sandboxed()) {
    folders.emplace_back(host.system_agents, StartupLocation::system_launch_agent);
    folders.emplace_back(host.system_daemons, StartupLocation::system_launch_daemon);
  }
  std::vector<StartupItem> items;
  for (const auto& [folder, location] : folders) {
    const bool user = location == StartupLocation::user_launch_agent;
    for (const FolderEntry& entry : folder_entries(folder)) {
      const NameParts parts = parts_of(entry.name);
      // The comparison is case-sensitive; a file with no extension is skipped.
      if (parts.extension != "plist") continue;
      StartupItem item = item_at(entry, location);
      // A file that is not a property list, or whose top value is not a
      // dictionary, is listed with the defaults.
      const auto job = plist::Dict::read(entry.path);
      if (job) {
        item.label = job->string("Label");
        item.program = job->string("Program");
        if (!item.program) item.program = job->first_string("ProgramArguments");
        // A KeepAlive that is present but not a boolean, such as a dictionary of conditions,
        // counts as true.
        if (job->has("KeepAlive")) item.keep_alive = job->boolean("KeepAlive").value_or(true);
        item.enabled = !job->boolean("Disabled").value_or(false);
        item.run_at_load = job->boolean("RunAtLoad");
      } else {
        item.enabled = true;
      }
      if (item.program) item.owner_app = owning_app(*item.program);
      // The name prefers the owning app, then the label, then the file stem.
      item.name = item.owner_app ? *item.owner_app : item.label ? *item.label : text::lossy(parts.stem);
      item.removable = user && passes_removable_test(entry, folder, env);
      item.needs_admin = !user;
      // Switching a job is keyed by its label, so only user jobs whose plist has a Label can be
      // toggled.
      item.toggleable = user && job && job->has("Label");
      items.push_back(std::move(item));
    }
  }
  // launchd's disabled flag can only turn items off; it never marks one enabled.
  if (!env.sandboxed() && host.launchd_disabled) {
    for (StartupItem& item : items) {
      if (item.toggleable && item.label && host.launchd_disabled(*item.label)) item.enabled = false;
    }
  }
  return items;
}

std::vector<StartupItem> autostart_entries(const Env& env, const Host& host) {
  const auto config = env.var("XDG_CONFIG_HOME");
  const fs::path config_dir = config ? fs::path(std::string(*config)) : env.home() / ".config";
  std::vector<std::pair<fs::path, StartupLocation>> folders{
      {config_dir / "autostart", StartupLocation::user_autostart}};
  if (!env.sandboxed()) folders.emplace_back(host.system_autostart, StartupLocation::system_autostart);

  struct Listed {
    StartupItem item;
    std::string file_name;  // bytes
  };
  std::vector<Listed> listed;
  for (const auto& [folder, location] : folders) {
    const bool user = location == StartupLocation::user_autostart;
    for (const FolderEntry& entry : folder_entries(folder)) {
      const NameParts parts = parts_of(entry.name);
      if (parts.extension != "desktop") continue;
      auto bytes = reader::read_file(entry.path, reader::small_file_limit);
      // An unreadable, oversized or non-UTF-8 file is parsed as empty, so it is listed with what
      // the empty field set yields.
      if (!bytes || !text::is_valid_utf8(*bytes)) bytes = std::string();
      const apps::linux::Fields fields = apps::linux::desktop_fields(*bytes);
      StartupItem item = item_at(entry, location);
      item.enabled = apps::linux::autostart_enabled(fields);
      if (const auto exec = apps::linux::raw_field(fields, "Exec")) item.program = std::string(*exec);
      const auto title = apps::linux::field(fields, "Name");
      item.name = title ? std::string(*title) : text::lossy(parts.stem);
      item.removable = user && passes_removable_test(entry, folder, env);
      item.needs_admin = !user;
      // Every autostart entry is toggleable, including system entries, which are marked
      // needs_admin.
      item.toggleable = true;
      item.run_at_load = true;
      listed.push_back({std::move(item), entry.name});
    }
  }

  // A user file named as a system file is the user's copy of that entry:
  // it is not listed itself, and its state is the system entry's.
  std::vector<std::string> system_names;
  for (const auto& l : listed) {
    if (l.item.location == StartupLocation::system_autostart) system_names.push_back(l.file_name);
  }
  std::vector<std::pair<std::string, std::optional<bool>>> overrides;
  std::vector<Listed> kept;
  for (auto& l : listed) {
    // The match is by file-name bytes. A user file whose name matches no system file stays listed
    // in its own right.
    const bool copy = l.item.location == StartupLocation::user_autostart &&
                      std::find(system_names.begin(), system_names.end(), l.file_name) != system_names.end();
    if (copy) {
      overrides.emplace_back(l.file_name, l.item.enabled);
    } else {
      kept.push_back(std::move(l));
    }
  }
  std::vector<StartupItem> items;
  for (auto& l : kept) {
    const auto o = std::find_if(overrides.begin(), overrides.end(), [&](const auto& p) { return p.first == l.file_name; });
    // The system entry takes the enabled state that `autostart_enabled` gave the user's copy. It
    // keeps its system path, so it stays non-removable.
    if (o != overrides.end()) l.item.enabled = o->second;
    items.push_back(std::move(l.item));
  }
  return items;
}

std::vector<StartupItem> startup_folder_items(const Env& env) {
  const auto appdata = env.var("APPDATA");
  // Without APPDATA, no folder is known and nothing is listed.
  if (!appdata) return {};
  const fs::path folder = fs::path(std::string(*appdata)) / "Microsoft/Windows/Start Menu/Programs/Startup";
  std::vector<StartupItem> items;
  for (const FolderEntry& entry : folder_entries(folder)) {
    const std::string_view stem = parts_of(entry.name).stem;
    // Any file whose stem is "desktop" in any case, such as desktop.ini, is skipped, as is an
    // entry with an empty name. Every remaining file is listed as enabled.
    if (stem.empty() || text::equal_ignoring_ascii_case(stem, "desktop")) continue;
    StartupItem item = item_at(entry, StartupLocation::startup_folder);
    item.name = text::lossy(stem);
    item.removable = passes_removable_test(entry, folder, env);
    item.toggleable = true;
    item.run_at_load = true;
    item.enabled = true;
    items.push_back(std::move(item));
  }
  return items;
}

Host Host::real() {
  Host host;
  host.system_agents = "/Library/LaunchAgents";
  host.system_daemons = "/Library/LaunchDaemons";
  host.system_autostart = "/etc/xdg/autostart";
  host.launchctl = "/bin/launchctl";
  host.uid = ::getuid();
  // Returns true only when the observed value is an object whose "enabled" member is exactly
  // false. A failed read or any other shape counts as not disabled.
  host.launchd_disabled = [](const std::string& label) {
    const tweaks::ReadResult read = tweaks::RealSystem(Platform::macos).read(tweaks::location::Launchd{label});
    const auto* seen = std::get_if<tweaks::Observed>(&read);
    if (seen == nullptr || !seen->value || !seen->value->is_object()) return false;
    const auto enabled = seen->value->find("enabled");
    return enabled != seen->value->end() && *enabled == false;
  };
  return host;
}

StartupReport startup(const Env& env) { return startup(env, Host::real()); }

StartupReport startup(const Env& env, const Host& host) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<StartupItem> items;
  // A platform outside the cases leaves the list empty.
  switch (env.platform()) {
    case Platform::macos: items = launch_agents(env, host); break;
    case Platform::linux: items = autostart_entries(env, host); break;
    case Platform::windows: items = startup_folder_items(env); break;
  }
  if (env.sandboxed()) {
    // The simulated system is where a test home's switches live.
    const auto sim = tweaks::SimSystem::open(tweaks::data_dir(env) / tweaks::sim_system_file_name);
    for (StartupItem& item : items) {
      // Items with no toggle location keep their listed state. A stored switch overrides the state
      // of any item that has one.
      const auto location = toggle_location(item);
      if (!location) continue;
      const auto stored = sim.state().values.find(tweaks::location_key(*location));
      if (stored != sim.state().values.end()) item.enabled = switched_on(*location, stored->second);
    }
  }
  StartupReport report;
  report.items = sorted(std::move(items));
  report.duration_ms = progress::elapsed_ms(start);
  return report;
}

// ---- Removal --------------------------------------------------------------

StartupRemoveReport startup_remove(const Env& env, std::string_view id) {
  return startup_remove(env, id, Host::real());
}

StartupRemoveReport startup_remove(const Env& env, std::string_view id, const Host& host) {
  StartupRemoveReport report;
  report.id = std::string(id);
  // The item is taken from a fresh listing, so only something `startup` would show, with its
  // removable flag, can be removed.
  const StartupReport listing = startup(env, host);
  const auto item =
      std::find_if(listing.items.begin(), listing.items.end(), [&](const StartupItem& i) { return i.id == id; });
  if (item == listing.items.end()) {
    report.reason = "not_found";
    return report;
  }
  if (!item->removable) {
    report.reason = "not_removable";
    return report;
  }
  // An item without a path yields an empty path, which is then handed to `to_trash`.
  const std::string path = item->path.value_or(std::string());
  switch (item->location) {
    // Registry items always fail here, before any file is touched.
    case StartupLocation::registry_user_run:
    case StartupLocation::registry_user_run_once:
      report.status = RemoveStatus::failed;
      report.error = "the registry only exists on Windows";
      return report;
    case StartupLocation::user_launch_agent:
      if (!env.sandboxed()) {
        // Unload the job first; whatever launchd answers, the file goes.
        process::run({host.launchctl, "bootout", "gui/" + std::to_string(host.uid), path});
      }
      break;
    default: break;
  }
  // The outcome of the move alone decides the status; the error text is copied only on failure.
  const trash::Result moved = progress::to_trash(env, fs::path(path));
  if (moved.ok) {
    report.status = RemoveStatus::removed;
  } else {
    report.status = RemoveStatus::failed;
    report.error = moved.error;
  }
  return report;
}

}  // namespace sorvel::startup
