#pragma once
// Duplicates: groups of files with identical contents, the copy proposed to
// keep, and the bytes the other copies waste.
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/base/env.h"
#include "core/base/events.h"
#include "core/disk/files.h"

namespace sorvel::dupes {

struct DupFile {
  std::string path;
  std::string name;
  std::optional<std::uint64_t> modified;
  bool in_downloads = false;
  bool keep = false;
};

struct DupGroup {
  std::uint64_t bytes = 0;
  std::string hash;  // 64 lower-case hexadecimal digits
  std::vector<DupFile> files;
  std::uint64_t wasted = 0;
};

struct DuplicatesReport {
  std::vector<DupGroup> groups;
  std::uint64_t group_count = 0;
  std::uint64_t wasted_bytes = 0;
  std::uint64_t scanned_files = 0;
  std::uint64_t hashed_files = 0;
  std::uint64_t duration_ms = 0;
  bool cancelled = false;
};

struct DuplicatesOptions {
  std::vector<std::filesystem::path> roots;  // the home when empty
  std::uint64_t min_bytes = 1'048'576;
  std::uint64_t max_groups = 500;
};

DuplicatesReport duplicates(const Env& env, const DuplicatesOptions& options, const ProgressSink& sink);
DuplicatesReport duplicates_cancellable(const Env& env, const DuplicatesOptions& options,
                                        const std::atomic<bool>& cancel, const ProgressSink& sink);

// The keep rule: oldest first (unknown times before all), equal times by
// path; the first copy outside `downloads` (else the first) is kept and
// moved to the front.
DupGroup group(const std::string& digest, std::vector<files::Candidate> candidates,
               const std::filesystem::path& downloads);

using Digest = std::array<std::uint8_t, 32>;

// Opens a candidate for hashing: without following a link, without waiting
// on a FIFO or device, without changing its access time; only the regular
// file the walk saw (same device and inode) is accepted. -1 otherwise.
int open_candidate(const files::Candidate& c);

// The partial digest: the length as 8 little-endian bytes, the first 64 KiB
// and, above 128 KiB, the last 64 KiB. None when the file cannot be read.
std::optional<Digest> partial_digest(const files::Candidate& c);
// The BLAKE3 digest of the whole contents, as `b3sum` prints it.
std::optional<std::string> full_digest(const files::Candidate& c);

}  // namespace sorvel::dupes
