/*
 * Finds large files and package folders under the home, ranks them for a report, and moves paths
 * the user chose to the Trash. walk::tree drives a Finder through enter, entry, listed and leave
 * for each folder. Each folder's Node gathers its own candidates, and leave appends its
 * subfolders' lists, so the root Node ends up holding every candidate. The scanned counter passed
 * to Finder is the same atomic that run_with_progress reports. trash_files re-resolves each path
 * with resolve_item through folder handles opened without following links, measures it, then moves
 * it by parent handle and name.
 */
#include "core/disk/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>

#include "core/cleanup/guard.h"
#include "core/cleanup/progress.h"
#include "core/cleanup/size.h"
#include "core/base/text.h"
#include "core/base/walk_pool.h"

namespace sorvel::files {
namespace {

namespace fs = std::filesystem;

// One row of the extension table: a kind and the lower-case extensions that map to it.
struct KindRow {
  FileKind kind;
  std::initializer_list<std::string_view> extensions;
};

// Built once on first call; kind_of scans the rows in order and takes the first row that holds the
// extension.
const std::array<KindRow, 7>& kind_table() {
  static const std::array<KindRow, 7> table = {{
      {FileKind::video,
       {"3gp", "avi", "fcpbundle", "flv", "imovielibrary", "m4v", "mkv", "mov", "mp4", "mpeg", "mpg", "mts",
        "webm", "wmv"}},
      {FileKind::image,
       {"arw", "bmp", "cr2", "cr3", "dng", "gif", "heic", "heif", "jpeg", "jpg", "nef", "png", "psd", "raw",
        "tif", "tiff", "webp"}},
      {FileKind::audio,
       {"aac", "aif", "aiff", "band", "flac", "logicx", "m4a", "mp3", "ogg", "opus", "wav", "wma"}},
      {FileKind::archive, {"7z", "bz2", "gz", "rar", "tar", "tgz", "xcarchive", "xz", "zip", "zst"}},
      {FileKind::disk_image,
       {"dmg", "img", "iso", "pvm", "qcow2", "sparsebundle", "sparseimage", "toast", "utm", "vdi", "vhd",
        "vhdx", "vmdk", "vmwarevm"}},
      {FileKind::installer, {"apk", "appimage", "deb", "exe", "mpkg", "msi", "pkg", "rpm"}},
      {FileKind::document,
       {"csv", "doc", "docx", "epub", "key", "numbers", "ods", "odt", "pages", "pdf", "ppt", "pptx", "rtf",
        "rtfd", "txt", "xls", "xlsx"}},
  }};
  return table;
}

// A folder with one of these extensions is a package: the walk measures it whole as one candidate
// or ignores it, never enters it, and resolve_item refuses to pass through it.
constexpr std::array<std::string_view, 13> kPackageExtensions = {
    "vmwarevm", "pvm", "utm", "sparsebundle", "xcarchive", "fcpbundle", "imovielibrary",
    "logicx",   "band", "pages", "key",      "numbers",   "rtfd"};

// Matched against the whole folder name exactly, case included, at any depth.
constexpr std::array<std::string_view, 5> kSkippedNames = {"__pycache__", "DerivedData", "node_modules", "Pods",
                                                           "site-packages"};

// Matched through extension(), so case is ignored: "Foo.APP" yields "app" and is skipped.
constexpr std::array<std::string_view, 16> kSkippedExtensions = {
    "app",      "xpc",        "kext",        "appex",       "bundle",       "plugin",
    "prefpane", "framework",  "tvlibrary",   "aplibrary",   "mdimporter",   "qlgenerator",
    "photolibrary", "musiclibrary", "photoslibrary", "migratedphotolibrary"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

// Uses the lower-cased extension, so "Disk.SparseBundle" counts as a package.
bool is_package_name(std::string_view name) {
  const auto ext = extension(name);
  return ext && contains(kPackageExtensions, *ext);
}

// The home folders the walk never enters (only directly in the home).
bool is_home_skip_name(const Env& env, std::string_view name) {
  // Compares names only; callers decide whether the folder lies directly in the home.
  return name == "Library" || name == "Applications" || name == "go" ||
         (env.platform() == Platform::windows && name == "AppData");
}

// The skip tests for a folder `name` inside `parent`, except the one that
// looks inside it for "pyvenv.cfg".
bool skipped_by_name(const Env& env, std::string_view name, bool parent_is_home) {
  // A leading dot always skips, which also covers "." and "..".
  if (!name.empty() && name.front() == '.') return true;
  if (parent_is_home && is_home_skip_name(env, name)) return true;
  if (contains(kSkippedNames, name)) return true;
  const auto ext = extension(name);
  return ext && contains(kSkippedExtensions, *ext);
}

// The components of a path as guard::key writes it ("." and empty ones left out).
std::vector<std::string> components(std::string_view path) {
  std::vector<std::string> out;
  // Iterating an absolute path yields the root "/" as its first element; dropping it lines up
  // index i of the home's and the wanted path's components, e.g. "/home/a/x" gives {"home", "a",
  // "x"}.
  for (const fs::path& c : fs::path(guard::key(path))) {
    if (c != "/") out.push_back(c.native());
  }
  return out;
}

walk::Time now_time() {
  const auto d = std::chrono::system_clock::now().time_since_epoch();
  // floor rather than truncation keeps the nanosecond part non-negative for times before the
  // epoch.
  const auto secs = std::chrono::floor<std::chrono::seconds>(d);
  return walk::Time{secs.count(),
                    static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(d - secs).count())};
}

// The walk of large files and duplicates.
class Finder {
 public:
  // Per-folder state: found starts with this folder's candidates and, after leave, holds its
  // subfolders' too; seen counts every regular file listed here, big or small.
  struct Node {
    std::vector<Candidate> found;
    std::uint64_t seen = 0;
  };

