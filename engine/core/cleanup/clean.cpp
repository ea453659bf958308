#include "core/cleanup/clean.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <set>

#include "core/cleanup/collect.h"
#include "core/cleanup/guard.h"
#include "core/cleanup/origin.h"
#include "core/cleanup/progress.h"
#include "core/cleanup/size.h"
#include "core/base/text.h"
#include "core/cleanup/trash.h"
#include "core/base/walk.h"

namespace sorvel::clean {
namespace {

namespace fs = std::filesystem;

void note(std::optional<std::string>& first, std::string error) {
  if (!first) first = std::move(error);
}

// The file system a folder lies on: its device and, where the kernel tells
// it, its mount (bind mounts of one device differ only there).
struct FileSystem {
  dev_t dev = 0;
  std::optional<std::uint64_t> mount;

  static std::optional<FileSystem> of(int dirfd, const char* name, int flags, struct statx& sx) {
    if (::statx(dirfd, name, flags | AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_MNT_ID, &sx) != 0) return std::nullopt;
    FileSystem f;
    f.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    if (sx.stx_mask & STATX_MNT_ID) f.mount = sx.stx_mnt_id;
    return f;
  }
  bool same(const FileSystem& o) const { return dev == o.dev && (!mount || !o.mount || *mount == *o.mount); }
};

std::string mounted_here(const fs::path& p) {
  return "another file system is mounted at " + text::of_path(p) + "; it was left alone";
}

// Removes everything inside the open folder `fd` (taken over), staying on `home_fs`.
void empty_folder(int fd, const fs::path& shown, const FileSystem& home_fs, std::optional<std::string>& error) {
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    note(error, text::os_error(errno));
    ::close(fd);
    return;
  }
  const int dfd = ::dirfd(dir);
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view n = e->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  if (errno != 0) note(error, text::os_error(errno));
  for (const std::string& name : names) {
    struct statx sx;
    const auto fsys = FileSystem::of(dfd, name.c_str(), 0, sx);
    if (!fsys) {
      if (errno != ENOENT) note(error, text::os_error(errno));
      continue;
    }
    if (S_ISDIR(sx.stx_mode)) {
      if (!fsys->same(home_fs)) {
        note(error, mounted_here(shown / name));
        continue;
      }
      const int sub = ::openat(dfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) {
        note(error, text::os_error(errno));
        continue;
      }
      empty_folder(sub, shown / name, home_fs, error);
      if (::unlinkat(dfd, name.c_str(), AT_REMOVEDIR) != 0) note(error, text::os_error(errno));
    } else if (::unlinkat(dfd, name.c_str(), 0) != 0 && errno != ENOENT) {
      note(error, text::os_error(errno));
    }
  }
  ::closedir(dir);
}

// The real path of an open folder.
std::string real_path_of(int fd, const fs::path& fallback) {
  char buf[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf);
  if (n > 0 && static_cast<std::size_t>(n) < sizeof buf && buf[0] == '/') return std::string(buf, static_cast<std::size_t>(n));
  if (::realpath(fallback.c_str(), buf)) return buf;
  return {};
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) {
    if (!out.empty()) out += ',';
    out += n;
  }
  return out;
}

constexpr const char* kNotAllowed = "not_allowed";

// An item's folder, opened (links in it followed, as the system does) and
// checked where it really lies; the item is then reached by name through
// the handle only.
struct Opened {
  walk::Fd folder;
  std::string name;
  std::optional<std::string> error;
};

// Checks where the opened folder really lies before anything in it is touched.
void check_allowed(Opened& o, const fs::path& fallback, const std::function<bool(const fs::path&)>& allowed) {
  const std::string real_parent = real_path_of(o.folder.get(), fallback);
  if (real_parent.empty() || !allowed(fs::path(real_parent) / o.name)) o.error = kNotAllowed;
}

Opened open_item(const fs::path& path, const std::function<bool(const fs::path&)>& allowed) {
  Opened o;
  const auto name = walk::file_name(path);
  if (!name) {
    o.error = "no file name";
    return o;
  }
  o.name = *name;
  fs::path parent = path.parent_path();
  while (parent.has_relative_path() && !parent.has_filename()) parent = parent.parent_path();
  if (parent.empty()) parent = ".";
  o.folder = walk::open_path(parent, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!o.folder) {
    o.error = text::os_error(errno);
    return o;
  }
  check_allowed(o, parent, allowed);
  return o;
}

// A collected item's folder, opened again the way collection found it (no
// link followed, the same folder or none), then checked as above.
Opened reopen_item(const fs::path& path, const origin::Origin& where,
                   const std::function<bool(const fs::path&)>& allowed) {
  Opened o;
  const auto name = walk::file_name(path);
  if (!name) {
    o.error = "no file name";
    return o;
  }
  o.name = *name;
  origin::Reopened reopened = origin::reopen(where);
  if (reopened.error) {
    o.error = std::move(reopened.error);
    return o;
  }
  o.folder = std::move(reopened.folder);
  check_allowed(o, where.base / where.below, allowed);
  return o;
}

// Deletes the entry `name` of the open folder `folder`; `path` is how it is shown.
std::optional<std::string> delete_entry(int folder, const char* name, const fs::path& path) {
  struct statx sx;
  const auto item_fs = FileSystem::of(folder, name, 0, sx);
  if (!item_fs) return text::os_error(errno);
  if (!S_ISDIR(sx.stx_mode)) {
    if (::unlinkat(folder, name, 0) != 0) return text::os_error(errno);
    return std::nullopt;
  }
  struct statx parent_sx;
  const auto parent_fs = FileSystem::of(folder, "", AT_EMPTY_PATH, parent_sx);
  if (parent_fs && !item_fs->same(*parent_fs)) return mounted_here(path);
  const int fd = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return text::os_error(errno);
  std::optional<std::string> error;
  empty_folder(fd, path, *item_fs, error);
  if (::unlinkat(folder, name, AT_REMOVEDIR) != 0) note(error, text::os_error(errno));
  return error;
}

