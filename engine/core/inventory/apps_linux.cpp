/*
 * Lists Linux applications from desktop entries, system packages and Flatpak. `linux_apps` reads
 * the running executables once as keys. It then reads the user's applications folder and, outside
 * a test home, the system folders, turning each .desktop file into an application through
 * `desktop_app`. That call finds the program with `exec_program` and gathers XDG leftovers with
 * `find_leftovers`. System entries are then matched to the packages that own them through dpkg,
 * rpm or pacman queries, which supply version, size, package name and removal command, and
 * `flatpak list` output is appended last. Folders, PATH, running processes and commands all come
 * through `Host`, which `Host::real` fills for the live system.
 */
#include "core/inventory/apps_linux.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <set>
#include <unordered_set>

#include "core/base/file_reader.h"
#include "core/inventory/folder_entries.h"
#include "core/cleanup/guard.h"
#include "core/base/procs.h"
#include "core/base/runners.h"
#include "core/cleanup/size.h"
#include "core/base/text.h"
#include "core/base/walk.h"

namespace sorvel::apps::linux {
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMaxU64 = std::numeric_limits<std::uint64_t>::max();

// Keeps empty pieces and always returns at least one piece: "a::b" gives "a", "" and "b", and ""
// gives one empty piece, so callers may read fields[0] without a check.
std::vector<std::string_view> split(std::string_view text, char at) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(at, start);
    if (end == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// The words of a text, separated by Unicode white space.
std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  const auto n = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  std::int32_t word_start = -1;
  while (i < n) {
    const std::int32_t at = i;
    UChar32 c = 0;
    U8_NEXT(text.data(), i, n, c);
    // Invalid UTF-8 yields a negative code point, which counts as part of a word rather than as a
    // separator.
    const bool space = c >= 0 && u_isUWhiteSpace(c);
    if (space && word_start >= 0) {
      words.push_back(text.substr(static_cast<std::size_t>(word_start), static_cast<std::size_t>(at - word_start)));
      word_start = -1;
    } else if (!space && word_start < 0) {
      word_start = at;
    }
  }
  if (word_start >= 0) words.push_back(text.substr(static_cast<std::size_t>(word_start)));
  return words;
}

// An unsigned decimal with an optional leading "+"; anything else reads 0.
std::uint64_t read_size(std::string_view s) {
  s = text::trim(s);
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return 0;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // A trailing character or an overflow makes the read fail, so "12k" and any value above 2^64 - 1
  // both read 0.
  if (ec != std::errc() || end != s.data() + s.size()) return 0;
  return value;
}

// Saturates at the largest uint64 instead of wrapping around.
std::uint64_t times_1024(std::uint64_t v) { return v > kMaxU64 / 1024 ? kMaxU64 : v * 1024; }

// Flatpak's size column ("1,2 GB", "512 MiB", "80 kB") in bytes; units are
// powers of 1000 in both spellings.
std::uint64_t flatpak_size(std::string_view column) {
  const auto words = words_of(column);
  if (words.empty()) return 0;
  std::string number(words[0]);
  // A decimal comma is read as a point, so "1,2 GB" gives 1.2 and then 1.2e9 bytes.
  std::replace(number.begin(), number.end(), ',', '.');
  std::string_view digits = number;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  double value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) value = 0;
  // A number with no unit is taken as bytes; an unrecognised unit also leaves the value unscaled.
  std::string unit(words.size() > 1 ? words[1] : std::string_view("B"));
  for (char& c : unit) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (unit == "KB" || unit == "KIB") value *= 1e3;
  else if (unit == "MB" || unit == "MIB") value *= 1e6;
  else if (unit == "GB" || unit == "GIB") value *= 1e9;
  else if (unit == "TB" || unit == "TIB") value *= 1e12;
  if (!(value > 0)) return 0;  // negative and not-a-number
  // 2^64 - 1 rounds to 2^64 as a double, so any value at or past it saturates instead of
  // overflowing the cast.
  if (value >= 18446744073709551615.0) return kMaxU64;
  return static_cast<std::uint64_t>(value);
}

std::string stem_text(const fs::path& p) { return text::of_path(p.filename().stem()); }

bool exists_as_itself(const fs::path& p) { return walk::stat_path(p, false).has_value(); }

// The folder with the variable's value when it is set, else the fallback.
fs::path var_or(const Env& env, std::string_view var, const fs::path& fallback) {
  // A set variable is used as written, relative or not; only an unset one falls back.
  if (const auto v = env.var(var)) return fs::path(std::string(*v));
  return fallback;
}

