// Preinstalled applications: catalogue, listing, removal, restore, journal.
#include "core/inventory/debloat.h"

#include <algorithm>
#include <stdexcept>
#include <chrono>
#include <system_error>

#include "core/inventory/apps.h"
#include "core/base/catalogue_texts.h"
#include "core/inventory/gaming_plist.h"
#include "core/base/json_read.h"
#include "core/base/events.h"
#include "core/base/process.h"
#include "core/base/runners.h"
#include "core/cleanup/size.h"
#include "core/base/state_file.h"
#include "core/base/text.h"
#include "core/system/tweaks/data_dir.h"

namespace fs = std::filesystem;

namespace sorvel::debloat {
namespace {

// Prefix of the Store page link; app_from_catalogue and match_package append a package family name
// to it.
constexpr std::string_view windows_store_link = "ms-windows-store://pdp/?PFN=";
// Prefix of the App Store page link; app_from_catalogue appends the catalogue entry's
// app_store_id.
constexpr std::string_view mac_store_link = "macappstore://apps.apple.com/app/id";

// Lists the Appx packages that are not frameworks, not marked non-removable and not signed as
// System, as compact JSON with exactly the four keys read_package reads. ConvertTo-Json writes a
// lone object instead of an array when only one package matches, which packages_from_output allows
// for.
constexpr std::string_view package_script =
    "Get-AppxPackage | Where-Object { -not $_.IsFramework -and -not $_.NonRemovable -and $_.SignatureKind -ne "
    "'System' } | Select-Object Name, PackageFullName, PackageFamilyName, InstallLocation | ConvertTo-Json "
    "-Compress";

// One Windows catalogue entry: all four keys are required, title and note are localized texts, and
// prefix is matched with starts_with against package names and family names.
WinEntry read_win_entry(const json::Value& v) {
  WinEntry e;
  json::read_record(v, {
                           {"prefix", json::Presence::required, [&](const json::Value& x) { e.prefix = json::as_string(x); }},
                           {"title", json::Presence::required, [&](const json::Value& x) { e.title = json::read_localized(x); }},
                           {"note", json::Presence::required, [&](const json::Value& x) { e.note = json::read_localized(x); }},
                           {"recommended", json::Presence::required,
                            [&](const json::Value& x) { e.recommended = json::as_bool(x); }},
                       });
  return e;
}

MacEntry read_mac_entry(const json::Value& v) {
  MacEntry e;
  json::read_record(v, {
                           {"bundle_id", json::Presence::required,
                            [&](const json::Value& x) { e.bundle_id = json::as_string(x); }},
                           {"title", json::Presence::required, [&](const json::Value& x) { e.title = json::read_localized(x); }},
                           {"note", json::Presence::required, [&](const json::Value& x) { e.note = json::read_localized(x); }},
                           {"app_store_id", json::Presence::required,
                            [&](const json::Value& x) { e.app_store_id = json::as_string(x); }},
                       });
  return e;
}

// One package as the PowerShell listing or the sandboxed package file gives it; InstallLocation is
// the only key that is not required, and p.install_location stays empty when it is absent.
Package read_package(const json::Value& v) {
  Package p;
  json::read_record(v, {
                           {"Name", json::Presence::required, [&](const json::Value& x) { p.name = json::as_string(x); }},
                           {"PackageFullName", json::Presence::required,
                            [&](const json::Value& x) { p.full_name = json::as_string(x); }},
                           {"PackageFamilyName", json::Presence::required,
                            [&](const json::Value& x) { p.family_name = json::as_string(x); }},
                           {"InstallLocation", json::Presence::optional_tail,
                            [&](const json::Value& x) { p.install_location = json::as_string(x); }},
                       });
  return p;
}

// One journal entry; package and path are optional, while journal_text writes both keys for every
// entry, with null when they are empty.
RemovedApp read_removed_app(const json::Value& v) {
  RemovedApp r;
  json::read_record(v, {
                           {"id", json::Presence::required, [&](const json::Value& x) { r.id = json::as_string(x); }},
                           {"package", json::Presence::optional,
                            [&](const json::Value& x) { r.package = json::as_string(x); }},
                           {"path", json::Presence::optional, [&](const json::Value& x) { r.path = json::as_string(x); }},
                           {"removed_at", json::Presence::required,
                            [&](const json::Value& x) { r.removed_at = json::as_u64(x); }},
                       });
  return r;
}

// An empty optional becomes JSON null, so the key is still written for absent package, path and
// install location values.
nlohmann::ordered_json optional_text(const std::optional<std::string>& s) {
  return s ? nlohmann::ordered_json(*s) : nlohmann::ordered_json(nullptr);
}


// Whole seconds since the Unix epoch; a clock set before the epoch gives 0 rather than a negative
// count cast to a huge unsigned value.
std::uint64_t now_seconds() {
  const auto secs =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return secs > 0 ? static_cast<std::uint64_t>(secs) : 0;
}

// The package list that stands for the system's packages when the Env is sandboxed; remove_package
// and reregister rewrite it.
fs::path sim_packages_path(const Env& env) { return tweaks::data_dir(env) / "sim-appx.json"; }

// Removes a macOS application bundle through the application uninstaller.
// A refusal gives the uninstaller's reason in its written form (None, or
// Some("running") and the like). A bundle that could not be moved was not
// removed, whatever the uninstaller's status says: that is a failure with
// the move's error.
std::optional<std::string> remove_bundle(const Env& env, const std::string& path) {
  // The request carries only the bundle path, and progress events are dropped.
  const apps::UninstallReport report = apps::uninstall(env, apps::UninstallRequest{path, {}}, discard_event);
  if (report.status != apps::UninstallStatus::removed)
    return report.reason ? "Some(\"" + *report.reason + "\")" : std::string("None");
  // The status says removed, but a failure (such as the bundle not being moved) still makes this a
  // failed removal, reported with the first failure's error.
  if (!report.failures.empty()) return report.failures.front().error;
  return std::nullopt;
}

std::optional<std::string> remove_package(const Env& env, const PreinstalledApp& row) {
  // A row without a package gives an empty full name, which in the sandbox matches only a package
  // whose full name is also empty.
  const std::string full_name = row.package.value_or("");
  if (env.sandboxed()) {
    auto packages = installed_packages(env);
    const auto before = packages.size();
    std::erase_if(packages, [&](const Package& p) { return p.full_name == full_name; });
    // Nothing was erased, so the package was not in the simulated list.
    if (packages.size() == before) return std::string("no está instalado");
    state_file::write_atomic(sim_packages_path(env), package_list_text(packages));
    return std::nullopt;
  }
  // ps_quote quotes the name; the script prints either OK or ERR: followed by the exception
  // message, so success is read from the output and not from an exit status.
  const std::string script = "try { Remove-AppxPackage -Package " + runners::ps_quote(full_name) +
                             " -ErrorAction Stop; 'OK' } catch { 'ERR:' + $_.Exception.Message }";
  const auto out = runners::powershell_output(script);
  // No output at all means PowerShell could not be run.
  if (!out) return std::string("PowerShell no respondió");
  const std::string_view trimmed = text::trim(*out);
  if (trimmed == "OK") return std::nullopt;
  // Any text other than OK is the failure message, with its leading markers stripped.
  return without_error_markers(trimmed);
}

// Re-registers a removed package from the folder it was installed in.
bool reregister(const Env& env, const RemovedApp& entry) {
  // In the sandbox, restoring appends a package built from the journal entry: its name is the id
  // up to the first '_' (the whole id if there is none), its full name is the recorded package,
  // its family name is the id, and its install location is the recorded path.
  if (env.sandboxed()) {
    auto packages = installed_packages(env);
    packages.push_back(Package{entry.id.substr(0, entry.id.find('_')), entry.package.value_or(""), entry.id,
                               entry.path});
    state_file::write_atomic(sim_packages_path(env), package_list_text(packages));
    return true;
  }
  // This dereferences entry.path; restore calls this only when a path was recorded.
  const fs::path manifest = fs::path(*entry.path) / "AppxManifest.xml";
  std::error_code ec;
  // If the status cannot be read, the manifest counts as missing; returning false makes restore
  // fall back to opening the store.
  if (!fs::exists(fs::status(manifest, ec))) return false;
  // -ErrorAction Stop turns a failed registration into an exception, so the script prints ERR
  // instead of continuing.
  const std::string script = "try { Add-AppxPackage -DisableDevelopmentMode -Register " +
                             runners::ps_quote(text::of_path(manifest)) + " -ErrorAction Stop; 'OK' } catch { 'ERR' }";
  const auto out = runners::powershell_output(script);
  // Only an exact OK after trimming counts as restored; no output or any other text is a failure.
  return out && text::trim(*out) == "OK";
}

}  // namespace

// ---- Catalogue ---------------------------------------------------------------

DebloatFile read_catalogue(std::string_view text) {
  // Both platform lists are required keys, and each element is read by the matching entry reader.
  DebloatFile f;
  json::read_record(json::parse(text), {
                                           {"windows", json::Presence::required,
                                            [&](const json::Value& x) { f.windows = json::as_list<WinEntry>(x, read_win_entry); }},
                                           {"macos", json::Presence::required,
                                            [&](const json::Value& x) { f.macos = json::as_list<MacEntry>(x, read_mac_entry); }},
                                       });
  return f;
}

DebloatFile catalogue() {
  // The built-in catalogue text is read again on every call; list_preinstalled and restore each
  // call this once per operation.
  static constexpr std::string_view kFault = "rules/debloat.json is valid; see the debloat tests";
  return catalogues::read_builtin(kFault, catalogues::text("debloat"), read_catalogue);
}

// ---- Packages ------------------------------------------------------------------

std::vector<Package> read_package_list(std::string_view bytes) {
  // Reads the format that package_list_text writes; installed_packages passes it as the loader for
  // the sandboxed package file.
  return json::as_list<Package>(json::parse(bytes, true), read_package);
}

// Tries the output first as an array of packages and then as a single package object. Output that
// is empty or fits neither shape gives an empty list, so a failed query looks like no packages.
std::vector<Package> packages_from_output(std::string_view output) {
  const std::string_view trimmed = text::trim(output);
  try {
    return json::as_list<Package>(json::parse(trimmed), read_package);
  } catch (const json::ReadError&) {
  }
  try {
    return {read_package(json::parse(trimmed))};
  } catch (const json::ReadError&) {
  }
  return {};
}

// Writes the same keys that read_package reads, so the sandboxed file reads back as it was
// written. The output is compact, and invalid UTF-8 is replaced rather than raising an exception.
std::string package_list_text(const std::vector<Package>& packages) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& p : packages) {
    nlohmann::ordered_json j;
    j["Name"] = p.name;
    j["PackageFullName"] = p.full_name;
    j["PackageFamilyName"] = p.family_name;
    j["InstallLocation"] = optional_text(p.install_location);
    list.push_back(std::move(j));
  }
  return list.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::vector<Package> installed_packages(const Env& env) {
  // In the sandbox, a missing or unreadable file gives an empty list.
  if (env.sandboxed()) {
    // Removal and re-registration rewrite this file: a damaged one is kept aside.
    return state_file::load<std::vector<Package>>(sim_packages_path(env), read_package_list)
        .value_or(std::vector<Package>{});
  }
  const auto out = runners::powershell_output(package_script);
  // When PowerShell cannot run, the Windows listing is empty instead of failing.
  if (!out) return {};
  return packages_from_output(*out);
}

