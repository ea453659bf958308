// Running games and game libraries.
#include "core/inventory/gaming.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include "core/base/file_reader.h"
#include "core/base/catalogue_texts.h"
#include "core/inventory/gaming_plist.h"
#include "core/base/json_read.h"
#include "core/base/procs.h"
#include "core/system/tweaks/data_dir.h"
#include "core/base/text.h"

namespace fs = std::filesystem;

namespace sorvel::gaming {
namespace {

// A JSON array of strings; any element that is not a string fails the read like `json::as_string`
// does.
std::vector<std::string> string_list(const json::Value& v) {
  return json::as_list<std::string>(v, json::as_string);
}

KnownGame read_known_game(const json::Value& v) {
  KnownGame g;
  // Only "name" must be present; the three platform lists may be absent.
  json::read_record(v, {
                           {"name", json::Presence::required, [&](const json::Value& x) { g.name = json::as_string(x); }},
                           {"windows", json::Presence::defaulted, [&](const json::Value& x) { g.windows = string_list(x); }},
                           {"macos", json::Presence::defaulted, [&](const json::Value& x) { g.macos = string_list(x); }},
                           {"linux", json::Presence::defaulted, [&](const json::Value& x) { g.linux = string_list(x); }},
                       });
  return g;
}

ProcessInfo read_process(const json::Value& v) {
  ProcessInfo p;
  // "pid" must fit `as_u32`; "exe" may be absent, leaving it none.
  json::read_record(v, {
                           {"pid", json::Presence::required, [&](const json::Value& x) { p.pid = json::as_u32(x); }},
                           {"name", json::Presence::required, [&](const json::Value& x) { p.name = json::as_string(x); }},
                           {"exe", json::Presence::optional, [&](const json::Value& x) { p.exe = json::as_string(x); }},
                       });
  return p;
}

// Folds only the ASCII letters A–Z, so "Steam.EXE" equals "steam.exe", while other bytes,
// including those of multi-byte UTF-8, must match exactly.
bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The components of a path as paths are compared: repeated separators, a
// trailing separator and "." components make no difference.
std::vector<std::string> components(const fs::path& p) {
  // `first` keeps a leading ".", so "./a//b/." gives ".", "a", "b" while "a/./b/" gives "a", "b";
  // an absolute path's root stays as its own first component.
  std::vector<std::string> out;
  bool first = true;
  for (const auto& part : p) {
    const std::string& s = part.native();
    if (s.empty() || (s == "." && !first)) continue;
    out.push_back(s);
    first = false;
  }
  return out;
}

}  // namespace

// ---- Catalogue -------------------------------------------------------------

GameFile read_catalogue(std::string_view text) {
  // Both keys are required, so a catalogue lacking "launchers" or "games" throws rather than
  // yielding an empty list.
  GameFile f;
  const json::Value root = json::parse(text);
  json::read_record(root, {
                              {"launchers", json::Presence::required,
                               [&](const json::Value& x) { f.launchers = string_list(x); }},
                              {"games", json::Presence::required,
                               [&](const json::Value& x) { f.games = json::as_list<KnownGame>(x, read_known_game); }},
                          });
  return f;
}

GameFile catalogue() {
  static constexpr std::string_view kFault = "rules/games.json is valid; see the gaming tests";
  return catalogues::read_builtin(kFault, catalogues::text("games"), read_catalogue);
}

std::string_view source_name(Source s) {
  switch (s) {
    case Source::known: return "known";
    case Source::library: return "library";
    case Source::category: return "category";
  }
  return "known";
}

// ---- Processes -------------------------------------------------------------

std::vector<ProcessInfo> read_process_list(std::string_view bytes) {
  // Each element must be an object readable by `read_process`; one bad element fails the whole
  // list.
  return json::as_list<ProcessInfo>(json::parse(bytes, true), read_process);
}

std::vector<ProcessInfo> processes(const Env& env) {
  // Outside the sandbox the live process table is used and each executable path is turned into
  // text; inside it, a missing, oversized or malformed simulated file gives no processes rather
  // than an error.
  if (!env.sandboxed()) {
    std::vector<ProcessInfo> out;
    for (auto& p : procs::running_processes())
      out.push_back(ProcessInfo{p.pid, std::move(p.name), p.exe ? std::optional(text::of_path(*p.exe)) : std::nullopt});
    return out;
  }
  const auto bytes = reader::read_file(tweaks::data_dir(env) / "sim-processes.json", reader::state_file_limit);
  if (!bytes) return {};
  try {
    return read_process_list(*bytes);
  } catch (const json::ReadError&) {
    return {};
  }
}

// ---- Libraries -------------------------------------------------------------

std::optional<std::string> vdf_library_path(std::string_view line) {
  // For the line `"path"  "D:\\SteamLibrary"` the key matches, the rest is one quoted value, and
  // the loop collapses each doubled backslash, giving D:\SteamLibrary. Other escapes are kept as
  // written, and `"pathx"` does not match because the key includes its closing quote.
  line = text::trim(line);
  constexpr std::string_view key = "\"path\"";
  if (line.substr(0, key.size()) != key) return std::nullopt;
  const std::string_view rest = text::trim(line.substr(key.size()));
  if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"') return std::nullopt;
  const std::string_view inner = rest.substr(1, rest.size() - 2);
  std::string out;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    out.push_back(inner[i]);
    if (inner[i] == '\\' && i + 1 < inner.size() && inner[i + 1] == '\\') ++i;
  }
  return out;
}

