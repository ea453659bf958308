#pragma once
// Rule collection: turns the cleanup rules into the paths on disk that each
// one would remove. Only reads the file system.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/env.h"
#include "core/cleanup/origin.h"
#include "core/cleanup/rules.h"

namespace sorvel::collect {

enum class BlockedKind { permission_denied, symlink };

std::string_view name(BlockedKind kind);

// Why a rule gave up a matched path (the last one it gave up).
struct Blocked {
  BlockedKind kind = BlockedKind::symlink;
  std::string path;  // the matched path as text, invalid bytes as U+FFFD
};

// A path that belongs to an item without being one: it is listed, counted,
// kept and removed with its item, and goes only once the item has wholly gone.
struct Companion {
  std::filesystem::path path;
  std::shared_ptr<const origin::Origin> origin;  // where it was found, as for an item
};

struct Collected {
  const rules::Rule* rule = nullptr;  // borrowed from the caller's rule list
  // The rule's `requires_closed` names that are running, as written in the catalogue.
  std::vector<std::string> running;
  std::optional<Blocked> blocked;
  // The collected paths, in the order they were accepted.
  std::vector<std::filesystem::path> items;
  // Where each item was found, one per item (`origins[i]` is the folder of
  // `items[i]`; items of one folder share it). Disposal goes by it.
  std::vector<std::shared_ptr<const origin::Origin>> origins;
  // The companion of each item, one per item, mostly none: a thing thrown
  // into a Trash is its entry `T/files/NAME`, whose record
  // `T/info/NAME.trashinfo` (the way to put it back) is its companion.
  std::vector<std::optional<Companion>> companions;
};

// Resolves the rules in order for the environment's platform. A rule without
// targets there gives no entry; a path taken by an earlier rule (or inside,
// or containing, one) is never taken by a later one.
//
// Where a rule takes both an entry of a Trash's `files` folder and its record
// in `info`, the two are one item: the entry, with the record as companion.
// An entry without a record, and a record whose entry is gone, are items of
// their own; a record whose entry is there but not taken by the rule (or not
// surely gone) is not taken either, so a record never goes while its entry
// stays.
std::vector<Collected> collect(const Env& env, const std::vector<rules::Rule>& rules,
                               const std::vector<std::string>& running);

// The names of the processes running on this machine (also under a test home).
std::vector<std::string> running_process_names();

// The rule's `requires_closed` names that match a running name (".exe"
// endings removed, lower-cased), neighbours with the same normal form once.
std::vector<std::string> running_matches(const rules::Rule& rule, const std::vector<std::string>& running);

// The paths that match a pattern, one folder level at a time: "*", "?" and
// "[...]" classes as fnmatch(3) reads them ("\" escapes, names starting with
// "." matched too), "." and ".." never produced. A path whose components hold
// no wildcard is produced when it exists (a link counts as itself). An
// invalid pattern (an unclosed "[") matches nothing.
std::vector<std::filesystem::path> glob(std::string_view pattern);

// Whether a file-name pattern is well formed (every "[" closed).
bool valid_pattern(std::string_view pattern);

}  // namespace sorvel::collect