  Finder(const Env& env, std::uint64_t min_bytes, bool packages, std::atomic<std::uint64_t>& scanned)
      : env_(env), min_(min_bytes), packages_(packages), scanned_(scanned) {}

  Node enter(const walk::Dir&) { return {}; }

  // The return value tells the walk whether to enter the entry; only folders accepted by
  // enter_folder are entered.
  bool entry(Node& n, const walk::Dir& dir, const walk::Entry& e) {
    switch (e.stat.type) {
      case walk::Type::file:
        ++n.seen;
        // Small and hidden files still count in seen but are not kept.
        if (e.stat.size < min_ || e.name.front() == '.') return false;
        // The device and inode pair lets open_candidate later accept only the same file the walk
        // saw.
        n.found.push_back(Candidate{std::make_pair(e.stat.dev, e.stat.ino), dir.path_of(e.name), e.stat.size,
                                    e.stat.mtime, e.stat.atime, false});
        return false;
      case walk::Type::dir:
        return enter_folder(n, dir, e);
      default:
        return false;
    }
  }

  // Added once per folder after its listing; relaxed order is enough for a count that is only read
  // for progress and the final total.
  void listed(Node& n, const walk::Dir&) { scanned_.fetch_add(n.seen, std::memory_order_relaxed); }

  // Appending the subfolders' lists after the folder's own gives the order walk_files promises;
  // the early return skips the reserve when no subfolder found anything.
  void leave(Node& n, const walk::Dir&, std::vector<Node>& subfolders) {
    std::size_t total = n.found.size();
    for (const Node& s : subfolders) total += s.found.size();
    if (total == n.found.size()) return;
    n.found.reserve(total);
    for (Node& s : subfolders) std::move(s.found.begin(), s.found.end(), std::back_inserter(n.found));
  }

 private:
  bool enter_folder(Node& n, const walk::Dir& dir, const walk::Entry& e) {
    if (is_package_name(e.name)) {
      if (!packages_) return false;
      fs::path path = dir.path_of(e.name);
      const size::Measured m = size::measure(path);
      // A package candidate carries no file id and no access time, only the folder's own
      // modification time.
      if (m.bytes >= min_) n.found.push_back(Candidate{std::nullopt, std::move(path), m.bytes, e.stat.mtime, std::nullopt, true});
      return false;
    }
    // same_path runs only for home skip names, so "~/Library" is skipped while
    // "~/Documents/Library" is not.
    const bool parent_is_home = is_home_skip_name(env_, e.name) && guard::same_path(dir.path(), env_.home());
    if (skipped_by_name(env_, e.name, parent_is_home)) return false;
    // A Python virtual environment (looked up following links).
    std::string probe(e.name);
    probe += "/pyvenv.cfg";
    // Enters only when pyvenv.cfg is absent; flags 0 follow links, so a link named pyvenv.cfg to
    // an existing file also marks the folder as a virtual environment.
    return ::faccessat(dir.fd(), probe.c_str(), F_OK, 0) != 0;
  }

