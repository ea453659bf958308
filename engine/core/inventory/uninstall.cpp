// Uninstalling one application of the inventory: decided from a fresh look
// at it, never from what the caller says about it.
#include <algorithm>

#include "core/inventory/apps.h"
#include "core/inventory/apps_linux.h"
#include "core/cleanup/guard.h"
#include "core/base/procs.h"

namespace sorvel::apps {
namespace fs = std::filesystem;

namespace {

struct Target {
  std::string path;
  std::uint64_t bytes = 0;
};

// Moves one path to the Trash and records the outcome; true when it moved.
bool trash_target(const Env& env, const Target& target, UninstallReport& report, const ProgressSink& sink) {
  const trash::Result moved = progress::to_trash(env, fs::path(target.path));
  if (moved.ok) {
    report.freed_bytes += target.bytes;
    sink(ItemRemoved{"apps", target.path, target.bytes});
    report.removed.push_back(target.path);
    return true;
  }
  sink(ItemFailed{"apps", target.path, moved.error});
  report.failures.push_back({target.path, moved.error});
  return false;
}

UninstallReport refused(UninstallReport report, std::string reason) {
  report.status = UninstallStatus::refused;
  report.reason = std::move(reason);
  return report;
}

}  // namespace

std::optional<AppInfo> app_by_id(const Env& env, std::string_view id) {
  switch (env.platform()) {
    case Platform::windows: return std::nullopt;
    case Platform::linux: {
      auto apps = linux::linux_apps(env);
      const auto it = std::find_if(apps.begin(), apps.end(), [&](const AppInfo& a) { return a.id == id; });
      if (it == apps.end()) return std::nullopt;
      return std::move(*it);
    }
    case Platform::macos: break;
  }
  const fs::path wanted{std::string(id)};
  for (const fs::path& bundle : bundle_paths(env)) {
    if (guard::same_path(bundle, wanted)) return bundle_app(env, bundle, procs::running_executables());
  }
  return std::nullopt;
}

UninstallReport uninstall(const Env& env, const UninstallRequest& request, const ProgressSink& sink) {
  return uninstall(env, request, sink, [&env](std::string_view id) { return app_by_id(env, id); });
}

UninstallReport uninstall(const Env& env, const UninstallRequest& request, const ProgressSink& sink,
                          const AppLookup& lookup) {
  UninstallReport report;
  report.app = request.app;
  const std::optional<AppInfo> app = lookup(request.app);
  if (!app) return refused(std::move(report), "not_found");

  switch (app->source) {
    case AppSource::flatpak:
      report.status = UninstallStatus::use_package_manager;
      report.command = app->uninstall_command;
      return report;
    case AppSource::desktop:
      if (app->is_system) {
        report.status = UninstallStatus::use_package_manager;
        report.command = app->uninstall_command;
        return report;
      }
      break;
    case AppSource::registry:
      report.status = UninstallStatus::use_system_uninstaller;
      report.command = app->uninstall_command;
      return report;
    case AppSource::bundle:
      if (app->is_system) return refused(std::move(report), "system_app");
      break;
  }
  if (is_own_bundle_id(app->bundle_id)) return refused(std::move(report), "self");
  if (app->is_running) return refused(std::move(report), "running");
  if (!app->removable) return refused(std::move(report), "not_removable");
  for (const std::string& chosen : request.leftovers) {
    const bool allowed = std::any_of(app->leftovers.begin(), app->leftovers.end(),
                                     [&](const Leftover& l) { return l.path == chosen; });
    if (!allowed) return refused(std::move(report), "leftover_not_allowed");
  }

  report.status = UninstallStatus::removed;
  // The application itself, then (an AppImage's) desktop file. The desktop
  // file stays when the program could not be moved, so that the entry does
  // not vanish while the program is still there.
  std::vector<Target> own{{app->path, app->bytes}};
  if (app->source == AppSource::desktop && app->path != app->id) own.push_back({app->id, 0});
  for (const Target& target : own) {
    if (!trash_target(env, target, report, sink)) break;
  }
  for (const Leftover& leftover : app->leftovers) {
    if (std::find(request.leftovers.begin(), request.leftovers.end(), leftover.path) != request.leftovers.end()) {
      trash_target(env, {leftover.path, leftover.bytes}, report, sink);
    }
  }
  return report;
}

}  // namespace sorvel::apps
