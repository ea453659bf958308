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
// name, then in the order given. `kept` holds the indices shown; the rest
// is summed for the folded node.
struct Ranking {
  std::vector<std::uint32_t> kept;
  std::uint64_t other_count = 0;
  std::uint64_t other_bytes = 0;
  std::uint64_t other_files = 0;
};

// `item(i)` gives child i's bytes, name and file count.
template <class Item>
Ranking rank(std::size_t n, std::uint64_t keep, Item item) {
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
  Ranking r;
  const std::size_t shown = static_cast<std::size_t>(std::min<std::uint64_t>(keep, n));
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(shown), order.end(), before);
  for (std::size_t i = shown; i < n; ++i) {
    const auto [bytes, name, files] = item(order[i]);
    r.other_bytes += bytes;
    r.other_files += files;
  }
  r.other_count = n - shown;
  order.resize(shown);
  r.kept = std::move(order);
  return r;
}

LensNode folded(const Ranking& r, const std::string& folder_path) {
  LensNode others;
  others.name = kOthers;
  others.path = folder_path;
  others.bytes = r.other_bytes;
  others.files = r.other_files;
  others.other_count = r.other_count;
  return others;
}

// One folder step of the map: totals for every folder, nodes with names,
// paths and children only down to the depth limit.
class Mapper {
 public:
  struct Node {
    LensNode node;
    // Non-folder entries of a folder above the depth limit: name and size.
    std::vector<std::pair<std::string, std::uint64_t>> files;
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
        n.path = dir.path_text();
      }
    }
    return step;
  }

  bool entry(Node& step, const walk::Dir& dir, const walk::Entry& e) {
    if (e.stat.type == walk::Type::dir) return true;
    const std::uint64_t size = e.stat.allocated();
    step.node.bytes += size;
    step.node.files += 1;
    if (dir.depth() < depth_) step.files.emplace_back(text::lossy(e.name), size);
    return false;
  }

  void listed(Node& step, const walk::Dir& dir) {
    progress_.done.fetch_add(step.node.files, std::memory_order_relaxed);
    if (dir.depth() == 1) progress_.set_detail(text::lossy(dir.name()));
  }

  void unreadable(Node& step, const walk::Dir& dir, int) {
    step.node.unreadable = true;
    std::string path = step.node.path.empty() ? dir.path_text() : step.node.path;
    std::lock_guard lock(mutex_);
    ++unreadable_count_;
    if (unreadable_.size() < kUnreadableListed) unreadable_.push_back(std::move(path));
  }

  void leave(Node& step, const walk::Dir& dir, std::vector<Node>& subfolders) {
    LensNode& n = step.node;
    for (const Node& s : subfolders) {
      n.bytes += s.node.bytes;
      n.files += s.node.files;
    }
    if (dir.depth() >= depth_) return;  // a leaf of the map: totals only
    // Subfolders first, then the other entries, as the order's last tie-break.
    const std::size_t folders = subfolders.size();
    const Ranking r = rank(folders + step.files.size(), kept_count(top_, dir.depth()), [&](std::uint32_t i) {
      if (i < folders) {
        const LensNode& f = subfolders[i].node;
        return std::tuple<std::uint64_t, const std::string&, std::uint64_t>(f.bytes, f.name, f.files);
      }
      const auto& [name, bytes] = step.files[i - folders];
      return std::tuple<std::uint64_t, const std::string&, std::uint64_t>(bytes, name, 1);
    });
    n.children.reserve(r.kept.size() + (r.other_count ? 1 : 0));
    for (std::uint32_t i : r.kept) {
      if (i < folders) {
        n.children.push_back(std::move(subfolders[i].node));
        continue;
      }
      auto& [name, bytes] = step.files[i - folders];
      LensNode f;
      f.path = join_text(n.path, name);
      f.name = std::move(name);
      f.bytes = bytes;
      f.files = 1;
      n.children.push_back(std::move(f));
    }
    if (r.other_count) n.children.push_back(folded(r, n.path));
    step.files = {};
  }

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

std::uint64_t kept_count(std::uint64_t top, std::uint32_t level) {
  return level == 0 ? top : std::max<std::uint64_t>(top / 4, 8);
}

void order_and_fold(std::vector<LensNode>& children, std::uint64_t keep, const std::string& folder_path) {
  const Ranking r = rank(children.size(), keep, [&](std::uint32_t i) {
    const LensNode& c = children[i];
    return std::tuple<std::uint64_t, const std::string&, std::uint64_t>(c.bytes, c.name, c.files);
  });
  std::vector<LensNode> out;
  out.reserve(r.kept.size() + 1);
  for (std::uint32_t i : r.kept) out.push_back(std::move(children[i]));
  if (r.other_count) out.push_back(folded(r, folder_path));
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
    return walk::tree(root, o, mapper).node;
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