std::optional<std::string> manifest_install_location(std::string_view bytes) {
  try {
    // Unparseable bytes and a root that is not an object both give none, as does an
    // "InstallLocation" whose last value is not a string.
    const json::Value root = json::parse(bytes, true);
    if (root.type != json::Value::Type::object) return std::nullopt;
    const json::Value* location = nullptr;
    for (const auto& [k, v] : root.members)
      if (k == "InstallLocation") location = &v;  // a repeated key keeps the later value
    if (location && location->type == json::Value::Type::string) return location->text;
  } catch (const json::ReadError&) {
  }
  return std::nullopt;
}

std::vector<fs::path> libraries(const Env& env) {
  // `roots` are Steam installs, each adding its own steamapps/common and the libraries its
  // libraryfolders.vdf names; `libs` are folders used directly as libraries.
  const fs::path home = env.home();
  std::vector<fs::path> roots;
  std::vector<fs::path> libs;
  switch (env.platform()) {
    case Platform::macos:
      roots.push_back(home / "Library/Application Support/Steam");
      break;
    case Platform::linux:
      roots.push_back(home / ".local/share/Steam");
      roots.push_back(home / ".steam/steam");
      roots.push_back(home / ".var/app/com.valvesoftware.Steam/.local/share/Steam");
      libs.push_back(home / "Games");
      break;
    case Platform::windows: {
      // Each Windows location depends on an environment variable; a missing variable just drops
      // those entries.
      if (const auto p = env.var("ProgramFiles(x86)")) {
        roots.push_back(fs::path(std::string(*p)) / "Steam");
        libs.push_back(fs::path(std::string(*p)) / "GOG Galaxy/Games");
      }
      if (const auto p = env.var("ProgramFiles")) libs.push_back(fs::path(std::string(*p)) / "Epic Games");
      // The separator is added so the drive value such as "C:" yields the drive's root folder
      // rather than a path relative to that drive.
      if (const auto d = env.var("SystemDrive")) libs.push_back(fs::path(std::string(*d) + "\\") / "XboxGames");
      if (const auto p = env.var("ProgramData")) {
        std::error_code ec;
        // An unreadable Manifests folder or a failed step ends the scan quietly; non-".item" files
        // and unreadable manifests are skipped.
        for (fs::directory_iterator it(fs::path(std::string(*p)) / "Epic/EpicGamesLauncher/Data/Manifests", ec), end;
             !ec && it != end; it.increment(ec)) {
          if (it->path().extension() != ".item") continue;
          const auto bytes = reader::read_file(it->path(), reader::small_file_limit);
          if (!bytes) continue;
          if (auto location = manifest_install_location(*bytes)) libs.emplace_back(std::move(*location));
        }
      }
      break;
    }
  }
  for (const auto& root : roots) {
    libs.push_back(root / "steamapps/common");
    const auto vdf = reader::read_file(root / "steamapps/libraryfolders.vdf", reader::small_file_limit);
    // A vdf that is missing, too large or not valid UTF-8 contributes only the root's own
    // steamapps/common.
    if (!vdf || !text::is_valid_utf8(*vdf)) continue;
    for (const std::string_view line : text::lines(*vdf))
      if (const auto lib = vdf_library_path(line)) libs.push_back(fs::path(*lib) / "steamapps/common");
  }
  // Paths are keyed by their components so "/a/b/" and "/a//b" count as one; the stable sort keeps
  // the first-added spelling of each duplicate first, and the loop keeps only that one.
  std::vector<std::pair<std::vector<std::string>, fs::path>> keyed;
  keyed.reserve(libs.size());
  for (auto& l : libs) keyed.emplace_back(components(l), std::move(l));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<fs::path> out;
  const std::vector<std::string>* last = nullptr;
  for (const auto& [key, path] : keyed) {
    if (last && *last == key) continue;
    last = &key;
    std::error_code ec;
    // Existence is checked after merging, so only folders that are directories now are returned,
    // in component order.
    if (fs::is_directory(path, ec)) out.push_back(path);
  }
  return out;
}

// ---- Running games ---------------------------------------------------------

