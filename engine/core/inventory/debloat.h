#pragma once
// Preinstalled applications: the built-in catalogue, the listing of those on
// this machine, their removal for the current user, their restore, and the
// journal of what the engine removed.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/base/env.h"
#include "core/base/localized.h"

namespace sorvel::debloat {

struct WinEntry {
  std::string prefix;
  Localized title;
  Localized note;
  bool recommended = false;
};

struct MacEntry {
  std::string bundle_id;
  Localized title;
  Localized note;
  std::string app_store_id;
};

struct DebloatFile {
  std::vector<WinEntry> windows;
  std::vector<MacEntry> macos;
};

// Reads a catalogue document; throws json::ReadError.
DebloatFile read_catalogue(std::string_view text);
// The built-in catalogue; a catalogue that does not read stops the engine.
DebloatFile catalogue();

// One installed Windows Store package, as Get-AppxPackage prints it.
struct Package {
  std::string name;
  std::string full_name;
  std::string family_name;
  std::optional<std::string> install_location;
};

// A JSON array of packages (the simulated package file); throws json::ReadError.
std::vector<Package> read_package_list(std::string_view bytes);
// PowerShell's package output: trimmed, read as a list, else as one package,
// else nothing.
std::vector<Package> packages_from_output(std::string_view output);
// The compact text of the simulated package file.
std::string package_list_text(const std::vector<Package>& packages);

struct PreinstalledApp {
  std::string id;
  Localized title;
  Localized note;
  bool recommended = false;
  bool installed = false;
  bool removed_by_sorvel = false;
  std::optional<std::uint64_t> bytes;
  std::optional<std::string> path;
  std::optional<std::string> package;
  std::string reinstall_url;
};

// ---- The journal of removed applications ------------------------------------

struct RemovedApp {
  std::string id;
  std::optional<std::string> package;
  std::optional<std::string> path;
  std::uint64_t removed_at = 0;
};

struct Removed {
  std::vector<RemovedApp> entries;

  // The journal in the data folder; empty when missing or unreadable (a
  // damaged file is kept aside).
  static Removed load(const Env& env);
  // Writes the journal (failures ignored).
  static void save(const Env& env, const Removed& journal);
};

std::filesystem::path journal_path(const Env& env);
Removed read_journal(std::string_view bytes);
std::string journal_text(const Removed& journal);

// ---- Listing -------------------------------------------------------------------

std::optional<PreinstalledApp> app_from_catalogue(Platform platform, const DebloatFile& file, std::string_view id);
std::optional<PreinstalledApp> match_package(const DebloatFile& file, const Package& package);
// Rows for the application bundles directly in `folder` whose bundle
// identifier is in the catalogue.
std::vector<PreinstalledApp> match_bundles(const DebloatFile& file, const std::filesystem::path& folder);
std::vector<Package> installed_packages(const Env& env);

std::vector<PreinstalledApp> preinstalled(const Env& env);

// ---- Removal and restore ---------------------------------------------------------

enum class OutcomeStatus { removed, restored, store_opened, not_found, failed };
std::string_view outcome_status_name(OutcomeStatus s);

struct DebloatOutcome {
  std::string id;
  OutcomeStatus status = OutcomeStatus::not_found;
  std::optional<std::string> error;
};

// Opens a store link; the default starts the platform's opener detached.
using StoreOpener = std::function<void(Platform, const std::string& link)>;
void open_store_link(Platform platform, const std::string& link);

std::vector<DebloatOutcome> remove(const Env& env, const std::vector<std::string>& ids);
std::vector<DebloatOutcome> restore(const Env& env, const std::vector<std::string>& ids,
                                    const StoreOpener& opener = open_store_link);

// A script's output without the "ERR:" markers at its start.
std::string without_error_markers(std::string_view output);

}  // namespace sorvel::debloat