// What disposing of one collected path did.
struct Disposed {
  std::optional<std::string> error;
  bool gone = false;  // nothing is left at its name in its folder
};

// Disposes of a collected path by the rule's disposal, reached where it was
// collected, never through a folder that has since been swapped.
Disposed dispose(const Env& env, rules::Disposal disposal, const fs::path& path, const origin::Origin& where,
                 const std::function<bool(const fs::path&)>& allowed) {
  const Opened opened = reopen_item(path, where, allowed);
  Disposed d;
  if (opened.error) {
    d.error = opened.error;
    return d;
  }
  if (disposal == rules::Disposal::trash) {
    // A test home confines the run: there the Trash is the test trash folder.
    const trash::Result moved = progress::to_trash_at(env, opened.folder.get(), opened.name, path);
    if (!moved.ok) d.error = moved.error;
  } else {
    d.error = delete_entry(opened.folder.get(), opened.name.c_str(), path);
  }
  struct ::stat st;
  d.gone = ::fstatat(opened.folder.get(), opened.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
  return d;
}

// What left the disk of a path that measured `before` bytes.
std::uint64_t freed_since(const fs::path& path, std::uint64_t before) {
  const std::uint64_t after = size::measure(path).bytes;
  return after >= before ? 0 : before - after;
}

}  // namespace

std::optional<std::string> delete_path(const fs::path& path, const std::function<bool(const fs::path&)>& allowed) {
  const Opened item = open_item(path, allowed);
  if (item.error) return item.error;
  return delete_entry(item.folder.get(), item.name.c_str(), path);
}

CleanReport clean(const Env& env, const std::vector<rules::Rule>& rules, const CleanOptions& options,
                  const ProgressSink& sink) {
  const std::atomic<bool> never{false};
  return clean_cancellable(env, rules, options, never, sink);
}

CleanReport clean_cancellable(const Env& env, const std::vector<rules::Rule>& rules, const CleanOptions& options,
                              const std::atomic<bool>& cancel, const ProgressSink& sink) {
  const auto start = std::chrono::steady_clock::now();
  const auto running = collect::running_process_names();
  // Excluded paths match item paths component by component, as text: an item
  // whose name is not valid UTF-8 was shown with U+FFFD and is kept by that text.
  std::set<std::string> excluded;
  for (const std::string& e : options.exclude) excluded.insert(guard::key(std::string_view(text::lossy(e))));
  const auto is_excluded = [&](const std::string& shown) { return excluded.count(guard::key(std::string_view(shown))) > 0; };
  const auto collected = collect::collect(env, rules, running);

  char buf[PATH_MAX];
  const fs::path real_home = ::realpath(env.home().c_str(), buf) ? fs::path(buf) : env.home();
  const auto allowed = [&](const fs::path& real) {
    if (guard::is_protected(real, env.home()) || guard::is_protected(real, real_home)) return false;
    return !env.sandboxed() || guard::is_inside(real, real_home);
  };

  CleanReport report;
  report.dry_run = options.dry_run;
  for (const collect::Collected& c : collected) {
    const rules::Rule& rule = *c.rule;
    if (std::find(options.rules.begin(), options.rules.end(), rule.id) == options.rules.end()) continue;
    RuleOutcome outcome;
    outcome.rule_id = rule.id;
    if (!c.running.empty()) {
      outcome.skipped = "app_running:" + joined(c.running);
      report.rules.push_back(std::move(outcome));
      continue;
    }
    for (std::size_t i = 0; i < c.items.size(); ++i) {
      const fs::path& item = c.items[i];
      const auto& companion = c.companions[i];
      const std::string shown = text::of_path(item);
      // An item is kept with its companion, whichever of the two is named.
      if (is_excluded(shown) || (companion && is_excluded(text::of_path(companion->path)))) continue;
      if (cancel.load()) {
        report.cancelled = true;
        break;
      }
      const std::uint64_t before = size::measure(item).bytes;
      const std::uint64_t companion_before = companion ? size::measure(companion->path).bytes : 0;
      if (options.dry_run) {
        ++outcome.removed;
        outcome.freed_bytes += before + companion_before;
        continue;
      }
      const Disposed disposed = dispose(env, rule.disposal, item, *c.origins[i], allowed);
      std::uint64_t freed = freed_since(item, before);
      std::optional<Failure> failure;
      if (disposed.error) failure = Failure{shown, *disposed.error};
      // A companion goes only once its item has wholly gone: a Trash entry
      // left in part keeps its record, so that what is left can be put back.
      if (companion && !disposed.error && disposed.gone) {
        const Disposed gone = dispose(env, rule.disposal, companion->path, *companion->origin, allowed);
        freed += freed_since(companion->path, companion_before);
        if (gone.error) failure = Failure{text::of_path(companion->path), *gone.error};
      }
      if (failure) {
        sink(ItemFailed{rule.id, failure->path, failure->error});
        report.failures.push_back(std::move(*failure));
      } else {
        sink(ItemRemoved{rule.id, shown, before + companion_before});
        ++outcome.removed;
      }
      // What did leave counts, after a failure too: a folder removed in part.
      outcome.freed_bytes += freed;
    }
    report.freed_bytes += outcome.freed_bytes;
    report.removed += outcome.removed;
    report.rules.push_back(std::move(outcome));
    if (report.cancelled) break;
  }
  report.duration_ms = progress::elapsed_ms(start);
  return report;
}

}  // namespace sorvel::clean
