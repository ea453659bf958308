#include "core/disk/dupes.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <cstring>
#include <set>
#include <unordered_map>

#include <blake3.h>
#include <oneapi/tbb/parallel_for.h>

#include "core/cleanup/guard.h"
#include "core/cleanup/progress.h"
#include "core/base/text.h"
#include "core/base/walk.h"
#include "core/base/walk_pool.h"

namespace sorvel::dupes {
namespace {

namespace fs = std::filesystem;
using files::Candidate;

constexpr std::size_t kBlock = 65'536;

// Reads up to `want` bytes at `offset`, retrying interrupted reads; false on error.
bool read_at(int fd, std::uint8_t* buf, std::size_t want, std::uint64_t offset, std::size_t& got) {
  got = 0;
  while (got < want) {
    const ssize_t n = ::pread(fd, buf + got, want - got, static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

std::string hex(const std::uint8_t* bytes, std::size_t n) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out(n * 2, '0');
  for (std::size_t i = 0; i < n; ++i) {
    out[2 * i] = digits[bytes[i] >> 4];
    out[2 * i + 1] = digits[bytes[i] & 15];
  }
  return out;
}

struct DigestHash {
  std::size_t operator()(const Digest& d) const {
    std::size_t h;
    std::memcpy(&h, d.data(), sizeof h);
    return h;
  }
};

// Splits `files` by a key computed for each file (in parallel); keeps the
// sub-groups of at least two files with their key, in order of first
// appearance. Files whose key cannot be computed are dropped.
template <class Key, class Hash, class F>
std::vector<std::pair<Key, std::vector<Candidate>>> split_by(std::vector<Candidate>& files, Progress& progress,
                                                             const std::atomic<bool>& cancel, F key_of) {
  std::vector<std::optional<Key>> keys(files.size());
  tbb::parallel_for(std::size_t(0), files.size(), [&](std::size_t i) {
    progress.done.fetch_add(1, std::memory_order_relaxed);
    if (cancel.load(std::memory_order_relaxed)) return;
    keys[i] = key_of(files[i]);
  });
  std::unordered_map<Key, std::size_t, Hash> index;
  std::vector<std::pair<Key, std::vector<Candidate>>> parts;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!keys[i]) continue;
    auto [it, fresh] = index.try_emplace(*keys[i], parts.size());
    if (fresh) parts.emplace_back(*keys[i], std::vector<Candidate>{});
    parts[it->second].second.push_back(std::move(files[i]));
  }
  std::erase_if(parts, [](const auto& p) { return p.second.size() < 2; });
  return parts;
}

}  // namespace

int open_candidate(const Candidate& c) {
  constexpr int base = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  walk::Fd fd = walk::open_path(c.path, base | O_NOATIME);
  if (!fd && errno == EPERM) fd = walk::open_path(c.path, base);  // not the owner: O_NOATIME is refused
  if (!fd) return -1;
  const auto st = walk::stat_fd(fd.get());
  if (!st || st->type != walk::Type::file) return -1;
  if (c.file_id && (st->dev != c.file_id->first || st->ino != c.file_id->second)) return -1;
  return fd.release();
}

std::optional<Digest> partial_digest(const Candidate& c) {
  walk::Fd fd(open_candidate(c));
  if (!fd) return std::nullopt;
  blake3_hasher h;
  blake3_hasher_init(&h);
  std::uint8_t len[8];
  for (int i = 0; i < 8; ++i) len[i] = static_cast<std::uint8_t>(c.bytes >> (8 * i));
  blake3_hasher_update(&h, len, sizeof len);
  auto buf = std::make_unique<std::uint8_t[]>(kBlock);
  std::size_t got = 0;
  if (!read_at(fd.get(), buf.get(), kBlock, 0, got)) return std::nullopt;
  blake3_hasher_update(&h, buf.get(), got);
  if (c.bytes > 2 * kBlock) {
    if (!read_at(fd.get(), buf.get(), kBlock, c.bytes - kBlock, got)) return std::nullopt;
    blake3_hasher_update(&h, buf.get(), got);
  }
  Digest d;
  blake3_hasher_finalize(&h, d.data(), d.size());
  return d;
}

std::optional<std::string> full_digest(const Candidate& c) {
  walk::Fd fd(open_candidate(c));
  if (!fd) return std::nullopt;
  ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  blake3_hasher h;
  blake3_hasher_init(&h);
  auto buf = std::make_unique<std::uint8_t[]>(kBlock);
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf.get(), kBlock);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    blake3_hasher_update(&h, buf.get(), static_cast<std::size_t>(n));
  }
  std::uint8_t out[BLAKE3_OUT_LEN];
  blake3_hasher_finalize(&h, out, sizeof out);
  return hex(out, sizeof out);
}