// A relative program found on a search path (the first folder where it is a
// file wins); none when not found.
std::optional<fs::path> on_search_path(const std::string& program, const std::optional<std::string>& search_path) {
  if (!search_path) return std::nullopt;
  // Folders are tried in PATH order; an empty entry yields a path relative to the working
  // directory, and is_regular_file follows links.
  for (const std::string_view folder : split(*search_path, ':')) {
    const fs::path candidate = fs::path(std::string(folder)) / program;
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

// The tool's output for `args` followed by the paths.
std::optional<std::string> ask(const CommandOutput& run, const std::string& tool, std::vector<std::string> args,
                               const std::vector<std::string>& paths) {
  // The paths follow the fixed arguments, so one command answers for all of them.
  args.insert(args.end(), paths.begin(), paths.end());
  return run(tool, args);
}

std::vector<PackageOwner> dpkg_owners(const std::vector<std::string>& paths, const CommandOutput& run) {
  std::vector<PackageOwner> owners;
  const auto out = ask(run, "dpkg-query", {"-S"}, paths);
  if (!out) return owners;
  std::vector<std::pair<std::string, std::string>> pairs;  // path, package
  for (const std::string_view line : text::lines(*out)) {
    const std::size_t sep = line.find(": ");
    if (sep == std::string_view::npos) continue;
    // The text before the first ": " is cut at the first ", " to keep the first package, then at
    // ':'; "libfoo:amd64, libbar: /p" gives package "libfoo" for path "/p".
    std::string_view package = line.substr(0, sep);
    package = package.substr(0, package.find(", "));
    package = package.substr(0, package.find(':'));
    pairs.emplace_back(std::string(text::trim(line.substr(sep + 2))), std::string(package));
  }
  // When no owner is found, no detail query is run.
  if (pairs.empty()) return owners;
  std::set<std::string> names;
  for (const auto& p : pairs) names.insert(p.second);
  // Details are asked once for the distinct package names, in sorted order; a failed query leaves
  // every owner without a version and with size 0.
  const std::string details =
      ask(run, "dpkg-query", {"-W", "-f=${Package}\t${Version}\t${Installed-Size}\n"}, {names.begin(), names.end()})
          .value_or(std::string());
  const auto detail_lines = text::lines(details);
  for (const auto& [path, package] : pairs) {
    // The removal command is always apt's.
    PackageOwner owner{path, package, "sudo apt remove " + package, std::nullopt, 0};
    for (const std::string_view line : detail_lines) {
      const auto fields = split(line, '\t');
      if (fields[0] != package) continue;
      if (fields.size() > 1) owner.version = std::string(fields[1]);
      // Installed-Size is read as KiB and scaled to bytes with saturation; "2048" gives 2097152.
      if (fields.size() > 2) owner.size = times_1024(read_size(fields[2]));
      break;
    }
    owners.push_back(std::move(owner));
  }
  return owners;
}

std::vector<PackageOwner> rpm_owners(const std::vector<std::string>& paths, const CommandOutput& run,
                                     bool zypper_present) {
  std::vector<PackageOwner> owners;
  // Line i is read as the answer for paths[i]; lines without three tab-separated fields are
  // skipped, and the size is taken as bytes without scaling.
  const auto out = ask(run, "rpm", {"-qf", "--qf", "%{NAME}\t%{VERSION}\t%{SIZE}\n"}, paths);
  if (!out) return owners;
  const auto lines = text::lines(*out);
  // When zypper is present, its remove command is used instead of dnf's.
  const std::string remover = zypper_present ? "sudo zypper remove " : "sudo dnf remove ";
  for (std::size_t i = 0; i < lines.size() && i < paths.size(); ++i) {
    const auto fields = split(lines[i], '\t');
    if (fields.size() < 3) continue;
    const std::string package(fields[0]);
    owners.push_back({paths[i], package, remover + package, std::string(fields[1]), read_size(fields[2])});
  }
  return owners;
}

std::vector<PackageOwner> pacman_owners(const std::vector<std::string>& paths, const CommandOutput& run) {
  std::vector<PackageOwner> owners;
  const auto out = ask(run, "pacman", {"-Qo"}, paths);
  if (!out) return owners;
  constexpr std::string_view kOwned = " is owned by ";
  for (const std::string_view line : text::lines(*out)) {
    // Lines are read as "<path> is owned by <package> <version>"; lines without that phrase are
    // skipped.
    const std::size_t at = line.find(kOwned);
    if (at == std::string_view::npos) continue;
    const auto words = words_of(line.substr(at + kOwned.size()));
    if (words.empty()) continue;
    const std::string package(words[0]);
    std::optional<std::string> version;
    if (words.size() > 1) version = std::string(words[1]);
    owners.push_back({std::string(line.substr(0, at)), package, "sudo pacman -R " + package, version, 0});
  }
  return owners;
}

// The running executables as comparison keys (`guard::key`), read once per
// listing.
using RunningKeys = std::unordered_set<std::string>;

// Whether the program file runs: the system names a running executable by
// its resolved path, so a program reached through a link (an alternative, a
// versioned name, /bin on a merged /usr) is compared resolved as well.
bool runs(const fs::path& program_file, const RunningKeys& running) {
  // With no running executables known, which is always so under a test home, nothing runs and no
  // path is resolved.
  if (running.empty()) return false;
  if (running.contains(guard::key(program_file))) return true;
  std::error_code ec;
  const fs::path resolved = fs::canonical(program_file, ec);
  return !ec && running.contains(guard::key(resolved));
}

// One desktop entry as an application, or none when it is not listed.
std::optional<AppInfo> desktop_app(const Env& env, const Host& host, const fs::path& file, bool user,
                                   const RunningKeys& running) {
  const auto bytes = reader::read_file(file, reader::small_file_limit);
  // Files over the small-file limit, unreadable files and files that are not valid UTF-8 give no
  // application.
  if (!bytes || !text::is_valid_utf8(*bytes)) return std::nullopt;
  const Fields fields = desktop_fields(*bytes);
  if (field(fields, "Type") != "Application") return std::nullopt;
  // Entries marked NoDisplay or Hidden, and entries without a Name, are not listed.
  if (field(fields, "NoDisplay") == "true" || field(fields, "Hidden") == "true") return std::nullopt;
  const auto name = field(fields, "Name");
  if (!name) return std::nullopt;
  // A user entry whose file name also exists in the shadowing folder is skipped; under a test home
  // that folder is not consulted.
  if (user && !env.sandboxed()) {
    std::error_code ec;
    if (fs::exists(host.shadowing_folder / file.filename(), ec)) return std::nullopt;
  }

  std::optional<std::string> program;
  // The raw Exec value goes to `exec_program`, which skips field codes and looks past `env`.
  if (const auto exec = raw_field(fields, "Exec")) program = exec_program(*exec);
  const fs::path program_path = program ? fs::path(*program) : fs::path();
  // The file the program names: an absolute one as written, a relative one
  // where the search path finds it (not looked up under a test home).
  std::optional<fs::path> program_file;
  if (program && program->starts_with('/')) program_file = program_path;
  else if (program && !env.sandboxed()) program_file = on_search_path(*program, host.search_path);

  bool appimage = false;
  // An AppImage counts only for a user entry whose program ends in ".appimage" in any ASCII case
  // and is a regular file inside the home that is not protected.
  if (user && program && text::equal_ignoring_ascii_case(program_path.extension().native(), ".appimage")) {
    const auto st = walk::stat_path(program_path, false);
    appimage = guard::is_inside(program_path, env.home()) && !guard::is_protected(program_path, env) && st &&
               st->type == walk::Type::file;
  }

  AppInfo app;
  app.id = text::of_path(file);
  app.name = std::string(*name);
  app.bundle_id = stem_text(file);
  // For an AppImage the program file gives the application's path and size; other entries keep the
  // desktop file as their path and 0 bytes, and system entries may get a package size later.
  app.path = appimage ? text::of_path(program_path) : app.id;
  app.bytes = appimage ? size::measure(program_path).bytes : 0;
  app.is_system = !user;
  app.source = AppSource::desktop;

  if (user) {
    // Leftover names tried for "org.example.Foo.desktop" with Exec "/opt/foo/foo-bin %U" and Name
    // "Foo Editor": "org.example.Foo", "foo-bin", "Foo Editor" and "foo editor".
    std::vector<LeftoverKey> keys{{*app.bundle_id, "app_id"}};
    if (program) keys.push_back({stem_text(program_path), "name"});
    keys.push_back({app.name, "name"});
    keys.push_back({text::lower(app.name), "name"});
    const fs::path& home = env.home();
    // The XDG folders in this order, each variable overriding its default under the home; this
    // order is also the order of the leftovers.
    const std::vector<LeftoverBase> bases{
        {var_or(env, "XDG_CONFIG_HOME", home / ".config"), "config"},
        {var_or(env, "XDG_CACHE_HOME", home / ".cache"), "caches"},
        {var_or(env, "XDG_DATA_HOME", home / ".local/share"), "data"},
        {var_or(env, "XDG_STATE_HOME", home / ".local/state"), "state"},
    };
    app.leftovers = find_leftovers(env, bases, keys);
    for (const auto& l : app.leftovers) app.leftovers_bytes += l.bytes;
  }

  // A program that is a listed interpreter or launcher (`starts_another`) is never taken as
  // running, since its process would not single out this application.
  app.is_running = program_file && !starts_another(*program) && runs(*program_file, running);

  // Removing a user entry moves its desktop file, and its AppImage when it
  // has one. Any other program that exists stays where it is, so the entry
  // is removable only when nothing of the application would be left behind:
  // no program, an AppImage, or a program that is no longer there (a
  // relative one cannot be looked up under a test home and counts as gone).
  const bool program_stays =
      program_file && !appimage && (!program->starts_with('/') || exists_as_itself(*program_file));
  // System entries are never removable here.
  app.removable = user && !program_stays && !app.is_running && !guard::is_protected(file, env);
  return app;
}

// An Exec value's words: white space splits outside double quotes; inside
// them a backslash escapes the next character (one at the very end stops
// the cut).
std::vector<std::string> exec_words(std::string_view exec) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  // U8_NEXT uses int32 indices, so the scan is clamped to the first INT32_MAX bytes.
  const auto n = static_cast<std::int32_t>(std::min<std::size_t>(exec.size(), std::numeric_limits<std::int32_t>::max()));
  std::int32_t i = 0;
  const auto piece = [&](std::int32_t from, std::int32_t to) {
    return exec.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
  };
  while (i < n) {
    const std::int32_t at = i;
    UChar32 c = 0;
    U8_NEXT(exec.data(), i, n, c);
    if (c == '"') {
      // Quotes toggle quoting and are not kept: `"my app" -x` gives "my app" and "-x".
      quoted = !quoted;
    } else if (quoted && c == '\\') {
      // A backslash at the very end ends the scan and is dropped.
      if (i >= n) break;
      const std::int32_t next = i;
      UChar32 escaped = 0;
      U8_NEXT(exec.data(), i, n, escaped);
      // The escaped character is copied as its whole byte sequence, whatever character it is.
      word.append(piece(next, i));
    } else if (!quoted && c >= 0 && u_isUWhiteSpace(c)) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word.append(piece(at, i));
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

}  // namespace

std::span<const std::string_view> launchers() {
  // The kit's list too (DesktopEntry::launchers): both programs' tests
  // hold their list to one table of cases.
  static constexpr std::string_view names[] = {
      "sh", "bash", "dash", "zsh", "ksh", "mksh", "fish", "csh", "tcsh", "env",
      "python", "perl", "ruby", "node", "nodejs", "lua", "php", "tclsh", "wish", "gjs",
  };
  // The array is static, so the span stays valid after the return.
  return names;
}

bool starts_another(std::string_view program) {
  const std::size_t slash = program.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? program : program.substr(slash + 1);
  while (!name.empty() && (name.back() == '.' || (name.back() >= '0' && name.back() <= '9'))) name.remove_suffix(1);
  const std::span<const std::string_view> list = launchers();
  return std::find(list.begin(), list.end(), name) != list.end();
}

std::optional<std::string> exec_program(std::string_view exec) {
  std::vector<std::string> words = exec_words(exec);
  std::size_t k = 0;
  while (k < words.size() && words[k].starts_with('%')) ++k;
  if (k == words.size()) return std::nullopt;
  // Any first word other than env, whether bare or a path ending in "/env", is the program itself.
  if (words[k] != "env" && !words[k].ends_with("/env")) return words[k];
  // What `env` takes before the program. An option's value is no program;
  // the words of a split string are read in its place.
  bool options = true;
  for (std::size_t j = k + 1; j < words.size(); ++j) {
    // Copied rather than referenced, because the insert below may reallocate `words`.
    const std::string w = words[j];
    if (w.starts_with('%')) continue;
    // A word that is not an option, or any word after "--", is skipped when it holds '=' and is
    // otherwise the program: "env FOO=1 /usr/bin/foo %U" gives "/usr/bin/foo".
    if (!options || !w.starts_with('-')) {
      if (w.find('=') == std::string::npos) return w;
      continue;
    }
    if (w == "--") {
      options = false;
      continue;
    }
    // The option that takes a value, if `w` holds one ('u', 'C' or 'S'), and
    // its value: written on in the word, else the next word.
    char option = 0;
    std::optional<std::string> value;
    if (w.starts_with("--")) {
      const std::size_t equals = w.find('=');
      const std::string_view name = std::string_view(w).substr(0, equals);
      if (name == "--unset") option = 'u';
      if (name == "--chdir") option = 'C';
      if (name == "--split-string") option = 'S';
      if (equals != std::string::npos) value = w.substr(equals + 1);
    } else {
      // A short option cluster is scanned for the first u, C or S, and the rest of the word is its
      // value: "-uNAME" takes "NAME", while "-iu" takes the next word.
      for (std::size_t c = 1; c < w.size() && option == 0; ++c) {
        if (w[c] != 'u' && w[c] != 'C' && w[c] != 'S') continue;
        option = w[c];
        if (c + 1 < w.size()) value = w.substr(c + 1);
      }
    }
    if (option == 0) continue;
    // The value then comes from the next word, which is skipped by advancing j.
    if (!value && j + 1 < words.size()) value = words[++j];
    if (option == 'S' && value) {
      // The words of a split string are spliced in right after it and read next, so `env -S "foo
      // --x"` gives "foo".
      const std::vector<std::string> split = exec_words(*value);
      words.insert(words.begin() + static_cast<std::ptrdiff_t>(j + 1), split.begin(), split.end());
    }
  }
  // Only options, assignments and field codes follow env, so there is no program.
  return std::nullopt;
}

std::vector<Leftover> find_leftovers(const Env& env, const std::vector<LeftoverBase>& bases,
                                     const std::vector<LeftoverKey>& keys) {
  std::vector<Leftover> found;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> identities;  // device, inode of each found
  // Bases are the outer loop, so results come grouped by base in base order, and by key order
  // within each base.
  for (const LeftoverBase& base : bases) {
    for (const LeftoverKey& key : keys) {
      const std::string& n = key.name;
      // Keys shorter than three characters, keys holding a path separator, keys starting with '.'
      // and generic folder names are never looked up, so each candidate is a direct child of its
      // base.
      if (text::scalar_count(n) < 3 || n.find_first_of("/\\") != std::string::npos || n.starts_with('.') ||
          is_generic_folder_name(n)) {
        continue;
      }
      const fs::path candidate = base.folder / n;
      const auto st = walk::stat_path(candidate, false);
      // Missing entries and symbolic links are skipped.
      if (!st || st->type == walk::Type::symlink) continue;
      if (!guard::is_inside(candidate, base.folder) || guard::is_protected(candidate, env)) continue;
      const std::string path = text::of_path(candidate);
      // Device and inode identify an entry, so one folder found under two keys, such as "Foo
      // Editor" and "foo editor" on a case-insensitive file system, is kept once.
      const std::pair<std::uint64_t, std::uint64_t> identity{st->dev, st->ino};
      const bool seen = std::any_of(found.begin(), found.end(), [&](const Leftover& l) { return l.path == path; }) ||
                        std::find(identities.begin(), identities.end(), identity) != identities.end();
      if (seen) continue;
      identities.push_back(identity);
      // The kind comes from the base and the match label from the key.
      found.push_back({path, base.kind, size::measure(candidate).bytes, key.matched_by});
    }
  }
  return found;
}

std::vector<PackageOwner> package_owners(const std::vector<std::string>& paths, const CommandOutput& run,
                                         bool zypper_present) {
  // With no paths, no command is run.
  if (paths.empty()) return {};
  // The first tool that reports any owner wins, tried in the order dpkg, rpm, pacman; an empty
  // answer moves on to the next tool.
  if (auto owners = dpkg_owners(paths, run); !owners.empty()) return owners;
  if (auto owners = rpm_owners(paths, run, zypper_present); !owners.empty()) return owners;
  return pacman_owners(paths, run);
}

std::vector<AppInfo> flatpak_apps(const Env& env, std::string_view listing) {
  std::vector<AppInfo> apps;
  for (const std::string_view line : text::lines(listing)) {
    // Columns are tab-separated as id, name, version and size, for example
    // "org.example.App\tApp\t1.0\t12,3 MB".
    const auto fields = split(line, '\t');
    AppInfo app;
    app.id = std::string(text::trim(fields[0]));
    if (app.id.empty()) continue;  // a blank line names no application
    // The name falls back to the id, a blank version stays unset, and a missing size reads 0.
    app.name = fields.size() > 1 ? std::string(text::trim(fields[1])) : app.id;
    if (fields.size() > 2 && !text::trim(fields[2]).empty()) app.version = std::string(text::trim(fields[2]));
    app.bytes = fields.size() > 3 ? flatpak_size(fields[3]) : 0;
    app.path = app.id;
    // Flatpak apps are always removable, through the flatpak uninstall command, and their
    // leftovers are sought by id under the home's .var/app.
    app.removable = true;
    app.leftovers = find_leftovers(env, {{env.home() / ".var/app", "data"}}, {{app.id, "app_id"}});
    for (const auto& l : app.leftovers) app.leftovers_bytes += l.bytes;
    app.uninstall_command = "flatpak uninstall " + app.id;
    app.source = AppSource::flatpak;
    apps.push_back(std::move(app));
  }
  return apps;
}

Host Host::real() {
  Host host;
  // The shadowing folder is the first of the system folders.
  host.system_folders = {"/usr/share/applications", "/usr/local/share/applications"};
  host.shadowing_folder = "/usr/share/applications";
  host.zypper = "/usr/bin/zypper";
  host.running = [] { return procs::running_executables(); };
  // PATH comes from the process environment, not from `Env`.
  if (const char* p = std::getenv("PATH")) host.search_path = std::string(p);
  host.run = [](const std::string& program, const std::vector<std::string>& args) {
    return runners::command_output(program, args);
  };
  return host;
}

std::vector<AppInfo> linux_apps(const Env& env) { return linux_apps(env, Host::real()); }

std::vector<AppInfo> linux_apps(const Env& env, const Host& host) {
  RunningKeys running;
  // Under a test home the running set stays empty, so no application counts as running.
  if (!env.sandboxed()) {
    for (const fs::path& exe : host.running()) running.insert(guard::key(exe));
  }
  // The user's folder comes first, so user entries precede system entries in the result.
  std::vector<std::pair<fs::path, bool>> folders{
      {var_or(env, "XDG_DATA_HOME", env.home() / ".local/share") / "applications", true}};
  if (!env.sandboxed()) {
    for (const auto& f : host.system_folders) folders.emplace_back(f, false);
  }

  std::vector<AppInfo> apps;
  for (const auto& [folder, user] : folders) {
    for (const FolderEntry& entry : folder_entries(folder)) {
      // Only the exact ".desktop" extension counts, in this letter case.
      if (entry.path.extension() != ".desktop") continue;
      if (auto app = desktop_app(env, host, entry.path, user, running)) apps.push_back(std::move(*app));
    }
  }
  // A test home stops here, with no package queries and no Flatpak listing.
  if (env.sandboxed()) return apps;

  // A system entry's id is its desktop file path, which is what the package tools are asked about.
  std::vector<std::string> system_ids;
  for (const auto& app : apps) {
    if (app.is_system) system_ids.push_back(app.id);
  }
  std::error_code ec;
  // Whether zypper exists at the host's path decides the removal command for rpm owners.
  const auto owners = package_owners(system_ids, host.run, fs::exists(host.zypper, ec));
  for (auto& app : apps) {
    if (!app.is_system) continue;
    const auto owner =
        std::find_if(owners.begin(), owners.end(), [&](const PackageOwner& o) { return o.path == app.id; });
    if (owner == owners.end()) continue;
    app.version = owner->version;
    // The package size replaces the entry's bytes; pacman reports no size, so there it is 0.
    app.bytes = owner->size;
    app.publisher = owner->package;
    app.uninstall_command = owner->command;
  }

  // A failed or absent flatpak listing adds nothing; Flatpak apps always come last.
  if (const auto listing = host.run("flatpak", {"list", "--app", "--columns=application,name,version,size"})) {
    auto flatpaks = flatpak_apps(env, *listing);
    apps.insert(apps.end(), std::make_move_iterator(flatpaks.begin()), std::make_move_iterator(flatpaks.end()));
  }
  return apps;
}

}  // namespace sorvel::apps::linux