// ---- The journal -----------------------------------------------------------------

fs::path journal_path(const Env& env) { return tweaks::data_dir(env) / "debloat-journal.json"; }

// The journal's root object has a single required key, entries, which is a list read by
// read_removed_app.
Removed read_journal(std::string_view bytes) {
  Removed r;
  json::read_record(json::parse(bytes, true),
                    {
                        {"entries", json::Presence::required,
                         [&](const json::Value& x) { r.entries = json::as_list<RemovedApp>(x, read_removed_app); }},
                    });
  return r;
}

// Written indented by two spaces; the key order matches the reader's, and null stands for an
// absent package or path.
std::string journal_text(const Removed& journal) {
  nlohmann::ordered_json entries = nlohmann::ordered_json::array();
  for (const auto& e : journal.entries) {
    nlohmann::ordered_json j;
    j["id"] = e.id;
    j["package"] = optional_text(e.package);
    j["path"] = optional_text(e.path);
    j["removed_at"] = e.removed_at;
    entries.push_back(std::move(j));
  }
  nlohmann::ordered_json root;
  root["entries"] = std::move(entries);
  return root.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// A missing or unreadable journal loads as an empty one.
Removed Removed::load(const Env& env) {
  return state_file::load<Removed>(journal_path(env), read_journal).value_or(Removed{});
}

// Replaces the whole journal file in one atomic write.
void Removed::save(const Env& env, const Removed& journal) {
  state_file::write_atomic(journal_path(env), journal_text(journal));
}

// ---- Listing -----------------------------------------------------------------------

std::optional<PreinstalledApp> app_from_catalogue(Platform platform, const DebloatFile& file, std::string_view id) {
  // Only id, title, note, reinstall_url and (on Windows) recommended are set; the other fields
  // keep their defaults.
  PreinstalledApp row;
  row.id = std::string(id);
  switch (platform) {
    case Platform::macos: {
      // macOS ids are bundle identifiers and must equal an entry's bundle_id exactly.
      const auto e = std::find_if(file.macos.begin(), file.macos.end(),
                                  [&](const MacEntry& m) { return m.bundle_id == id; });
      if (e == file.macos.end()) return std::nullopt;
      row.title = e->title;
      row.note = e->note;
      row.reinstall_url = std::string(mac_store_link) + e->app_store_id;
      return row;
    }
    case Platform::windows: {
      // Windows entries match by prefix, and the first one in catalogue order wins, so with the
      // prefixes "A.B" and "A.BC" an id starting "A.BC" takes the "A.B" entry when that entry is
      // listed first.
      const auto e = std::find_if(file.windows.begin(), file.windows.end(),
                                  [&](const WinEntry& w) { return id.starts_with(w.prefix); });
      if (e == file.windows.end()) return std::nullopt;
      row.title = e->title;
      row.note = e->note;
      row.recommended = e->recommended;
      // The store link is built from the id itself, which for Windows rows is the package family
      // name.
      row.reinstall_url = std::string(windows_store_link) + std::string(id);
      return row;
    }
    case Platform::linux:
      // There is no Linux catalogue, so no Linux id ever yields a row.
      return std::nullopt;
  }
  // Reached only for a Platform value outside the listed cases.
  return std::nullopt;
}

// The catalogue match is made on the package name. The row's id is the family name, which is the
// key that the journal, remove and restore use.
std::optional<PreinstalledApp> match_package(const DebloatFile& file, const Package& package) {
  const auto e = std::find_if(file.windows.begin(), file.windows.end(),
                              [&](const WinEntry& w) { return package.name.starts_with(w.prefix); });
  if (e == file.windows.end()) return std::nullopt;
  PreinstalledApp row;
  // Both branches leave the id as the family name and the link built from it; title, note and
  // recommended are then taken from the entry matched by name, even if the family name matched a
  // different entry.
  if (auto from_family = app_from_catalogue(Platform::windows, file, package.family_name)) {
    row = std::move(*from_family);
  } else {
    row.id = package.family_name;
    row.reinstall_url = std::string(windows_store_link) + package.family_name;
  }
  row.title = e->title;
  row.note = e->note;
  row.recommended = e->recommended;
  // An installed package row is not measured, and is never marked as removed here.
  row.installed = true;
  row.removed_by_sorvel = false;
  row.bytes = std::nullopt;
  row.path = package.install_location;
  // The full name is what remove_package removes and what the journal keeps for a later restore.
  row.package = package.full_name;
  return row;
}

// Scans only the folder's own entries, without recursion. An error reading the folder ends the
// loop quietly and returns the rows found so far.
std::vector<PreinstalledApp> match_bundles(const DebloatFile& file, const fs::path& folder) {
  std::vector<PreinstalledApp> rows;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& entry = it->path();
    if (entry.extension() != ".app") continue;
    // A bundle with no readable Info.plist, no CFBundleIdentifier or no catalogue entry is
    // skipped.
    const auto info = plist::Dict::read(entry / "Contents/Info.plist");
    if (!info) continue;
    const auto bundle_id = info->string("CFBundleIdentifier");
    if (!bundle_id) continue;
    auto row = app_from_catalogue(Platform::macos, file, *bundle_id);
    if (!row) continue;
    // The size is measured over the whole bundle.
    row->bytes = size::measure(entry).bytes;
    row->path = text::of_path(entry);
    row->installed = true;
    rows.push_back(std::move(*row));
  }
  return rows;
}

