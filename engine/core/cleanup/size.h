#pragma once
// How much disk space a file or folder occupies, without following links.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "core/base/walk.h"

namespace sorvel::size {

using Time = std::chrono::system_clock::time_point;

struct Measured {
  // Space allocated on disk: 512-byte blocks times 512, summed.
  std::uint64_t bytes = 0;
  // Entries counted that are not folders (files, links, anything else).
  std::uint64_t files = 0;
  // The path itself is a folder (a link to a folder is not).
  bool is_dir = false;
  // The path's own modification time (a folder's own, not its newest content's).
  std::optional<Time> modified;
};

// Measures the path: a folder with everything below it (links counted as
// themselves, never entered; mount points not a limit), anything else by
// itself. Never fails: what cannot be read counts nothing.
Measured measure(const std::filesystem::path& path);
// The same, giving up once `cancel` is set (looked at before each folder is
// listed): the figure is then short, fit only for a job that stops there.
Measured measure(const std::filesystem::path& path, const std::atomic<bool>& cancel);

// A time of the folder walker as a clock time.
std::optional<Time> to_time(const std::optional<walk::Time>& time);

// Whole seconds since 1970 of a time; none before 1970.
std::optional<std::uint64_t> unix_seconds(const std::optional<Time>& time);

}  // namespace sorvel::size
