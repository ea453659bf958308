/*
 * Builds the application inventory and its report. `installed_apps` returns nothing on Windows and
 * hands Linux to the Linux lister. On macOS it lists .app bundles with `bundle_paths`, reads the
 * running executables once, and builds each bundle in parallel with `bundle_app`. That call reads
 * Info.plist, decides the system, running and removable flags, measures the bundle and gathers
 * leftovers through `bundle_leftovers`. `apps_cancellable` runs the inventory under "apps"
 * progress, then sorts the apps by their own bytes plus their leftover bytes and totals them.
 */
#include "core/inventory/apps.h"

#include <oneapi/tbb/parallel_for.h>

#include <algorithm>
#include <chrono>

#include "core/inventory/apps_linux.h"
#include "core/inventory/folder_entries.h"
#include "core/cleanup/guard.h"
#include "core/inventory/gaming_plist.h"
#include "core/base/procs.h"
#include "core/cleanup/size.h"
#include "core/base/text.h"
#include "core/base/walk.h"
#include "core/base/walk_pool.h"

namespace sorvel::apps {
namespace fs = std::filesystem;

namespace {

// Compared without regard to ASCII case; a display name equal to one of these never yields
// name-based leftovers, here or in the Linux search.
constexpr std::array<std::string_view, 29> kGenericFolderNames = {
    "applications", "autostart", "Trash",   "icons",   "fonts",  "mime",    "keyrings",           "systemd",
    "dconf",        "pulse",     "flatpak", "themes",  "sounds", "recently-used.xbel", "user-dirs.dirs",
    "gtk-3.0",      "gtk-4.0",   "Microsoft", "Packages", "Programs", "Temp", "Google", "Mozilla", "Apple",
    "Adobe",        "Intel",     "NVIDIA",  "Comms",   "Publishers"};

}  // namespace

std::string_view name(AppSource source) {
  switch (source) {
    case AppSource::bundle: return "bundle";
    case AppSource::registry: return "registry";
    case AppSource::desktop: return "desktop";
    case AppSource::flatpak: return "flatpak";
  }
  // Reached only for a value outside the enumerators.
  return "bundle";
}

std::string_view name(UninstallStatus status) {
  switch (status) {
    case UninstallStatus::removed: return "removed";
    case UninstallStatus::refused: return "refused";
    case UninstallStatus::use_system_uninstaller: return "use_system_uninstaller";
    case UninstallStatus::use_package_manager: return "use_package_manager";
  }
  return "refused";
}

bool is_own_bundle_id(const std::optional<std::string>& bundle_id) {
  // An absent identifier is never one of the program's own.
  return bundle_id && std::find(own_bundle_ids.begin(), own_bundle_ids.end(), *bundle_id) != own_bundle_ids.end();
}

bool is_generic_folder_name(std::string_view name) {
  return std::any_of(kGenericFolderNames.begin(), kGenericFolderNames.end(),
                     [&](std::string_view g) { return text::equal_ignoring_ascii_case(g, name); });
}

// ---- macOS bundles --------------------------------------------------------

std::vector<fs::path> bundle_paths(const Env& env) {
  std::vector<fs::path> folders;
  // Under a test home (sandboxed) the system-wide folders are left out, and only the home's two
  // Applications folders are listed.
  if (!env.sandboxed()) folders = {"/Applications", "/Applications/Utilities"};
  folders.push_back(env.home() / "Applications");
  folders.push_back(env.home() / "Applications/Utilities");

  std::vector<fs::path> bundles;
  for (const fs::path& folder : folders) {
    for (const FolderEntry& entry : folder_entries(folder)) {
      // Only folders whose extension is ".app", compared without ASCII case, count as bundles;
      // entries whose stat failed are skipped.
      if (!entry.stat || entry.stat->type != walk::Type::dir) continue;
      if (!text::equal_ignoring_ascii_case(entry.path.extension().native(), ".app")) continue;
      // Duplicates are dropped by path key, so the first folder that lists a bundle keeps it; each
      // check is a linear search over the bundles found so far.
      const bool seen = std::any_of(bundles.begin(), bundles.end(),
                                    [&](const fs::path& b) { return guard::same_path(b, entry.path); });
      if (!seen) bundles.push_back(entry.path);
    }
  }
  return bundles;
}

std::vector<Leftover> bundle_leftovers(const Env& env, const std::string& bundle_id, const std::string& name) {
  const fs::path lib = env.home() / "Library";
  struct Candidate {
    fs::path path;
    std::string_view kind;
    std::string_view matched_by;
  };
  std::vector<Candidate> candidates;
  // Name rows need a name of three characters or more that is not the name
  // of a folder shared by a vendor's or the system's applications.
  const bool by_name = text::scalar_count(name) >= 3 && !is_generic_folder_name(name);
  const auto add = [&](fs::path p, std::string_view kind, std::string_view matched_by) {
    candidates.push_back({std::move(p), kind, matched_by});
  };
  // Candidates are tried in this order, which is also the order of the result; in each place the
  // bundle-id row comes before the name row.
  add(lib / "Application Support" / bundle_id, "application_support", "bundle_id");
  if (by_name) add(lib / "Application Support" / name, "application_support", "name");
  add(lib / "Caches" / bundle_id, "caches", "bundle_id");
  if (by_name) add(lib / "Caches" / name, "caches", "name");
  add(lib / "Logs" / bundle_id, "logs", "bundle_id");
  if (by_name) add(lib / "Logs" / name, "logs", "name");
  add(lib / "Containers" / bundle_id, "containers", "bundle_id");
  add(lib / "Saved Application State" / (bundle_id + ".savedState"), "saved_state", "bundle_id");
  add(lib / "HTTPStorages" / bundle_id, "http_storages", "bundle_id");
  add(lib / "HTTPStorages" / (bundle_id + ".binarycookies"), "http_storages", "bundle_id");
  add(lib / "WebKit" / bundle_id, "webkit", "bundle_id");
  add(lib / "Cookies" / (bundle_id + ".binarycookies"), "cookies", "bundle_id");
  add(lib / "Preferences" / (bundle_id + ".plist"), "preferences", "bundle_id");
  // Besides the exact Preferences file, any "<bundle_id>.*.plist" counts; the exact file passes
  // this test too, so it is added twice and the duplicate is dropped below.
  for (const FolderEntry& entry : folder_entries(lib / "Preferences")) {
    const std::string n = text::lossy(entry.name);
    if (n.starts_with(bundle_id + ".") && n.ends_with(".plist")) add(entry.path, "preferences", "bundle_id");
  }
  for (const FolderEntry& entry : folder_entries(lib / "Group Containers")) {
    const std::string n = text::lossy(entry.name);
    // For "com.example.foo", both "ABC.com.example.foo" and "group.com.example.foo" match, while
    // "com.example.foobar" does not.
    if (n.ends_with("." + bundle_id) || n == "group." + bundle_id) add(entry.path, "group_containers", "bundle_id");
  }

  std::vector<Leftover> found;
  for (const Candidate& c : candidates) {
    const auto st = walk::stat_path(c.path, false);
    // Missing candidates and symbolic links are skipped, so the target of a link is never measured
    // or offered.
    if (!st || st->type == walk::Type::symlink) continue;
    // A candidate must lie strictly inside the home's Library and not be protected; an identifier
    // or name with ".." parts fails `is_inside`.
    if (!guard::is_inside(c.path, lib) || guard::is_protected(c.path, env)) continue;
    std::string path = text::of_path(c.path);
    // The same path text reached by two rows is kept once, with the kind and match label of the
    // first row.
    if (std::any_of(found.begin(), found.end(), [&](const Leftover& l) { return l.path == path; })) continue;
    // Each kept leftover is measured in full, so this step walks every matching folder.
    found.push_back({std::move(path), std::string(c.kind), size::measure(c.path).bytes, std::string(c.matched_by)});
  }
  return found;
}

std::optional<AppInfo> bundle_app(const Env& env, const fs::path& bundle, const std::vector<fs::path>& running) {
  // Unreadable, or not a dictionary: no identifier and no version.
  const auto info = plist::Dict::read(bundle / "Contents/Info.plist");

  AppInfo app;
  // Without a readable Info.plist the app is still listed, but it has no identifier, and so no
  // leftovers and no version.
  if (info) app.bundle_id = info->string("CFBundleIdentifier");
  app.name = text::of_path(bundle.filename().stem());
  // The name is the bundle's file name without its extension, so "Foo.app" gives "Foo"; a bundle
  // with an empty stem is not listed.
  if (app.name.empty()) return std::nullopt;

  std::error_code ec;
  fs::path canonical = fs::canonical(bundle, ec);
  // When resolving fails, the bundle path as given is used instead.
  if (ec) canonical = bundle;

  // Anything that resolves under /System is a system app; outside it, an app whose identifier
  // starts with "com.apple." is a system app unless its bundle has Contents/_MASReceipt.
  if (guard::starts_with(canonical, "/System")) {
    app.is_system = true;
  } else if (app.bundle_id && app.bundle_id->size() >= 10 && app.bundle_id->starts_with("com.apple.")) {
    app.is_system = !walk::stat_path(bundle / "Contents/_MASReceipt", false).has_value();
  }
  const fs::path own_exe = bundle / "Contents/MacOS";
  const fs::path canonical_exe = canonical / "Contents/MacOS";
  // The app counts as running when any running executable lies under the bundle's Contents/MacOS,
  // by the path as given or as resolved, so a bundle reached through a link still matches.
  app.is_running = std::any_of(running.begin(), running.end(), [&](const fs::path& exe) {
    return guard::starts_with(exe, own_exe) || guard::starts_with(exe, canonical_exe);
  });
  if (app.bundle_id) app.leftovers = bundle_leftovers(env, *app.bundle_id, app.name);
  if (info) {
    app.version = info->string("CFBundleShortVersionString");
    // CFBundleShortVersionString is preferred; CFBundleVersion is used only when the former is
    // missing or is not a string.
    if (!app.version) app.version = info->string("CFBundleVersion");
  }
  app.bytes = size::measure(bundle).bytes;
  for (const auto& l : app.leftovers) app.leftovers_bytes += l.bytes;
  app.id = text::of_path(bundle);
  app.path = app.id;
  // Removable only when the app is not a system app, is not running and is not one of this
  // program's own builds.
  app.removable = !app.is_system && !app.is_running && !is_own_bundle_id(app.bundle_id);
  app.source = AppSource::bundle;
  return app;
}

// ---- Inventory ------------------------------------------------------------

std::vector<AppInfo> installed_apps(const Env& env, const std::atomic<bool>& cancel, Progress& progress) {
  switch (env.platform()) {
    case Platform::windows: return {};
    case Platform::linux: return linux::linux_apps(env);
    case Platform::macos: break;
  }
  const std::vector<fs::path> bundles = bundle_paths(env);
  // The total is the number of bundles; `done` counts only the bundles actually built.
  progress.total.store(bundles.size());
  // Read once and then shared, read-only, by every parallel task.
  const std::vector<fs::path> running = procs::running_executables();
  // One slot per bundle keeps the result in `bundle_paths` order, whatever order the tasks finish
  // in; slots left empty by cancellation or by an empty name are dropped below.
  std::vector<std::optional<AppInfo>> built(bundles.size());
  tbb::parallel_for(std::size_t{0}, bundles.size(), [&](std::size_t i) {
    // Cancellation is checked before each bundle; a bundle whose build has begun is finished.
    if (cancel.load()) return;
    built[i] = bundle_app(env, bundles[i], running);
    progress.done.fetch_add(1);
    progress.set_detail(text::of_path(bundles[i].filename()));
  });
  std::vector<AppInfo> apps;
  for (auto& app : built) {
    if (app) apps.push_back(std::move(*app));
  }
  return apps;
}

AppsReport apps(const Env& env, const ProgressSink& sink) {
  // A flag that is never set makes the cancellable path run to the end.
  const std::atomic<bool> never{false};
  return apps_cancellable(env, never, sink);
}

AppsReport apps_cancellable(const Env& env, const std::atomic<bool>& cancel, const ProgressSink& sink) {
  const auto start = std::chrono::steady_clock::now();
  Progress progress;
  AppsReport report;
  report.apps = run_with_progress("apps", progress, sink, [&] { return installed_apps(env, cancel, progress); });
  // A stable sort by own plus leftover bytes, biggest first, then by name in byte order: an app of
  // 100 bytes with 20 bytes of leftovers (120) comes before an app of 110 bytes with none.
  std::stable_sort(report.apps.begin(), report.apps.end(), [](const AppInfo& a, const AppInfo& b) {
    const std::uint64_t sa = a.bytes + a.leftovers_bytes;
    const std::uint64_t sb = b.bytes + b.leftovers_bytes;
    if (sa != sb) return sa > sb;
    return a.name < b.name;
  });
  // The total sums the same own-plus-leftover bytes that the ordering uses.
  for (const auto& app : report.apps) report.total_bytes += app.bytes + app.leftovers_bytes;
  report.duration_ms = progress::elapsed_ms(start);
  // The flag is read after the sort, so a cancel that arrives after every bundle was built still
  // marks the report cancelled.
  report.cancelled = cancel.load();
  return report;
}

}  // namespace sorvel::apps