namespace {

// The listing against a journal already loaded. Entries whose application is
// installed again are pruned from `journal`; returns whether any were.
std::vector<PreinstalledApp> list_preinstalled(const Env& env, Removed& journal, bool& pruned) {
  const DebloatFile file = catalogue();
  std::vector<PreinstalledApp> rows;
  switch (env.platform()) {
    case Platform::macos:
      // A sandboxed Env reads the Applications folder under its own home instead of the system
      // one.
      rows = match_bundles(file, env.sandboxed() ? env.home() / "Applications" : fs::path("/Applications"));
      break;
    case Platform::windows:
      for (const auto& p : installed_packages(env))
        if (auto row = match_package(file, p)) rows.push_back(std::move(*row));
      break;
    case Platform::linux:
      break;
  }

  // An application that is installed again no longer counts as removed.
  pruned = std::erase_if(journal.entries, [&](const RemovedApp& e) {
    return std::any_of(rows.begin(), rows.end(), [&](const PreinstalledApp& r) { return r.installed && r.id == e.id; });
  }) > 0;

  // Each remaining journal entry adds a row that is not installed but marked as removed_by_sorvel;
  // entries with no catalogue match add no row but stay in the journal.
  for (const auto& e : journal.entries) {
    auto row = app_from_catalogue(env.platform(), file, e.id);
    if (!row) continue;
    row->removed_by_sorvel = true;
    row->path = e.path;
    row->package = e.package;
    rows.push_back(std::move(*row));
  }
  // Recommended rows come first, then rows are sorted by Spanish title; the sort is stable, so
  // rows with equal keys keep their order, installed rows before journal rows.
  std::stable_sort(rows.begin(), rows.end(), [](const PreinstalledApp& a, const PreinstalledApp& b) {
    if (a.recommended != b.recommended) return a.recommended;
    return a.title.es < b.title.es;
  });
  return rows;
}

}  // namespace

