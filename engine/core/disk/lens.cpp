#include "core/disk/lens.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <tuple>
#include <utility>

#include "core/disk/files.h"
#include "core/cleanup/progress.h"
#include "core/base/text.h"
#include "core/base/walk.h"
#include "core/base/walk_pool.h"

namespace sorvel::lens {
namespace {

namespace fs = std::filesystem;

std::string join_text(const std::string& folder, std::string_view name) {
  std::string out = folder;
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

// The children of a folder in report order: biggest first, equal sizes by
// name, then in the order given. Of `n` children, the indices of the `keep`
// shown.
template <class Item>
std::vector<std::uint32_t> rank(std::size_t n, std::uint64_t keep, Item item) {
  std::vector<std::uint32_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint32_t>(i);
  const auto before = [&](std::uint32_t a, std::uint32_t b) {
    const auto [abytes, aname, afiles] = item(a);
    const auto [bbytes, bname, bfiles] = item(b);
    if (abytes != bbytes) return abytes > bbytes;
    const int c = aname.compare(bname);
    if (c != 0) return c < 0;
    return a < b;
  };
  const std::size_t shown = static_cast<std::size_t>(std::min<std::uint64_t>(keep, n));
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(shown), order.end(), before);
  order.resize(shown);
  return order;
}

// The folded node of a folder's children beyond those shown: what the
// folder holds less what is shown.
LensNode folded(std::uint64_t count, std::uint64_t bytes, std::uint64_t files) {
  LensNode others;
  others.name = kOthers;
  others.bytes = bytes;
  others.files = files;
  others.other_count = count;
  return others;
}

// Paths of a map whose nodes have only their names: each child's is its
// folder's joined with its name, the folded node's its folder's.
void fill_paths(LensNode& folder) {
  for (LensNode& c : folder.children) {
    c.path = c.other_count ? folder.path : join_text(folder.path, c.name);
    fill_paths(c);
  }
}

// One folder step of the map: totals for every folder, named nodes with
// children only down to the depth limit. Paths are given once the map is
// done, to the nodes it keeps.
class Mapper {
 public:
  // A file that may still be among its folder's shown children.
  struct File {
    std::string name;
    std::uint64_t bytes;
    std::uint32_t index;  // among the folder's files, in listing order
  };
  struct Node {
    LensNode node;
    // Above the depth limit: the folder's best files, at most as many as it
    // shows (the others cannot be shown), kept as a heap, worst first.
    std::vector<File> files;
  };

  Mapper(const fs::path& root, std::uint64_t depth, std::uint64_t top, Progress& progress)
      : root_(root), depth_(depth), top_(std::max<std::uint64_t>(top, 1)), progress_(progress) {}

  Node enter(const walk::Dir& dir) {
    Node step;
    LensNode& n = step.node;
    n.is_dir = true;
    if (dir.depth() <= depth_) {
      if (dir.is_root()) {
        n.path = text::of_path(root_);
        const auto name = walk::file_name(root_);
        n.name = name ? text::lossy(*name) : n.path;
      } else {
        n.name = text::lossy(dir.name());
      }
    }
    return step;
  }

  bool entry(Node& step, const walk::Dir& dir, const walk::Entry& e) {
    if (e.stat.type == walk::Type::dir) return true;
    const std::uint64_t size = e.stat.allocated();
    const auto index = static_cast<std::uint32_t>(step.node.files);
    step.node.bytes += size;
    step.node.files += 1;
    if (dir.depth() < depth_) offer(step.files, kept_count(top_, dir.depth()), e.name, size, index);
    return false;
  }

  void listed(Node& step, const walk::Dir& dir) {
    progress_.done.fetch_add(step.node.files, std::memory_order_relaxed);
    if (dir.depth() == 1) progress_.set_detail(text::lossy(dir.name()));
  }

  void unreadable(Node& step, const walk::Dir& dir, int) {
    step.node.unreadable = true;
    std::string path = dir.is_root() ? step.node.path : dir.path_text();
    std::lock_guard lock(mutex_);
    ++unreadable_count_;
    if (unreadable_.size() < kUnreadableListed) unreadable_.push_back(std::move(path));
  }

