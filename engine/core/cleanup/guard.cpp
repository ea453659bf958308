#include "core/cleanup/guard.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "core/base/text.h"

namespace sorvel::guard {
namespace {

namespace fs = std::filesystem;

struct Split {
  bool rooted = false;
  std::vector<std::string_view> parts;
  bool has_dotdot = false;
};

// The components of a path text: empty and "." pieces do not count.
Split split(std::string_view p) {
  Split s;
  s.rooted = !p.empty() && p.front() == '/';
  std::size_t i = 0;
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
  std::string out = s.rooted ? "/" : "";
  for (std::size_t i = 0; i < s.parts.size(); ++i) {
    if (i) out += '/';
    out += s.parts[i];
  }
  return out;
}

// Whether `prefix` is `path` or one of its ancestors.
bool has_prefix(const Split& path, const Split& prefix) {
  if (path.rooted != prefix.rooted || path.parts.size() < prefix.parts.size()) return false;
  return std::equal(prefix.parts.begin(), prefix.parts.end(), path.parts.begin());
}

bool same(const Split& a, const Split& b) { return a.parts.size() == b.parts.size() && has_prefix(a, b); }

std::vector<Split> split_all(std::initializer_list<std::string_view> texts) {
  std::vector<Split> out;
  for (const std::string_view t : texts) out.push_back(split(t));
  return out;
}

// Folders of the home that are protected themselves (not their contents).
const std::vector<Split>& home_folders() {
  static const std::vector<Split> folders =
      split_all({"Desktop", "Documents", "Downloads", "Pictures", "Movies", "Music", "Videos", "Library",
                 "Applications", "AppData", "AppData/Local", "AppData/Roaming", ".ssh", ".gnupg", ".config", ".local",
                 ".local/share", ".cache", ".Trash"});
  return folders;
}

// System roots, protected with everything below them (lower-case text).
const std::vector<Split>& system_roots() {
  static const std::vector<Split> roots =
      split_all({"/system", "/usr", "/bin", "/sbin", "/etc", "/applications", "/library", "/private/etc",
                 "/private/var/db", "/boot", "/lib", "/lib64", "/opt", "/var/lib", "c:/windows", "c:/program files",
                 "c:/program files (x86)", "c:/programdata"});
  return roots;
}

bool under_system_root(const fs::path& path) {
  // The comparison text: lossy, lower-cased, "\" taken as "/".
  std::string t = text::lower(path.native());
  std::replace(t.begin(), t.end(), '\\', '/');
  const Split s = split(t);
  return std::any_of(system_roots().begin(), system_roots().end(),
                     [&](const Split& root) { return has_prefix(s, root); });
}

// The checks shared by `is_protected` and `may_empty`: "/", the empty path,
// "..", folders directly under "/", the home and its ancestors.
bool is_home_or_above(const Split& s, const Split& home) {
  if (s.parts.empty() || s.has_dotdot) return true;
  if (s.rooted && s.parts.size() == 1) return true;
  return has_prefix(home, s);
}

}  // namespace

std::string key(std::string_view path) { return join(split(path)); }

bool key_starts_with(std::string_view path_key, std::string_view prefix_key) {
  if (prefix_key.empty()) return path_key.empty() || path_key.front() != '/';
  if (path_key.size() < prefix_key.size() || path_key.substr(0, prefix_key.size()) != prefix_key) return false;
  if (path_key.size() == prefix_key.size()) return true;
  return prefix_key.back() == '/' || path_key[prefix_key.size()] == '/';
}

bool same_path(const fs::path& a, const fs::path& b) { return same(split(a.native()), split(b.native())); }

bool starts_with(const fs::path& path, const fs::path& prefix) { return has_prefix(split(path.native()), split(prefix.native())); }

bool is_protected(const fs::path& path, const fs::path& home) {
  const Split s = split(path.native());
  const Split h = split(home.native());
  if (is_home_or_above(s, h)) return true;
  if (has_prefix(s, h)) {
    const Split rest{false, {s.parts.begin() + static_cast<std::ptrdiff_t>(h.parts.size()), s.parts.end()}, false};
    for (const Split& folder : home_folders()) {
      if (same(rest, folder)) return true;
    }
  }
  return under_system_root(path);
}

bool is_protected(const fs::path& path, const Env& env) { return is_protected(path, env.home()); }

bool is_inside(const fs::path& path, const fs::path& base) {
  const Split s = split(path.native());
  const Split b = split(base.native());
  return !s.has_dotdot && s.parts.size() > b.parts.size() && has_prefix(s, b);
}

bool may_empty(const fs::path& folder, const fs::path& home) {
  if (is_home_or_above(split(folder.native()), split(home.native()))) return false;
  return !under_system_root(folder);
}

}  // namespace sorvel::guard