// The journal is written back only when pruning changed it.
std::vector<PreinstalledApp> preinstalled(const Env& env) {
  Removed journal = Removed::load(env);
  bool pruned = false;
  auto rows = list_preinstalled(env, journal, pruned);
  if (pruned) Removed::save(env, journal);
  return rows;
}

// ---- Removal and restore --------------------------------------------------------------

std::string_view outcome_status_name(OutcomeStatus s) {
  switch (s) {
    case OutcomeStatus::removed: return "removed";
    case OutcomeStatus::restored: return "restored";
    case OutcomeStatus::store_opened: return "store_opened";
    case OutcomeStatus::not_found: return "not_found";
    case OutcomeStatus::failed: return "failed";
  }
  // Reached only for an OutcomeStatus value outside the listed cases.
  return "failed";
}

// Strips every leading marker, so "ERR:ERR:denied" becomes "denied"; nothing else is trimmed.
std::string without_error_markers(std::string_view output) {
  constexpr std::string_view marker = "ERR:";
  while (output.starts_with(marker)) output.remove_prefix(marker.size());
  return std::string(output);
}

// Starts the platform's opener without waiting for it; on Linux nothing happens.
void open_store_link(Platform platform, const std::string& link) {
  switch (platform) {
    case Platform::macos: process::spawn_detached({"/usr/bin/open", link}); break;
    case Platform::windows: process::spawn_detached({"explorer.exe", link}); break;
    case Platform::linux: break;
  }
}

