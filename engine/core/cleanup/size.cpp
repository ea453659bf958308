#include "core/cleanup/size.h"

#include "core/base/walk.h"

namespace sorvel::size {
namespace {

Time to_time(const walk::Time& t) {
  return Time(std::chrono::duration_cast<Time::duration>(std::chrono::seconds(t.sec) + std::chrono::nanoseconds(t.nsec)));
}

// Sums the allocated blocks of every entry below a folder, and counts the
// entries that are not folders. Links are counted, never entered.
struct Summer {
  struct Node {
    std::uint64_t bytes = 0;
    std::uint64_t files = 0;
  };
  Node enter(const walk::Dir&) { return {}; }
  bool entry(Node& n, const walk::Dir&, const walk::Entry& e) {
    n.bytes += e.stat.allocated();
    if (e.stat.type == walk::Type::dir) return true;
    ++n.files;
    return false;
  }
  void leave(Node& n, const walk::Dir&, std::vector<Node>& children) {
    for (const Node& c : children) {
      n.bytes += c.bytes;
      n.files += c.files;
    }
  }
};

}  // namespace

std::optional<Time> to_time(const std::optional<walk::Time>& t) {
  if (!t) return std::nullopt;
  return to_time(*t);
}

std::optional<std::uint64_t> unix_seconds(const std::optional<Time>& time) {
  if (!time) return std::nullopt;
  const auto secs = std::chrono::floor<std::chrono::seconds>(time->time_since_epoch()).count();
  if (secs < 0) return std::nullopt;
  return static_cast<std::uint64_t>(secs);
}

Measured measure(const std::filesystem::path& path) {
  const std::atomic<bool> never{false};
  return measure(path, never);
}

Measured measure(const std::filesystem::path& path, const std::atomic<bool>& cancel) {
  Measured m;
  const auto st = walk::stat_path(path, false);
  if (!st) return m;
  m.modified = to_time(st->mtime);
  m.bytes = st->allocated();
  if (st->type != walk::Type::dir) {
    m.files = 1;
    return m;
  }
  m.is_dir = true;
  walk::Options options;
  options.parallel = false;
  options.follow_root = false;
  options.cancel = &cancel;
  Summer summer;
  const Summer::Node below = walk::tree(path, options, summer);
  m.bytes += below.bytes;
  m.files = below.files;
  return m;
}

}  // namespace sorvel::size
