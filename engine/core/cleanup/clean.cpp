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
    if (::statx(dirfd, name, flags | AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_MNT_ID | STATX_BLOCKS, &sx) != 0) {
      return std::nullopt;
    }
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

// The space an entry takes, as sizes are measured: its allocated blocks.
std::uint64_t allocated(const struct statx& sx) {
  return (sx.stx_mask & STATX_BLOCKS) ? sx.stx_blocks * 512u : 0;
}

// One deletion as it goes: what stops it, its first error, and what left
// the disk. That is counted as it goes, so that a deletion stopped half-way
// knows it at once: the space of every entry removed, and for a folder left
// in part, what it shrank by. On a quiet disk that is what measuring the
// item before and after gives.
struct Deletion {
  const std::atomic<bool>& cancel;
  std::optional<std::string> error;
  std::uint64_t freed = 0;
};

// Removes the emptied folder `name` of the open folder `dir`, which took
// `held` bytes itself before it was emptied.
void remove_folder(int dir, const char* name, std::uint64_t held, Deletion& d) {
  if (::unlinkat(dir, name, AT_REMOVEDIR) == 0) {
    d.freed += held;
    return;
  }
  note(d.error, text::os_error(errno));
  struct statx now;
  if (::statx(dir, name, AT_SYMLINK_NOFOLLOW, STATX_BLOCKS, &now) == 0 && allocated(now) < held) {
    d.freed += held - allocated(now);
  }
}

// Removes everything inside the open folder `fd` (taken over), staying on
// `home_fs`. Once the deletion's cancel flag is set it stops before the next
// entry, at any depth, with the system's text for a cancelled operation, and
// leaves the rest where it is.
void empty_folder(int fd, const fs::path& shown, const FileSystem& home_fs, Deletion& d) {
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    note(d.error, text::os_error(errno));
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
  if (errno != 0) note(d.error, text::os_error(errno));
  for (const std::string& name : names) {
    if (d.cancel.load()) {
      note(d.error, text::os_error(ECANCELED));
      break;
    }
    struct statx sx;
    const auto fsys = FileSystem::of(dfd, name.c_str(), 0, sx);
    if (!fsys) {
      if (errno != ENOENT) note(d.error, text::os_error(errno));
      continue;
    }
    if (S_ISDIR(sx.stx_mode)) {
      if (!fsys->same(home_fs)) {
        note(d.error, mounted_here(shown / name));
        continue;
      }
      const int sub = ::openat(dfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) {
        note(d.error, text::os_error(errno));
        continue;
      }
      empty_folder(sub, shown / name, home_fs, d);
      remove_folder(dfd, name.c_str(), allocated(sx), d);
    } else if (::unlinkat(dfd, name.c_str(), 0) == 0) {
      d.freed += allocated(sx);
    } else if (errno != ENOENT) {
      note(d.error, text::os_error(errno));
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

// Deletes the entry `name` of the open folder `folder`; `path` is how it is
// shown. A folder's removal stops between its entries once `cancel` is set.
Deletion delete_entry(int folder, const char* name, const fs::path& path, const std::atomic<bool>& cancel) {
  Deletion d{cancel, std::nullopt, 0};
  struct statx sx;
  const auto item_fs = FileSystem::of(folder, name, 0, sx);
  if (!item_fs) {
    d.error = text::os_error(errno);
    return d;
  }
  if (!S_ISDIR(sx.stx_mode)) {
    if (::unlinkat(folder, name, 0) != 0) {
      d.error = text::os_error(errno);
    } else {
      d.freed = allocated(sx);
    }
    return d;
  }
  struct statx parent_sx;
  const auto parent_fs = FileSystem::of(folder, "", AT_EMPTY_PATH, parent_sx);
  if (parent_fs && !item_fs->same(*parent_fs)) {
    d.error = mounted_here(path);
    return d;
  }
  const int fd = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    d.error = text::os_error(errno);
    return d;
  }
  empty_folder(fd, path, *item_fs, d);
  remove_folder(folder, name, allocated(sx), d);
  return d;
}

// What disposing of one collected path did.
struct Disposed {
  std::optional<std::string> error;
  bool gone = false;  // nothing is left at its name in its folder
  std::optional<std::uint64_t> freed;  // what a deletion counted as it went
};

// Disposes of a collected path by the rule's disposal, reached where it was
// collected, never through a folder that has since been swapped. A folder
// being deleted is left in part once `cancel` is set; a move to the Trash is
// one step and always whole.
Disposed dispose(const Env& env, rules::Disposal disposal, const fs::path& path, const origin::Origin& where,
                 const std::function<bool(const fs::path&)>& allowed, const std::atomic<bool>& cancel) {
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
    Deletion deleted = delete_entry(opened.folder.get(), opened.name.c_str(), path, cancel);
    d.error = std::move(deleted.error);
    d.freed = deleted.freed;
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
  const std::atomic<bool> never{false};
  return delete_entry(item.folder.get(), item.name.c_str(), path, never).error;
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
      const std::uint64_t before = size::measure(item, cancel).bytes;
      const std::uint64_t companion_before = companion ? size::measure(companion->path).bytes : 0;
      // A stop asked before, or while a large item was measured (the measure
      // gave up then), leaves the item untouched and untold.
      if (cancel.load()) {
        report.cancelled = true;
        break;
      }
      if (options.dry_run) {
        ++outcome.removed;
        outcome.freed_bytes += before + companion_before;
        continue;
      }
      const Disposed disposed = dispose(env, rule.disposal, item, *c.origins[i], allowed, cancel);
      // What left the disk: all of an item that has gone; of one left in
      // part, what its deletion counted, or else what measuring it again
      // finds gone.
      std::uint64_t freed = disposed.gone ? before : disposed.freed ? *disposed.freed : freed_since(item, before);
      std::optional<Failure> failure;
      if (disposed.error) failure = Failure{shown, *disposed.error};
      // A companion goes only once its item has wholly gone, and then goes
      // whole, a stop asked meanwhile or not: a Trash entry left in part
      // keeps its record, so that what is left can be put back.
      if (companion && !disposed.error && disposed.gone) {
        const std::atomic<bool> never{false};
        const Disposed gone = dispose(env, rule.disposal, companion->path, *companion->origin, allowed, never);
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
      // What did leave counts, after a failure too: a folder removed in part,
      // by a refusal inside it or by a stop.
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
