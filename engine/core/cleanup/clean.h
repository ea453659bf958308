#pragma once
// Clean: removes what the chosen cleanup rules collect.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/base/env.h"
#include "core/base/events.h"
#include "core/cleanup/rules.h"

namespace sorvel::clean {

struct CleanOptions {
  // Ids of the rules to clean; empty cleans nothing.
  std::vector<std::string> rules;
  // Item paths, as a scan reported them, to leave alone.
  std::vector<std::string> exclude;
  // Measure and count only.
  bool dry_run = false;
};

struct RuleOutcome {
  std::string rule_id;
  std::uint64_t freed_bytes = 0;
  std::uint64_t removed = 0;
  // "app_running:" and the running application names joined by ",".
  std::optional<std::string> skipped;
};

// One item whose removal failed (also the failure element of the Trash and
// uninstall reports).
struct Failure {
  std::string path;   // as text, invalid bytes as U+FFFD
  std::string error;  // the file system's or the mover's description
};

struct CleanReport {
  bool dry_run = false;
  std::uint64_t freed_bytes = 0;
  std::uint64_t removed = 0;
  std::vector<RuleOutcome> rules;
  std::vector<Failure> failures;
  std::uint64_t duration_ms = 0;
  bool cancelled = false;
};

// Each item is disposed of where collection found it: its folder is opened
// again from the rule's literal base without following links and must still
// be the folder collected (see origin.h); otherwise the item fails and
// nothing of it is touched.
//
// An item with a companion (a Trash entry with its record, see collect.h) is
// one item: excluded when either path is, measured and counted as both, and
// removed entry first; the companion goes only once the entry has wholly
// gone. An entry that fails keeps its companion and fails by its own path; an
// entry that went while its companion could not fails by the companion's path.
CleanReport clean(const Env& env, const std::vector<rules::Rule>& rules, const CleanOptions& options,
                  const ProgressSink& sink);
// The same, stopping once `cancel` is set: before the next item, or inside a
// folder being deleted, before its next entry. The item stopped in fails
// with the system's text for a cancelled operation, and what of it did leave
// counts in `freed_bytes`, as for a folder removed in part; an item whose
// disposal had not begun is not told of. A companion whose entry has wholly
// gone still goes. The report then says `cancelled`.
CleanReport clean_cancellable(const Env& env, const std::vector<rules::Rule>& rules, const CleanOptions& options,
                              const std::atomic<bool>& cancel, const ProgressSink& sink);

// Deletes a path without following a final link: its folder is opened as the
// system finds it (links in it followed), then a folder item goes with
// everything inside it, worked through folder handles opened without
// following links, never
// crossing into another file system (a mount point inside, a bind mount
// included, is left alone and reported). `allowed` is asked about the item's
// real location (its open folder's real path joined with its name) first.
// Returns the first error's text, or none when everything went.
std::optional<std::string> delete_path(const std::filesystem::path& path,
                                       const std::function<bool(const std::filesystem::path&)>& allowed);

}  // namespace sorvel::clean