namespace {

// The name of the macOS application bundle holding `exe`, when that bundle
// is filed under a games category.
std::optional<std::string> games_category_name(const fs::path& exe) {
  fs::path bundle;
  // Climbs from the executable to the nearest ".app" ancestor:
  // /Applications/Foo.app/Contents/MacOS/Foo stops at /Applications/Foo.app. Reaching the root, or
  // running out of a relative path, gives none.
  for (fs::path p = exe;; p = p.parent_path()) {
    if (p.extension() == ".app") {
      bundle = p;
      break;
    }
    if (!p.has_relative_path() || p.parent_path() == p) return std::nullopt;
  }
  const auto info = plist::Dict::read(bundle / "Contents/Info.plist");
  if (!info) return std::nullopt;
  const auto category = info->string("LSApplicationCategoryType");
  // A substring test, so any category type containing "games" qualifies.
  if (!category || category->find("games") == std::string::npos) return std::nullopt;
  // If CFBundleDisplayName exists but is not a string, the bundle's stem ("Foo") is used, not
  // CFBundleName.
  const char* name_key = info->has("CFBundleDisplayName") ? "CFBundleDisplayName" : "CFBundleName";
  if (auto name = info->string(name_key)) return name;
  return text::of_path(bundle.stem());
}

const std::vector<std::string>& names_for(const KnownGame& g, Platform platform) {
  switch (platform) {
    case Platform::macos: return g.macos;
    case Platform::windows: return g.windows;
    case Platform::linux: return g.linux;
  }
  // Reached only for a value outside the enumerators.
  return g.linux;
}

std::optional<RunningGame> recognise_one(Platform platform, const GameFile& file,
                                         const std::vector<std::vector<std::string>>& library_keys,
                                         const ProcessInfo& proc) {
  // The executable's last component replaces the reported name unless it is ".", ".." or a root;
  // `matches` accepts either spelling.
  std::string process = proc.name;
  std::optional<fs::path> exe;
  if (proc.exe) {
    exe = fs::path(*proc.exe);
    const auto parts = components(*exe);
    if (!parts.empty() && parts.back() != "." && parts.back() != ".." && parts.back() != "/")
      process = text::lossy(parts.back());
  }
  const auto matches = [&](const std::string& n) { return ascii_iequal(n, process) || ascii_iequal(n, proc.name); };
  // Launchers are checked first, so a launcher is never reported, even when it sits inside a
  // library folder.
  if (std::any_of(file.launchers.begin(), file.launchers.end(), matches)) return std::nullopt;
  // Known games are tried in catalogue order and the first whose platform names match wins.
  for (const auto& g : file.games) {
    const auto& names = names_for(g, platform);
    if (std::any_of(names.begin(), names.end(), matches))
      return RunningGame{proc.pid, g.name, process, proc.exe, Source::known};
  }
  if (!exe) return std::nullopt;
  const auto exe_parts = components(*exe);
  // The library's components must be a proper prefix of the executable's; the game is named by the
  // first component below it, so /home/u/Games/Celeste/Celeste.bin under /home/u/Games gives
  // "Celeste". An executable equal to a library path ends the search with none.
  for (const auto& lib : library_keys) {
    if (lib.size() > exe_parts.size() || !std::equal(lib.begin(), lib.end(), exe_parts.begin())) continue;
    if (lib.size() == exe_parts.size()) return std::nullopt;
    return RunningGame{proc.pid, text::lossy(exe_parts[lib.size()]), process, proc.exe, Source::library};
  }
  // Bundle categories are consulted only on macOS and only after every library failed to match.
  if (platform != Platform::macos) return std::nullopt;
  if (auto name = games_category_name(*exe)) return RunningGame{proc.pid, *name, process, proc.exe, Source::category};
  return std::nullopt;
}

}  // namespace

std::vector<RunningGame> recognise(Platform platform, const GameFile& file, const std::vector<fs::path>& libraries,
                                   const std::vector<ProcessInfo>& procs) {
  std::vector<std::vector<std::string>> library_keys;
  for (const auto& l : libraries) library_keys.push_back(components(l));
  std::vector<RunningGame> found;
  for (const auto& p : procs)
    if (auto g = recognise_one(platform, file, library_keys, p)) found.push_back(std::move(*g));
  // Ordering by name then pid puts, for example, pids 120 and 900 of the same game together with
  // 120 first.
  std::stable_sort(found.begin(), found.end(), [](const RunningGame& a, const RunningGame& b) {
    if (a.name != b.name) return a.name < b.name;
    return a.pid < b.pid;
  });
  std::vector<RunningGame> out;
  for (auto& g : found) {
    // Only adjacent rows are compared, so a repeated process is dropped when the sort places it
    // next to an earlier one; the kept row has the lowest pid for its name.
    if (!out.empty() && ascii_iequal(out.back().process, g.process)) continue;
    out.push_back(std::move(g));
  }
  return out;
}

std::vector<RunningGame> running(const Env& env) {
  // The catalogue is read again on every call; libraries and processes are gathered independently
  // before matching.
  const GameFile file = catalogue();
  const auto libs = libraries(env);
  const auto procs = processes(env);
  return recognise(env.platform(), file, libs, procs);
}

}  // namespace sorvel::gaming
