#pragma once
// Large files of the home folder, the file walker they share with the
// duplicate search, and moving files the user chose to the Trash.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cleanup/clean.h"
#include "core/base/env.h"
#include "core/base/events.h"
#include "core/base/walk.h"

namespace sorvel::files {

// A file or package folder found by `walk_files`.
struct Candidate {
  std::optional<std::pair<std::uint64_t, std::uint64_t>> file_id;  // device, inode (regular files)
  std::filesystem::path path;
  std::uint64_t bytes = 0;  // a file's length; a package's measured size
  std::optional<walk::Time> modified;
  std::optional<walk::Time> accessed;  // never for a package
  bool is_package = false;
};

enum class FileKind { video, image, audio, archive, disk_image, installer, document, other };

std::string_view kind_name(FileKind kind);

struct LargeFile {
  std::string path;
  std::string name;
  std::uint64_t bytes = 0;
  std::optional<std::uint64_t> modified;
  std::optional<std::uint64_t> accessed;
  FileKind kind = FileKind::other;
  bool is_package = false;
};

struct LargeFilesReport {
  std::vector<LargeFile> files;
  std::uint64_t total_count = 0;
  std::uint64_t total_bytes = 0;
  std::uint64_t scanned_files = 0;
  std::uint64_t duration_ms = 0;
  bool cancelled = false;
};

struct TrashReport {
  std::vector<std::string> removed;
  std::vector<clean::Failure> failures;
  std::uint64_t freed_bytes = 0;
  // The run stopped at the cancel flag: the paths after the stop are in
  // neither list.
  bool cancelled = false;
};

struct LargeFilesOptions {
  std::uint64_t min_bytes = 50'000'000;
  std::uint64_t max = 300;
  std::uint32_t older_than_days = 0;  // 0: no age filter
};

LargeFilesReport large_files(const Env& env, const LargeFilesOptions& options, const ProgressSink& sink);
LargeFilesReport large_files_cancellable(const Env& env, const LargeFilesOptions& options,
                                         const std::atomic<bool>& cancel, const ProgressSink& sink);

// Moves each given path (a file, or a folder whole, as large files,
// duplicates and the space map send them) to the Trash, one at a time, when
// `is_walkable_item` allows it; sends "item_removed" / "item_failed" with the
// rule id "files".
TrashReport trash_files(const Env& env, const std::vector<std::string>& paths, const ProgressSink& sink);
// The same, stopping before the next path once `cancel` is set: each move is
// one step, so every path is moved whole or not at all.
TrashReport trash_files_cancellable(const Env& env, const std::vector<std::string>& paths,
                                    const std::atomic<bool>& cancel, const ProgressSink& sink);

// Whether `trash-files` may move this path: an absolute path strictly below
// the home, not protected, through plain visible folders that are neither
// skipped nor packages and none of them a link, naming a regular file, a
// package folder, or any other folder on the home's device, itself not a
// link (a folder moves whole). Components holding U+FFFD stand for the one
// entry of their folder whose name reads that way.
bool is_walkable_item(const Env& env, const std::string& path);

FileKind kind_of(const std::filesystem::path& path);

// The lower-cased text after the final name's last dot; none when there is
// no dot or the only one starts the name.
std::optional<std::string> extension(std::string_view name);

bool is_package(const std::filesystem::path& path);
bool is_skipped_dir(const Env& env, const std::filesystem::path& path);

// The candidates below `root`: regular files of at least `min_bytes` that are
// not hidden, and (when `packages`) package folders measured whole; skipped
// folders, packages and other devices are never entered. Adds the regular
// files seen in each entered folder to `scanned`. Each folder's candidates
// come before its subfolders', subfolders in listing order.
std::vector<Candidate> walk_files(const Env& env, const std::filesystem::path& root, std::uint64_t min_bytes,
                                  bool packages, const std::atomic<bool>& cancel,
                                  std::atomic<std::uint64_t>& scanned);

// The age rule: the later of the candidate's known times (modification,
// access) lies strictly before `cutoff`; a candidate with neither is not old.
bool older_than(const Candidate& c, const walk::Time& cutoff);

// Paths compared component by component, each component in byte order.
bool path_less(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace sorvel::files