DupGroup group(const std::string& digest, std::vector<Candidate> candidates, const fs::path& downloads) {
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    if (a.modified != b.modified) return a.modified < b.modified;  // none sorts first
    return files::path_less(a.path, b.path);
  });
  const std::string downloads_key = guard::key(downloads);
  std::vector<bool> in_downloads(candidates.size());
  std::size_t keep = candidates.size();
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    in_downloads[i] = guard::key_starts_with(guard::key(candidates[i].path), downloads_key);
    if (!in_downloads[i] && keep == candidates.size()) keep = i;
  }
  if (keep == candidates.size()) keep = 0;
  DupGroup g;
  g.hash = digest;
  g.bytes = candidates[keep].bytes;
  g.wasted = g.bytes * (candidates.size() - 1);
  const auto file_of = [&](std::size_t i) {
    const Candidate& c = candidates[i];
    return DupFile{text::of_path(c.path), text::lossy(walk::file_name(c.path).value_or("")),
                   walk::unix_seconds(c.modified), static_cast<bool>(in_downloads[i]), i == keep};
  };
  g.files.push_back(file_of(keep));
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (i != keep) g.files.push_back(file_of(i));
  }
  return g;
}

DuplicatesReport duplicates_cancellable(const Env& env, const DuplicatesOptions& options,
                                        const std::atomic<bool>& cancel, const ProgressSink& sink) {
  const auto start = std::chrono::steady_clock::now();
  const std::vector<fs::path> roots = options.roots.empty() ? std::vector<fs::path>{env.home()} : options.roots;
  const fs::path downloads = env.home() / "Downloads";
  const std::uint64_t min_bytes = std::max<std::uint64_t>(options.min_bytes, 1);
  Progress progress;
  DuplicatesReport report;

  const auto find_groups = [&] {
    progress.set_detail("walk");
    std::vector<std::vector<Candidate>> per_root(roots.size());
    tbb::parallel_for(std::size_t(0), roots.size(), [&](std::size_t i) {
      per_root[i] = files::walk_files(env, roots[i], min_bytes, false, cancel, progress.done);
    });
    report.scanned_files = progress.done.load();

    // One candidate per file (hard links and overlapping roots), in walk order;
    // then buckets of equal length.
    std::set<std::pair<std::uint64_t, std::uint64_t>> ids;
    std::unordered_map<std::uint64_t, std::size_t> bucket_of;
    std::vector<std::vector<Candidate>> buckets;
    for (auto& list : per_root) {
      for (Candidate& c : list) {
        if (c.file_id && !ids.insert(*c.file_id).second) continue;
        auto [it, fresh] = bucket_of.try_emplace(c.bytes, buckets.size());
        if (fresh) buckets.emplace_back();
        buckets[it->second].push_back(std::move(c));
      }
    }
    std::erase_if(buckets, [](const auto& b) { return b.size() < 2; });

    std::uint64_t left = 0;
    for (const auto& b : buckets) left += b.size();
    progress.done = 0;
    progress.total = left;
    progress.set_detail("partial");
    std::vector<std::vector<std::pair<Digest, std::vector<Candidate>>>> partial(buckets.size());
    tbb::parallel_for(std::size_t(0), buckets.size(), [&](std::size_t i) {
      partial[i] = split_by<Digest, DigestHash>(buckets[i], progress, cancel, partial_digest);
    });
    std::vector<std::vector<Candidate>> same_start;
    for (auto& p : partial) {
      for (auto& g : p) same_start.push_back(std::move(g.second));
    }

    std::uint64_t hashed = 0;
    for (const auto& g : same_start) hashed += g.size();
    report.hashed_files = hashed;
    progress.done = 0;
    progress.total = hashed;
    progress.set_detail("full");
    std::vector<std::vector<std::pair<std::string, std::vector<Candidate>>>> full(same_start.size());
    tbb::parallel_for(std::size_t(0), same_start.size(), [&](std::size_t i) {
      full[i] = split_by<std::string, std::hash<std::string>>(same_start[i], progress, cancel, full_digest);
    });
    std::vector<std::pair<std::string, std::vector<Candidate>>> groups;
    for (auto& f : full) {
      for (auto& g : f) groups.push_back(std::move(g));
    }
    return groups;
  };
  // Hashing runs on the pool, more threads than processors, since most of
  // them wait for the disk.
  auto found = run_with_progress("duplicates", progress, sink, [&] { return walk_pool().execute(find_groups); });

  for (auto& [digest, members] : found) report.groups.push_back(group(digest, std::move(members), downloads));
  std::stable_sort(report.groups.begin(), report.groups.end(), [](const DupGroup& a, const DupGroup& b) {
    if (a.wasted != b.wasted) return a.wasted > b.wasted;
    return a.hash < b.hash;
  });
  report.group_count = report.groups.size();
  for (const DupGroup& g : report.groups) report.wasted_bytes += g.wasted;
  if (report.groups.size() > options.max_groups) report.groups.resize(static_cast<std::size_t>(options.max_groups));
  report.duration_ms = progress::elapsed_ms(start);
  report.cancelled = cancel.load();
  return report;
}

DuplicatesReport duplicates(const Env& env, const DuplicatesOptions& options, const ProgressSink& sink) {
  std::atomic<bool> cancel{false};
  return duplicates_cancellable(env, options, cancel, sink);
}

}  // namespace sorvel::dupes
