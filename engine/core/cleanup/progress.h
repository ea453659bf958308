#pragma once
// The shared progress state of one long job, and the Trash move that long
// jobs (and the removal of chosen files) use.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/env.h"
#include "core/base/events.h"
#include "core/cleanup/trash.h"

namespace sorvel {

// Updated by a job's threads, read by the thread that reports progress.
class Progress {
 public:
  // Units of work finished so far.
  std::atomic<std::uint64_t> done{0};
  // Units of work expected; 0 while unknown.
  std::atomic<std::uint64_t> total{0};

  // A `progress` event for `task` with the current counters and detail
  // (`total` absent while 0).
  EngineEvent event(std::string_view task) const;

  // Replaces the detail: a path (shown as text, invalid bytes as U+FFFD),
  // an owned text, or a fixed word.
  void set_detail(const std::filesystem::path& path);
  void set_detail(std::string text);
  void set_detail(const char* word);

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> detail_;
};

namespace progress {

// The folder moves go to under a test home.
inline constexpr std::string_view kTestTrash = ".sorvel-test-trash";

// Moves the path to the Trash. On the real machine that is the system's
// recycle-bin mover; under a test home it is the folder ".sorvel-test-trash"
// in the home (created as needed, never written through a link), the item
// keeping its name or taking "-1", "-2", ... when the name is taken.
trash::Result to_trash(const Env& env, const std::filesystem::path& path);

// The same move for the entry `name` of the open folder `dir` (reached
// without following links), which lies at `path`: the item is taken through
// the handle, never by its path again.
trash::Result to_trash_at(const Env& env, int dir, const std::string& name, const std::filesystem::path& path);

// Milliseconds since `start`, as the reports of long operations give them.
std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point start);

}  // namespace progress

}  // namespace sorvel