// Reuses the pruning listing; changed starts as whether pruning happened, so a pruned journal is
// saved even when nothing is removed.
std::vector<DebloatOutcome> remove(const Env& env, const std::vector<std::string>& ids) {
  Removed journal = Removed::load(env);
  bool changed = false;
  const auto listing = list_preinstalled(env, journal, changed);
  std::vector<DebloatOutcome> outcomes;
  for (const auto& id : ids) {
    // Only installed rows can be removed; an id that is already in the journal, or any id on Linux
    // (where the listing is empty), gives not_found.
    const auto row = std::find_if(listing.begin(), listing.end(),
                                  [&](const PreinstalledApp& r) { return r.installed && r.id == id; });
    if (row == listing.end()) {
      outcomes.push_back(DebloatOutcome{id, OutcomeStatus::not_found, std::nullopt});
      continue;
    }
    std::optional<std::string> error;
    switch (env.platform()) {
      case Platform::macos: error = remove_bundle(env, row->path.value_or("")); break;
      case Platform::windows: error = remove_package(env, *row); break;
      case Platform::linux: error = std::string("no está instalado"); break;
    }
    if (error) {
      outcomes.push_back(DebloatOutcome{id, OutcomeStatus::failed, std::move(error)});
      continue;
    }
    // The entry records the listing id, the package full name and the path, which is what restore
    // needs to re-register or to find the catalogue link.
    journal.entries.push_back(RemovedApp{id, row->package, row->path, now_seconds()});
    changed = true;
    outcomes.push_back(DebloatOutcome{id, OutcomeStatus::removed, std::nullopt});
  }
  // All removals are saved in one write at the end.
  if (changed) Removed::save(env, journal);
  return outcomes;
}