  const Env& env_;
  const std::uint64_t min_;
  const bool packages_;
  std::atomic<std::uint64_t>& scanned_;
};

// ---- trash-files ------------------------------------------------------------

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The real name in the folder `dir` that `text` stands for: the text itself,
// or, when it holds U+FFFD, the one entry whose name reads as the text.
std::optional<std::string> resolve_name(int dir, std::string_view text) {
  // Text without U+FFFD is taken as the name unchecked; the later openat or stat_at finds whether
  // it exists.
  if (text.find(kReplacement) == std::string_view::npos) return std::string(text);
  // A separate handle on the same folder, because closedir closes the descriptor it was given
  // while the caller still owns `dir`.
  const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return std::nullopt;
  }
  std::optional<std::string> match;
  int matches = 0;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    if (text::lossy(name) == text) {
      ++matches;
      match = std::string(name);
    }
  }
  ::closedir(d);
  // No entry or several entries reading the same way is ambiguous, e.g. two names whose different
  // invalid bytes both become U+FFFD; both cases are refused.
  if (matches != 1) return std::nullopt;
  return match;
}

// An item that `trash-files` may move, found through folder handles opened
// without following links.
struct Item {
  // Open handle on the folder holding the item; the move goes through this handle and the real
  // name rather than through the path text.
  walk::Fd parent;
  std::string name;
  fs::path path;  // the home joined with the real names
};

std::optional<Item> resolve_item(const Env& env, std::string given) {
  // An embedded NUL would cut the name short in the C calls below.
  if (given.find('\0') != std::string::npos) return std::nullopt;
  // "dir/link/" would name what the link points to: test the entry itself.
  while (given.size() > 1 && given.back() == '/') given.pop_back();
  if (given.empty() || given.front() != '/') return std::nullopt;
  const std::vector<std::string> wanted = components(given);
  const std::vector<std::string> home = components(env.home().native());
  if (!env.home().is_absolute() || wanted.size() <= home.size()) return std::nullopt;
  for (std::size_t i = 0; i < home.size(); ++i) {
    // A home component may match the real name or its lossy text, since given paths can come from
    // reports written with text::lossy.
    if (home[i] != wanted[i] && text::lossy(home[i]) != wanted[i]) return std::nullopt;
  }
  const std::vector<std::string> rest(wanted.begin() + static_cast<std::ptrdiff_t>(home.size()), wanted.end());
  for (const std::string& c : rest) {
    // Refuses hidden components, and ".." with them, at any level below the home, the last one
    // included.
    if (c.front() == '.') return std::nullopt;  // hidden or ".."
  }
  walk::Fd cur = walk::open_path(env.home(), O_RDONLY | O_DIRECTORY);
  if (!cur) return std::nullopt;
  // The home's device, used below to refuse folders on another disk.
  const auto home_st = walk::stat_fd(cur.get());
  if (!home_st) return std::nullopt;
  fs::path path = env.home();
  // Every component but the last must be a folder to pass through; i == 0 is the folder directly
  // in the home, where the home skip names apply.
  for (std::size_t i = 0; i + 1 < rest.size(); ++i) {
    const auto name = resolve_name(cur.get(), rest[i]);
    if (!name) return std::nullopt;
    if (is_package_name(*name) || skipped_by_name(env, *name, i == 0)) return std::nullopt;
    // O_NOFOLLOW makes the open fail on a link and O_DIRECTORY on anything but a folder, so no
    // step can leave the walked tree.
    walk::Fd next(::openat(cur.get(), name->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) return std::nullopt;  // missing, not a folder, or a link
    // A virtual environment is never passed through, matching the walk, which never enters one.
    if (::faccessat(next.get(), "pyvenv.cfg", F_OK, 0) == 0) return std::nullopt;
    cur = std::move(next);
    path /= *name;
  }
  auto name = resolve_name(cur.get(), rest.back());
  if (!name) return std::nullopt;
  path /= *name;
  if (!guard::is_inside(path, env.home()) || guard::is_protected(path, env)) return std::nullopt;
  const auto st = walk::stat_at(cur.get(), name->c_str(), false);
  if (!st) return std::nullopt;
  // A package moves wherever it lies; any other folder (the space map sends
  // those) only on the home's device, so a mount point below the home or a
  // folder of another disk is never taken.
  const bool movable = st->type == walk::Type::file ||
                       (st->type == walk::Type::dir && (is_package_name(*name) || st->dev == home_st->dev));
  if (!movable) return std::nullopt;
  return Item{std::move(cur), std::move(*name), std::move(path)};
}

}  // namespace