  void leave(Node& step, const walk::Dir& dir, std::vector<Node>& subfolders) {
    LensNode& n = step.node;
    const std::uint64_t own_files = n.files;
    for (const Node& s : subfolders) {
      n.bytes += s.node.bytes;
      n.files += s.node.files;
    }
    if (dir.depth() >= depth_) return;  // a leaf of the map: totals only
    // Subfolders first, then the files in listing order, as the order's last tie-break.
    std::vector<File>& files = step.files;
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.index < b.index; });
    const std::size_t folders = subfolders.size();
    const std::vector<std::uint32_t> kept =
        rank(folders + files.size(), kept_count(top_, dir.depth()), [&](std::uint32_t i) {
          if (i < folders) {
            const LensNode& f = subfolders[i].node;
            return std::tuple<std::uint64_t, const std::string&, std::uint64_t>(f.bytes, f.name, f.files);
          }
          const File& f = files[i - folders];
          return std::tuple<std::uint64_t, const std::string&, std::uint64_t>(f.bytes, f.name, 1);
        });
    std::uint64_t shown_bytes = 0;
    std::uint64_t shown_files = 0;
    n.children.reserve(kept.size() + 1);
    for (std::uint32_t i : kept) {
      if (i < folders) {
        n.children.push_back(std::move(subfolders[i].node));
      } else {
        File& f = files[i - folders];
        LensNode file;
        file.name = std::move(f.name);
        file.bytes = f.bytes;
        file.files = 1;
        n.children.push_back(std::move(file));
      }
      shown_bytes += n.children.back().bytes;
      shown_files += n.children.back().files;
    }
    const std::uint64_t count = folders + own_files;
    if (count > kept.size()) n.children.push_back(folded(count - kept.size(), n.bytes - shown_bytes, n.files - shown_files));
    files = {};
  }

  std::vector<std::string> take_unreadable() { return std::move(unreadable_); }
  std::uint64_t unreadable_count() const { return unreadable_count_; }

 private:
  // Whether a file comes before another among a folder's children.
  static bool before(const File& a, const File& b) {
    if (a.bytes != b.bytes) return a.bytes > b.bytes;
    const int c = a.name.compare(b.name);
    if (c != 0) return c < 0;
    return a.index < b.index;
  }

  // Keeps a file among the `keep` best of its folder so far.
  static void offer(std::vector<File>& best, std::uint64_t keep, std::string_view name, std::uint64_t bytes,
                    std::uint32_t index) {
    if (best.size() < keep) {
      if (best.empty()) best.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(keep, 64)));
      best.push_back(File{text::lossy(name), bytes, index});
      std::push_heap(best.begin(), best.end(), before);
      return;
    }
    if (bytes < best.front().bytes) return;  // smaller than the worst kept: its name cannot help
    File f{text::lossy(name), bytes, index};
    if (!before(f, best.front())) return;
    std::pop_heap(best.begin(), best.end(), before);
    best.back() = std::move(f);
    std::push_heap(best.begin(), best.end(), before);
  }

  fs::path root_;
  std::uint64_t depth_;
  std::uint64_t top_;
  Progress& progress_;
  std::mutex mutex_;
  std::vector<std::string> unreadable_;
  std::uint64_t unreadable_count_ = 0;
};

}  // namespace

std::uint64_t kept_count(std::uint64_t top, std::uint32_t level) {
  return level == 0 ? top : std::max<std::uint64_t>(top / 4, 8);
}

void order_and_fold(std::vector<LensNode>& children, std::uint64_t keep, const std::string& folder_path) {
  const std::vector<std::uint32_t> kept = rank(children.size(), keep, [&](std::uint32_t i) {
    const LensNode& c = children[i];
    return std::tuple<std::uint64_t, const std::string&, std::uint64_t>(c.bytes, c.name, c.files);
  });
  std::uint64_t bytes = 0;
  std::uint64_t files = 0;
  for (const LensNode& c : children) {
    bytes += c.bytes;
    files += c.files;
  }
  std::vector<LensNode> out;
  out.reserve(kept.size() + 1);
  for (std::uint32_t i : kept) {
    bytes -= children[i].bytes;
    files -= children[i].files;
    out.push_back(std::move(children[i]));
  }
  if (children.size() > kept.size()) {
    out.push_back(folded(children.size() - kept.size(), bytes, files));
    out.back().path = folder_path;
  }
  children = std::move(out);
}

LensReport lens_cancellable(const Env& env, const LensOptions& options, const std::atomic<bool>& cancel,
                            const ProgressSink& sink) {
  const auto start = std::chrono::steady_clock::now();
  const fs::path root = options.path.value_or(env.home());
  Progress progress;
  Mapper mapper(root, options.depth, options.top, progress);
  LensReport report;
  report.root = run_with_progress("lens", progress, sink, [&] {
    progress.set_detail(root);
    walk::Options o;
    o.same_device = true;
    o.cancel = &cancel;
    LensNode map = walk::tree(root, o, mapper).node;
    fill_paths(map);
    return map;
  });
  report.total_files = report.root.files;
  report.unreadable_count = mapper.unreadable_count();
  report.unreadable = mapper.take_unreadable();
  report.duration_ms = progress::elapsed_ms(start);
  report.cancelled = cancel.load();
  return report;
}

LensReport lens(const Env& env, const LensOptions& options, const ProgressSink& sink) {
  std::atomic<bool> cancel{false};
  return lens_cancellable(env, options, cancel, sink);
}

}  // namespace sorvel::lens
