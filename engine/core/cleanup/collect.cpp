#include "core/cleanup/collect.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <set>
#include <unordered_map>

#include "core/cleanup/guard.h"
#include "core/base/procs.h"
#include "core/cleanup/size.h"
#include "core/base/text.h"
#include "core/base/walk.h"

namespace sorvel::collect {
namespace {

namespace fs = std::filesystem;

// ---- Matching ------------------------------------------------------------

// The text a pattern component stands for when it holds no wildcard: "\x"
// is x, and a one-character class such as "[*]" or "[]]" is that character.
std::optional<std::string> literal(std::string_view part) {
  std::string out;
  for (std::size_t i = 0; i < part.size(); ++i) {
    const char c = part[i];
    if (c == '\\') {
      if (i + 1 < part.size()) ++i;
      out += part[i];
    } else if (c == '*' || c == '?') {
      return std::nullopt;
    } else if (c == '[') {
      if (i + 2 < part.size() && part[i + 2] == ']' && part[i + 1] != '!' && part[i + 1] != '^' && part[i + 1] != '\\') {
        out += part[i + 1];
        i += 2;
      } else {
        return std::nullopt;
      }
    } else {
      out += c;
    }
  }
  return out;
}

fs::path join(const fs::path& base, std::string_view name) {
  if (base.empty()) return fs::path(std::string(name));
  return base / std::string(name);
}

bool is_dir_following(const fs::path& p) {
  struct ::stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists_no_follow(const fs::path& p) {
  struct ::stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

// The names of an open folder (not "." or ".."), in listing order; closes it.
std::vector<std::string> read_names(DIR* d) {
  std::vector<std::string> names;
  if (!d) return names;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view n = e->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  ::closedir(d);
  return names;
}

// The names in a folder, in byte order; none when it cannot be read.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names = read_names(::opendir(folder.empty() ? "." : folder.c_str()));
  std::sort(names.begin(), names.end());
  return names;
}

// ---- Collection helpers -------------------------------------------------

std::string real_path(const fs::path& p) {
  char buf[PATH_MAX];
  if (!::realpath(p.empty() ? "." : p.c_str(), buf)) return {};
  return buf;
}

// Whether the match, or a folder between it and the literal base (the base
// included), is a symbolic link.
bool linked_below_base(const fs::path& match, const std::string& base_key) {
  fs::path p = match;
  while (guard::key_starts_with(guard::key(p), base_key)) {
    struct ::stat st;
    if (::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return true;
    fs::path up = p.parent_path();
    if (up == p) break;
    p = std::move(up);
  }
  return false;
}

// The newest modification time of a path and, for a folder, of everything
// below it (links as themselves); none when the path's own time is unknown.
std::optional<size::Time> newest_time(const fs::path& p) {
  const auto st = walk::stat_path(p, false);
  if (!st || !st->mtime) return std::nullopt;
  walk::Time newest = *st->mtime;
  if (st->type == walk::Type::dir) {
    struct Newest {
      using Node = std::optional<walk::Time>;
      Node enter(const walk::Dir&) { return std::nullopt; }
      bool entry(Node& n, const walk::Dir&, const walk::Entry& e) {
        if (e.stat.mtime && (!n || *e.stat.mtime > *n)) n = e.stat.mtime;
        return e.stat.type == walk::Type::dir;
      }
      void leave(Node& n, const walk::Dir&, std::vector<Node>& children) {
        for (const Node& c : children) {
          if (c && (!n || *c > *n)) n = c;
        }
      }
    } visitor;
    walk::Options options;
    options.parallel = false;
    options.follow_root = false;
    if (const auto below = walk::tree(p, options, visitor); below && *below > newest) newest = *below;
  }
  return size::to_time(newest);
}

// ---- Things in a Trash -----------------------------------------------------

constexpr std::string_view kRecordEnding = ".trashinfo";

// The record `T/info/NAME.trashinfo` that belongs to a Trash entry
// `T/files/NAME`; none for a path that is not in a folder named "files".
std::optional<fs::path> record_of(const fs::path& entry) {
  if (!entry.has_filename()) return std::nullopt;
  const fs::path folder = entry.parent_path();
  if (folder.filename() != "files") return std::nullopt;
  return folder.parent_path() / "info" / (entry.filename().native() + std::string(kRecordEnding));
}

// The entry `T/files/NAME` that a Trash record `T/info/NAME.trashinfo`
// belongs to; none for a path that is no such record.
std::optional<fs::path> entry_of(const fs::path& record) {
  if (!record.has_filename()) return std::nullopt;
  const std::string name = record.filename().native();
  if (name.size() <= kRecordEnding.size() || !name.ends_with(kRecordEnding)) return std::nullopt;
  const fs::path folder = record.parent_path();
  if (folder.filename() != "info") return std::nullopt;
  return folder.parent_path() / "files" / name.substr(0, name.size() - kRecordEnding.size());
}

// Whether nothing is at the path (links not followed); false when that
// cannot be told.
bool surely_absent(const fs::path& p) {
  struct ::stat st;
  return ::lstat(p.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

// Paths taken so far, as comparison keys; answers whether a path is equal to,
// inside, or contains one of them.
class PathSet {
 public:
  void add(std::string key) { keys_.insert(std::move(key)); }
  void add(const fs::path& p) { add(guard::key(p)); }
  bool contains(std::string_view k) const { return keys_.find(k) != keys_.end(); }
  // A taken path equal to this one or containing it.
  bool covers(std::string_view k) const {
    if (keys_.empty()) return false;
    if (contains(k)) return true;
    for (std::size_t i = k.size(); i-- > 1;) {
      if (k[i] == '/' && contains(k.substr(0, i))) return true;
    }
    return !k.empty() && k.front() == '/' && contains("/");
  }
  // A taken path inside this one.
  bool holds_below(std::string_view k) const {
    const std::string below = k == "/" ? std::string(k) : std::string(k) + "/";
    const auto it = keys_.lower_bound(below);
    return it != keys_.end() && it->compare(0, below.size(), below) == 0;
  }
  bool overlaps(std::string_view k) const { return covers(k) || holds_below(k); }

 private:
  std::set<std::string, std::less<>> keys_;
};

struct Place {
  fs::path path;  // as the pattern reached it
  fs::path real;  // its folder resolved through links, joined with its name
};

// The origin of the items of one folder, established on first use.
class FolderOrigin {
 public:
  FolderOrigin(fs::path real_base, fs::path real_folder)
      : real_base_(std::move(real_base)), real_folder_(std::move(real_folder)) {}
  const std::shared_ptr<const origin::Origin>& get() {
    if (!tried_) {
      tried_ = true;
      if (auto o = origin::of(real_base_, real_folder_)) value_ = std::make_shared<const origin::Origin>(std::move(*o));
    }
    return value_;
  }

 private:
  fs::path real_base_;
  fs::path real_folder_;
  bool tried_ = false;
  std::shared_ptr<const origin::Origin> value_;
};

struct Context {
  const Env& env;
  fs::path real_home;
  const PathSet& claimed;
};

class RuleCollector {
 public:
  RuleCollector(const Context& ctx, const rules::Rule& rule, Collected& out)
      : ctx_(ctx), rule_(rule), out_(out) {
    for (const std::string& p : rule.exclude) {
      if (valid_pattern(p)) excludes_.push_back(p);
    }
    if (rule.min_age_days > 0) {
      cutoff_ = std::chrono::system_clock::now() - std::chrono::seconds(std::int64_t{rule.min_age_days} * 86400);
    }
  }

  // Makes each Trash entry taken with its record one item, the record its
  // companion, and leaves out records whose entries stay (see collect.h).
  // Items keep their order.
  void pair_trash_records() {
    std::vector<fs::path>& items = out_.items;
    std::unordered_map<std::string, std::size_t> index;
    for (std::size_t i = 0; i < items.size(); ++i) index.emplace(guard::key(items[i]), i);
    std::vector<bool> leave(items.size(), false);
    for (std::size_t i = 0; i < items.size(); ++i) {
      const auto record = record_of(items[i]);
      if (!record) continue;
      const auto found = index.find(guard::key(*record));
      if (found == index.end()) continue;
      out_.companions[i] = Companion{items[found->second], out_.origins[found->second]};
      leave[found->second] = true;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (leave[i] || out_.companions[i]) continue;
      const auto entry = entry_of(items[i]);
      leave[i] = entry && !surely_absent(*entry);
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (leave[i]) continue;
      if (kept != i) {
        items[kept] = std::move(items[i]);
        out_.origins[kept] = std::move(out_.origins[i]);
        out_.companions[kept] = std::move(out_.companions[i]);
      }
      ++kept;
    }
    items.resize(kept);
    out_.origins.resize(kept);
    out_.companions.resize(kept);
  }

  void target(const std::string& pattern) {
    const auto expanded = ctx_.env.expand(pattern, true);
    const auto base = ctx_.env.literal_base(pattern);
    if (!expanded || !base) return;
    // Only absolute targets: a relative one would act on the current folder.
    if (expanded->empty() || expanded->front() != '/') return;
    const std::string base_key = guard::key(std::string_view(*base));
    const std::string real_base = real_path(*base);
    if (real_base.empty()) return;
    for (const fs::path& match : glob(*expanded)) {
      if (linked_below_base(match, base_key)) {
        out_.blocked = Blocked{BlockedKind::symlink, text::of_path(match)};
        continue;
      }
      const std::string real_parent = real_path(match.parent_path());
      if (real_parent.empty() || !match.has_filename()) continue;
      const Place place{match, fs::path(real_parent) / match.filename()};
      // Matches stay inside the literal base, also where they really are.
      if (!guard::starts_with(place.real, real_base)) continue;
      if (rule_.mode == rules::Mode::item) {
        // A match that is the base itself lies in the folder above it, which
        // is then where the way down starts.
        const bool is_base = guard::same_path(place.real, real_base);
        FolderOrigin folder(is_base ? real_parent : real_base, real_parent);
        consider(place, nullptr, folder);
      } else {
        contents(place, real_base);
      }
    }
  }

 private:
  void contents(const Place& folder, const std::string& real_base) {
    const fs::path& home = ctx_.env.home();
    if (!guard::may_empty(folder.path, home) || !guard::may_empty(folder.real, home) ||
        !guard::may_empty(folder.real, ctx_.real_home)) {
      return;
    }
    const int fd = ::open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      if (errno == EACCES || errno == EPERM) {
        out_.blocked = Blocked{BlockedKind::permission_denied, text::of_path(folder.path)};
      }
      return;
    }
    DIR* d = ::fdopendir(fd);
    if (!d) {
      ::close(fd);
      return;
    }
    const std::vector<std::string> names = read_names(d);
    // A claimed path that holds the folder holds every entry of it.
    if (ctx_.claimed.covers(guard::key(folder.path))) return;
    FolderOrigin origin(real_base, folder.real);
    for (const std::string& n : names) consider(Place{folder.path / n, folder.real / n}, &folder.path, origin);
  }

  bool excluded(const fs::path& p) const {
    const std::string name = p.has_filename() ? text::of_path(p.filename()) : std::string();
    for (const std::string& pattern : excludes_) {
      if (::fnmatch(pattern.c_str(), name.c_str(), 0) == 0) return true;
    }
    return false;
  }

  bool guarded(const Place& c) const {
    const fs::path& home = ctx_.env.home();
    const bool moved = c.real.native() != c.path.native();
    const bool home_moved = ctx_.real_home.native() != home.native();
    if (guard::is_protected(c.path, home)) return true;
    if (moved && guard::is_protected(c.real, home)) return true;
    if ((moved || home_moved) && guard::is_protected(c.real, ctx_.real_home)) return true;
    // A test home confines the run: nothing whose real location leaves it.
    return ctx_.env.sandboxed() && !guard::is_inside(c.real, ctx_.real_home);
  }

  // `folder`: the matched folder of a `contents` rule, already known not to
  // lie at or below a claimed path. `origin`: where the item lies, for its
  // disposal; an item whose folder cannot be opened without links is left out.
  void consider(const Place& c, const fs::path* folder, FolderOrigin& origin) {
    if (excluded(c.path)) return;
    if (folder && !guard::is_inside(c.path, *folder)) return;
    if (guarded(c)) return;
    std::string k = guard::key(c.path);
    if (folder ? ctx_.claimed.contains(k) || ctx_.claimed.holds_below(k) : ctx_.claimed.overlaps(k)) return;
    if (own_.contains(k)) return;
    if (cutoff_) {
      const auto newest = newest_time(c.path);
      if (!newest || *newest > *cutoff_) return;
    }
    const auto& where = origin.get();
    if (!where) return;
    own_.add(std::move(k));
    out_.items.push_back(c.path);
    out_.origins.push_back(where);
    out_.companions.emplace_back();
  }

  const Context& ctx_;
  const rules::Rule& rule_;
  Collected& out_;
  std::vector<std::string> excludes_;
  std::optional<size::Time> cutoff_;
  PathSet own_;
};

std::string normal_name(std::string_view name) {
  while (name.size() >= 4 && name.ends_with(".exe")) name.remove_suffix(4);
  return text::lower(name);
}

}  // namespace

std::string_view name(BlockedKind kind) { return kind == BlockedKind::symlink ? "symlink" : "permission_denied"; }

bool valid_pattern(std::string_view p) {
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (p[i] == '\\') {
      ++i;
    } else if (p[i] == '[') {
      std::size_t j = i + 1;
      if (j < p.size() && (p[j] == '!' || p[j] == '^')) ++j;
      if (j < p.size() && p[j] == ']') ++j;
      while (j < p.size() && p[j] != ']') {
        if (p[j] == '\\') ++j;
        ++j;
      }
      if (j >= p.size()) return false;
      i = j;
    }
  }
  return true;
}

std::vector<fs::path> glob(std::string_view pattern) {
  if (pattern.empty()) return {};
  std::vector<std::string> parts;
  for (std::size_t i = 0; i <= pattern.size();) {
    const std::size_t j = std::min(pattern.find('/', i), pattern.size());
    if (j > i) parts.emplace_back(pattern.substr(i, j - i));
    i = j + 1;
  }
  for (const std::string& part : parts) {
    if (!valid_pattern(part)) return {};
  }
  std::vector<fs::path> current{pattern.front() == '/' ? fs::path("/") : fs::path()};
  for (std::size_t i = 0; i < parts.size() && !current.empty(); ++i) {
    const bool last = i + 1 == parts.size();
    const auto lit = literal(parts[i]);
    std::vector<fs::path> next;
    for (const fs::path& base : current) {
      if (lit) {
        fs::path p = join(base, *lit);
        if (last ? exists_no_follow(p) : is_dir_following(p)) next.push_back(std::move(p));
        continue;
      }
      for (const std::string& n : names_in(base)) {
        if (::fnmatch(parts[i].c_str(), n.c_str(), 0) != 0) continue;
        fs::path p = join(base, n);
        if (last || is_dir_following(p)) next.push_back(std::move(p));
      }
    }
    current = std::move(next);
  }
  if (parts.empty()) return {};
  return current;
}

std::vector<std::string> running_process_names() { return procs::running_names(); }

std::vector<std::string> running_matches(const rules::Rule& rule, const std::vector<std::string>& running) {
  std::set<std::string> normal;
  for (const std::string& n : running) normal.insert(normal_name(n));
  std::vector<std::string> out;
  std::string last_kept;
  for (const std::string& name : rule.requires_closed) {
    const std::string n = normal_name(name);
    if (!normal.count(n)) continue;
    if (!out.empty() && n == last_kept) continue;
    out.push_back(name);
    last_kept = n;
  }
  return out;
}

std::vector<Collected> collect(const Env& env, const std::vector<rules::Rule>& rules,
                               const std::vector<std::string>& running) {
  // A home that is not an absolute path (none could be found) gives nothing to act on.
  const bool usable_home = env.home().is_absolute();
  std::string real_home = usable_home ? real_path(env.home()) : std::string();
  PathSet claimed;
  const Context ctx{env, real_home.empty() ? env.home() : fs::path(real_home), claimed};
  std::vector<Collected> out;
  for (const rules::Rule& rule : rules) {
    const auto& targets = rule.targets.for_platform(env.platform());
    if (targets.empty()) continue;
    Collected c;
    c.rule = &rule;
    c.running = running_matches(rule, running);
    if (usable_home) {
      RuleCollector collector(ctx, rule, c);
      for (const std::string& t : targets) collector.target(t);
      collector.pair_trash_records();
    }
    for (const fs::path& p : c.items) claimed.add(p);
    for (const auto& companion : c.companions) {
      if (companion) claimed.add(companion->path);
    }
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace sorvel::collect