std::string_view kind_name(FileKind kind) {
  switch (kind) {
    case FileKind::video: return "video";
    case FileKind::image: return "image";
    case FileKind::audio: return "audio";
    case FileKind::archive: return "archive";
    case FileKind::disk_image: return "disk_image";
    case FileKind::installer: return "installer";
    case FileKind::document: return "document";
    case FileKind::other: return "other";
  }
  return "other";
}

std::optional<std::string> extension(std::string_view name) {
  // The last dot wins: "a.tar.gz" gives "gz"; a dot at 0 is a hidden name, so ".zshrc" gives none,
  // while "file." gives an empty extension.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return text::lower(name.substr(dot + 1));
}

FileKind kind_of(const fs::path& path) {
  const auto name = walk::file_name(path);
  if (!name) return FileKind::other;
  const auto ext = extension(*name);
  if (!ext) return FileKind::other;
  for (const KindRow& row : kind_table()) {
    if (std::find(row.extensions.begin(), row.extensions.end(), *ext) != row.extensions.end()) return row.kind;
  }
  return FileKind::other;
}

bool is_package(const fs::path& path) {
  const auto name = walk::file_name(path);
  return name && is_package_name(*name);
}

bool is_skipped_dir(const Env& env, const fs::path& path) {
  // Directly in the home only when the path equals the home joined with this name.
  const std::string name = walk::file_name(path).value_or("");
  bool home_folder = false;
  if (is_home_skip_name(env, name)) home_folder = guard::same_path(path, env.home() / name);
  if (skipped_by_name(env, name, home_folder)) return true;
  // Follows links for pyvenv.cfg, as the walk's faccessat does.
  return walk::stat_path(path / "pyvenv.cfg", true).has_value();
}

bool older_than(const Candidate& c, const walk::Time& cutoff) {
  std::optional<walk::Time> latest = c.modified;
  // Example: modified 40 days ago and accessed 2 days ago with a 30-day cutoff gives latest = 2
  // days ago, so not old.
  if (c.accessed && (!latest || *c.accessed > *latest)) latest = c.accessed;
  return latest && *latest < cutoff;
}

bool path_less(const fs::path& a, const fs::path& b) {
  // Component by component is byte order with the separator below every other byte.
  const std::string x = guard::key(a);
  const std::string y = guard::key(b);
  return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), [](char p, char q) {
    // '/' ranks 0 and each byte b ranks b + 1, so "a/b" sorts before "a-b", though plain byte
    // order would put '-' (0x2D) before '/' (0x2F).
    const auto rank = [](char c) { return c == '/' ? 0 : static_cast<unsigned>(static_cast<unsigned char>(c)) + 1; };
    return rank(p) < rank(q);
  });
}

std::vector<Candidate> walk_files(const Env& env, const fs::path& root, std::uint64_t min_bytes, bool packages,
                                  const std::atomic<bool>& cancel, std::atomic<std::uint64_t>& scanned) {
  Finder finder(env, min_bytes, packages, scanned);
  walk::Options o;
  o.same_device = true;
  o.cancel = &cancel;
  // The root Node after all leave calls holds every candidate of the tree.
  return walk::tree(root, o, finder).found;
}

