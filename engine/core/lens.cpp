/*
 * Maps where the disk space under a folder goes as a tree of LensNode. walk::tree drives one
 * Mapper through enter, entry, listed, unreadable and leave for each folder, staying on the root's
 * device and watching the cancel flag. Every folder's bytes and file count add up the whole
 * subtree, but names, paths and children are kept only down to the depth limit. Below it, nodes
 * carry totals only. At each kept level, order_and_fold sorts the children by size and folds those
 * past kept_count into one "others" node.
 */
#include "core/lens.h"

#include <algorithm>
#include <chrono>
#include <mutex>

#include "core/progress.h"
#include "core/text.h"
#include "core/walk.h"
#include "core/walk_pool.h"

namespace sorvel::lens {
namespace {

namespace fs = std::filesystem;

// Adds a slash only when the folder is non-empty and lacks one: "/a" and "b" give "/a/b", "/" and
// "b" give "/b".
std::string join_text(const std::string& folder, std::string_view name) {
  std::string out = folder;
  if (!out.empty() && out.back() != '/') out += '/';
  out += text::lossy(name);
  return out;
}

// One folder step of the map: totals for every folder, nodes with names,
// paths and children only down to the depth limit.
class Mapper {
 public:
  using Node = LensNode;

  // top is raised to at least 1, so a zero top still keeps one child before folding.
  Mapper(const fs::path& root, std::uint64_t depth, std::uint64_t top, Progress& progress)
      : root_(root), depth_(depth), top_(std::max<std::uint64_t>(top, 1)), progress_(progress) {}

  Node enter(const walk::Dir& dir) {
    Node n;
    n.is_dir = true;
    // Folders at exactly the depth limit still get a name and path, but leave gives them no
    // children.
    if (dir.depth() <= depth_) {
      if (dir.is_root()) {
        n.path = text::of_path(root_);
        const auto name = walk::file_name(root_);
        // A root with no last component, such as "/", is named by its full path text.
        n.name = name ? text::lossy(*name) : n.path;
      } else {
        n.name = text::lossy(dir.name());
        n.path = dir.path_text();
      }
    }
    return n;
  }

  bool entry(Node& n, const walk::Dir& dir, const walk::Entry& e) {
    if (e.stat.type == walk::Type::dir) return true;
    // Counts allocated blocks rather than file length; subfolders are skipped here, and their
    // totals arrive through leave.
    const std::uint64_t size = e.stat.allocated();
    n.bytes += size;
    n.files += 1;
    // File nodes are built only for folders strictly above the limit, the only ones that keep
    // children.
    if (dir.depth() < depth_) {
      // The path is filled in only for the children that are kept.
      Node f;
      f.name = text::lossy(e.name);
      f.bytes = size;
      f.files = 1;
      n.children.push_back(std::move(f));
    }
    return false;
  }

  void listed(Node& n, const walk::Dir& dir) {
    // n.files holds only this folder's own files at this point, because subfolder totals are added
    // later in leave, so no file is counted twice.
    progress_.done.fetch_add(n.files, std::memory_order_relaxed);
    if (dir.depth() == 1) progress_.set_detail(text::lossy(dir.name()));
  }

  void unreadable(Node& n, const walk::Dir& dir, int) {
    n.unreadable = true;
    // Below the depth limit the node has no path, so the folder's own path text is used.
    std::string path = n.path.empty() ? dir.path_text() : n.path;
    std::lock_guard lock(mutex_);
    ++unreadable_count_;
    // The count grows for every unreadable folder, but only the first kUnreadableListed paths are
    // kept.
    if (unreadable_.size() < kUnreadableListed) unreadable_.push_back(std::move(path));
  }

  void leave(Node& n, const walk::Dir& dir, std::vector<Node>& subfolders) {
    // Totals are added before the depth check, so even a leaf of the map covers everything below
    // it.
    for (const Node& s : subfolders) {
      n.bytes += s.bytes;
      n.files += s.files;
    }
    if (dir.depth() >= depth_) return;  // a leaf of the map: totals only
    std::vector<Node> files = std::move(n.children);
    n.children = std::move(subfolders);
    n.children.reserve(n.children.size() + files.size());
    for (Node& f : files) n.children.push_back(std::move(f));
    order_and_fold(n.children, kept_count(top_, dir.depth()), n.path);
    for (Node& c : n.children) {
      // Paths are set after folding, so only kept files get one; the others node already holds the
      // folder's path.
      if (!c.is_dir && !c.other_count) c.path = join_text(n.path, c.name);
    }
  }

  // Moves the list out, so it is read once, after the walk.
  std::vector<std::string> take_unreadable() { return std::move(unreadable_); }
  std::uint64_t unreadable_count() const { return unreadable_count_; }

 private:
  fs::path root_;
  std::uint64_t depth_;
  std::uint64_t top_;
  Progress& progress_;
  std::mutex mutex_;
  std::vector<std::string> unreadable_;
  std::uint64_t unreadable_count_ = 0;
};

}  // namespace

// The top level keeps top children, and deeper levels keep a quarter of that but at least 8: top
// 100 gives 25, top 20 gives 8.
std::uint64_t kept_count(std::uint64_t top, std::uint32_t level) {
  return level == 0 ? top : std::max<std::uint64_t>(top / 4, 8);
}

// Sorts by bytes descending, with ties broken by name. With 10 children and keep 8, the last two
// are summed into one others node with other_count 2, which is appended after the 8.
void order_and_fold(std::vector<LensNode>& children, std::uint64_t keep, const std::string& folder_path) {
  std::stable_sort(children.begin(), children.end(), [](const LensNode& a, const LensNode& b) {
    if (a.bytes != b.bytes) return a.bytes > b.bytes;
    return a.name < b.name;
  });
  if (children.size() <= keep) return;
  LensNode others;
  others.name = kOthers;
  others.path = folder_path;
  others.other_count = children.size() - keep;
  for (auto it = children.begin() + static_cast<std::ptrdiff_t>(keep); it != children.end(); ++it) {
    others.bytes += it->bytes;
    others.files += it->files;
  }
  children.resize(keep);
  children.push_back(std::move(others));
}

LensReport lens_cancellable(const Env& env, const LensOptions& options, const std::atomic<bool>& cancel,
                            const ProgressSink& sink) {
  const auto start = std::chrono::steady_clock::now();
  // Without a path option the map starts at the home folder.
  const fs::path root = options.path.value_or(env.home());
  Progress progress;
  Mapper mapper(root, options.depth, options.top, progress);
  LensReport report;
  report.root = run_with_progress("lens", progress, sink, [&] {
    progress.set_detail(root);
    walk::Options o;
    o.same_device = true;
    o.cancel = &cancel;
    return walk::tree(root, o, mapper);
  });
  // The root node's file count already sums the whole tree.
  report.total_files = report.root.files;
  report.unreadable_count = mapper.unreadable_count();
  report.unreadable = mapper.take_unreadable();
  report.duration_ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  // Read after the walk, so a cancelled run returns the partial tree with this flag set.
  report.cancelled = cancel.load();
  return report;
}

LensReport lens(const Env& env, const LensOptions& options, const ProgressSink& sink) {
  // This flag is never set, so the walk runs to the end.
  std::atomic<bool> cancel{false};
  return lens_cancellable(env, options, cancel, sink);
}

}  // namespace sorvel::lens
