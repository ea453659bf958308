#pragma once
// The space map: a size tree of one folder whose upper levels carry their
// biggest children, the rest of each level folded into one "Otros" node.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/base/env.h"
#include "core/base/events.h"

namespace sorvel::lens {

struct LensNode {
  std::string name;
  std::string path;
  std::uint64_t bytes = 0;  // allocated bytes of every non-folder entry below
  std::uint64_t files = 0;  // non-folder entries below
  bool is_dir = false;
  std::vector<LensNode> children;
  std::optional<std::uint64_t> other_count;  // only on the folded node
  bool unreadable = false;
};

struct LensReport {
  LensNode root;
  std::uint64_t total_files = 0;
  std::vector<std::string> unreadable;  // the first 200 recorded
  std::uint64_t unreadable_count = 0;
  std::uint64_t duration_ms = 0;
  bool cancelled = false;
};

struct LensOptions {
  std::optional<std::filesystem::path> path;  // the home when absent
  std::uint64_t depth = 3;
  std::uint64_t top = 40;
};

// The name of the folded node.
inline constexpr const char* kOthers = "Otros";
// How many unreadable folders the report lists.
inline constexpr std::size_t kUnreadableListed = 200;

LensReport lens(const Env& env, const LensOptions& options, const ProgressSink& sink);
LensReport lens_cancellable(const Env& env, const LensOptions& options, const std::atomic<bool>& cancel,
                            const ProgressSink& sink);

// Children kept at `level` for a top count (already raised to at least 1).
std::uint64_t kept_count(std::uint64_t top, std::uint32_t level);

// Orders children biggest first, equal sizes by name (byte order), and folds
// those beyond `keep` into one "Otros" node carrying `folder_path`.
void order_and_fold(std::vector<LensNode>& children, std::uint64_t keep, const std::string& folder_path);

}  // namespace sorvel::lens