LargeFilesReport large_files_cancellable(const Env& env, const LargeFilesOptions& options,
                                         const std::atomic<bool>& cancel, const ProgressSink& sink) {
  const auto start = std::chrono::steady_clock::now();
  Progress progress;
  std::vector<Candidate> found = run_with_progress("large_files", progress, sink, [&] {
    // progress.done serves as both the shown progress and the scanned-files total.
    return walk_files(env, env.home(), options.min_bytes, true, cancel, progress.done);
  });
  LargeFilesReport report;
  report.scanned_files = progress.done.load();
  if (options.older_than_days > 0) {
    walk::Time cutoff = now_time();
    // Example: 30 days moves the cutoff back 2,592,000 seconds, keeping the nanoseconds.
    cutoff.sec -= static_cast<std::int64_t>(options.older_than_days) * 86'400;
    std::erase_if(found, [&](const Candidate& c) { return !older_than(c, cutoff); });
  }
  std::stable_sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
    if (a.bytes != b.bytes) return a.bytes > b.bytes;
    return path_less(a.path, b.path);
  });
  // The totals cover every candidate left after the age filter, including those beyond the max.
  report.total_count = found.size();
  for (const Candidate& c : found) report.total_bytes += c.bytes;
  // With max 0 the list is empty, but the totals are still filled.
  const std::size_t kept = static_cast<std::size_t>(std::min<std::uint64_t>(options.max, found.size()));
  report.files.reserve(kept);
  for (std::size_t i = 0; i < kept; ++i) {
    const Candidate& c = found[i];
    LargeFile row;
    row.path = text::of_path(c.path);
    row.name = text::lossy(walk::file_name(c.path).value_or(""));
    row.bytes = c.bytes;
    row.modified = walk::unix_seconds(c.modified);
    row.accessed = walk::unix_seconds(c.accessed);
    row.kind = kind_of(c.path);
    row.is_package = c.is_package;
    report.files.push_back(std::move(row));
  }
  report.duration_ms = progress::elapsed_ms(start);
  // Read after the work ends, so a stop that comes after the walk finished still marks the report.
  report.cancelled = cancel.load();
  return report;
}

LargeFilesReport large_files(const Env& env, const LargeFilesOptions& options, const ProgressSink& sink) {
  std::atomic<bool> cancel{false};
  return large_files_cancellable(env, options, cancel, sink);
}

bool is_walkable_item(const Env& env, const std::string& path) { return resolve_item(env, path).has_value(); }

TrashReport trash_files(const Env& env, const std::vector<std::string>& paths, const ProgressSink& sink) {
  const std::atomic<bool> never{false};
  return trash_files_cancellable(env, paths, never, sink);
}

TrashReport trash_files_cancellable(const Env& env, const std::vector<std::string>& paths,
                                    const std::atomic<bool>& cancel, const ProgressSink& sink) {
  TrashReport report;
  for (const std::string& raw : paths) {
    if (cancel.load()) {
      report.cancelled = true;
      break;
    }
    // Reports and events carry the lossy text, while resolve_item gets the raw bytes.
    const std::string given = text::lossy(raw);
    const std::optional<Item> item = resolve_item(env, raw);
    if (!item) {
      report.failures.push_back(clean::Failure{given, "not_allowed"});
      sink(ItemFailed{"files", given, "not_allowed"});
      continue;
    }
    // Measured before the move, since once moved the path no longer holds the item.
    const size::Measured m = size::measure(item->path, cancel);
    // A stop asked while a large folder was measured (the measure gave up
    // then) leaves it where it is.
    if (cancel.load()) {
      report.cancelled = true;
      break;
    }
    // The move goes by parent handle and name, so it acts on the entry resolve_item checked.
    const trash::Result moved = progress::to_trash_at(env, item->parent.get(), item->name, item->path);
    if (!moved.ok) {
      report.failures.push_back(clean::Failure{given, moved.error});
      sink(ItemFailed{"files", given, moved.error});
      continue;
    }
    report.freed_bytes += m.bytes;
    report.removed.push_back(given);
    sink(ItemRemoved{"files", given, m.bytes});
  }
  return report;
}

}  // namespace sorvel::files