std::vector<DebloatOutcome> restore(const Env& env, const std::vector<std::string>& ids, const StoreOpener& opener) {
  const DebloatFile file = catalogue();
  Removed journal = Removed::load(env);
  bool changed = false;
  std::vector<DebloatOutcome> outcomes;
  for (const auto& id : ids) {
    // Looks up the first journal entry with this id; ids that are not in the journal give
    // not_found.
    const auto entry = std::find_if(journal.entries.begin(), journal.entries.end(),
                                    [&](const RemovedApp& e) { return e.id == id; });
    if (entry == journal.entries.end()) {
      outcomes.push_back(DebloatOutcome{id, OutcomeStatus::not_found, std::nullopt});
      continue;
    }
    const auto row = app_from_catalogue(env.platform(), file, entry->id);
    // Without a catalogue entry the link is empty, so no store opens, although the outcome is
    // still store_opened.
    const std::string link = row ? row->reinstall_url : std::string();
    // Only Windows entries with a recorded path try re-registration, and only a successful one
    // removes the journal entry.
    if (env.platform() == Platform::windows && entry->path && reregister(env, *entry)) {
      journal.entries.erase(entry);
      changed = true;
      outcomes.push_back(DebloatOutcome{id, OutcomeStatus::restored, std::nullopt});
      continue;
    }
    // A sandboxed Env never opens the store. The journal entry is kept, and a later listing prunes
    // it once the application is installed again.
    if (!link.empty() && !env.sandboxed()) opener(env.platform(), link);
    outcomes.push_back(DebloatOutcome{id, OutcomeStatus::store_opened, std::nullopt});
  }
  // Saved only when at least one entry was re-registered.
  if (changed) Removed::save(env, journal);
  return outcomes;
}

}  // namespace sorvel::debloat
