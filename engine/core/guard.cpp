/*
 * Decides whether the engine may delete a path or empty a folder by comparing normalised path
 * keys. `split` breaks a path on '/', drops empty and "." pieces and flags "..", and `join`
 * rebuilds it, so `key` turns "/a//b/./c" into "/a/b/c"; every test works on such keys.
 * `is_protected` and `may_empty` both refuse entries directly under the root, the home and its
 * ancestors, and anything under a system root. `is_protected` also refuses the listed home
 * folders. System roots are matched case-insensitively and with backslashes read as slashes,
 * through `root_text`; the home tests compare keys as written.
 */
#include "core/guard.h"

#include <array>
#include <vector>

#include "core/text.h"

namespace sorvel::guard {
namespace {

namespace fs = std::filesystem;

// Folders of the home that are protected themselves (not their contents).
constexpr std::array<std::string_view, 19> kHomeFolders = {
    "Desktop", "Documents", "Downloads",     "Pictures",        "Movies", "Music",   "Videos",
    "Library", "Applications", "AppData",    "AppData/Local",   "AppData/Roaming",   ".ssh",
    ".gnupg",  ".config",   ".local",        ".local/share",    ".cache", ".Trash"};

// System roots, protected with everything below them (lower-case text).
constexpr std::array<std::string_view, 18> kRoots = {
    "/system", "/usr",  "/bin",  "/sbin",     "/etc",       "/applications",    "/library",
    "/private/etc", "/private/var/db", "/boot", "/lib", "/lib64", "/opt", "/var/lib",
    "c:/windows", "c:/program files", "c:/program files (x86)", "c:/programdata"};

// A path cut at '/': `rooted` when it began with '/', `parts` without empty or "." pieces, and
// `has_dotdot` when any piece was ".."; ".." pieces stay in `parts` unresolved.
struct Split {
  bool rooted = false;
  std::vector<std::string_view> parts;
  bool has_dotdot = false;
};

Split split(std::string_view p) {
  Split s;
  s.rooted = !p.empty() && p.front() == '/';
  std::size_t i = 0;
  // Runs up to and including p.size() so the piece after the last '/' is taken; "/a//b/." gives
  // the pieces "", "a", "", "b" and ".", and only "a" and "b" are kept.
  while (i <= p.size()) {
    const std::size_t j = std::min(p.find('/', i), p.size());
    const std::string_view part = p.substr(i, j - i);
    if (!part.empty() && part != ".") {
      if (part == "..") s.has_dotdot = true;
      s.parts.push_back(part);
    }
    i = j + 1;
  }
  return s;
}

std::string join(const Split& s) {
  // A rooted path with no parts joins to "/", an unrooted one to "".
  std::string out = s.rooted ? "/" : "";
  for (std::size_t i = 0; i < s.parts.size(); ++i) {
    if (i) out += '/';
    out += s.parts[i];
  }
  return out;
}

// A path's comparison text for the system roots: lossy, "\" as "/", lower-cased, normalised.
std::string root_text(const fs::path& path) {
  // Lower-casing before the split makes "C:\Windows\System32" read as "c:/windows/system32", which
  // matches the root "c:/windows".
  std::string t = text::lower(path.native());
  for (char& c : t) {
    if (c == '\\') c = '/';
  }
  return join(split(t));
}

bool under_system_root(const fs::path& path) {
  const std::string t = root_text(path);
  for (const std::string_view root : kRoots) {
    if (key_starts_with(t, key(root))) return true;
  }
  return false;
}

// True when `path` is a strict ancestor of `home`.
bool is_ancestor_of(std::string_view path_key, std::string_view home_key) {
  return path_key != home_key && key_starts_with(home_key, path_key);
}

}  // namespace

std::string key(std::string_view path) { return join(split(path)); }

bool key_starts_with(std::string_view path_key, std::string_view prefix_key) {
  // An empty prefix is the key of a relative path with no parts; it covers only the empty key and
  // other relative keys.
  if (prefix_key.empty()) return path_key.empty() || path_key.front() != '/';
  if (path_key.size() < prefix_key.size() || path_key.substr(0, prefix_key.size()) != prefix_key) return false;
  if (path_key.size() == prefix_key.size()) return true;
  // A match must end at a part boundary: "/usr" covers "/usr" and "/usr/bin" but not "/usr2"; a
  // prefix ending in '/', such as the root key "/", covers every key it begins.
  return prefix_key.back() == '/' || path_key[prefix_key.size()] == '/';
}

bool same_path(const fs::path& a, const fs::path& b) { return key(a) == key(b); }

bool starts_with(const fs::path& path, const fs::path& prefix) { return key_starts_with(key(path), key(prefix)); }

bool is_protected(const fs::path& path, const fs::path& home) {
  const Split s = split(path.native());
  // A path with no parts ("" or "/") or with any ".." part counts as protected, since ".." is
  // never resolved here.
  if (s.parts.empty() || s.has_dotdot) return true;
  if (s.rooted && s.parts.size() == 1) return true;  // directly under "/"
  const std::string k = join(s);
  const std::string home_key = key(home);
  // The home itself and every folder above it are protected.
  if (k == home_key || is_ancestor_of(k, home_key)) return true;
  for (const std::string_view name : kHomeFolders) {
    // Each listed name is keyed after joining, so "AppData/Local" compares as a two-part path
    // under the home; only the folder itself matches, not what it contains.
    if (k == key(std::string_view(home_key + "/" + std::string(name)))) return true;
  }
  // System roots are checked on the case-folded text, so "/USR/lib" is protected as well.
  return under_system_root(path);
}

bool is_protected(const fs::path& path, const Env& env) { return is_protected(path, env.home()); }

bool is_inside(const fs::path& path, const fs::path& base) {
  const Split s = split(path.native());
  // A ".." part could lead out of `base`, so such a path is never inside; `base` itself is not
  // inside either.
  if (s.has_dotdot) return false;
  const std::string k = join(s);
  const std::string b = key(base);
  return k != b && key_starts_with(k, b);
}

bool may_empty(const fs::path& folder, const fs::path& home) {
  const Split s = split(folder.native());
  // Same refusals as `is_protected` except the listed home folders: the home's Downloads is
  // refused there but may be emptied here.
  if (s.parts.empty() || s.has_dotdot) return false;
  if (s.rooted && s.parts.size() == 1) return false;
  const std::string k = join(s);
  const std::string home_key = key(home);
  if (k == home_key || is_ancestor_of(k, home_key)) return false;
  return !under_system_root(folder);
}

}  // namespace sorvel::guard
