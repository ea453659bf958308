#pragma once
// The engine's state files (journals, sessions, simulated state): reading
// them whole, writing them so that a crash leaves the old or the new file and
// never a torn one, and keeping a damaged file aside instead of letting the
// next save destroy what it held.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "core/base/json_read.h"

namespace sorvel::state_file {

// Moves an existing file that could not be read out of the way, next to it,
// as "NAME.YYYYMMDDTHHMMSSZ.damaged" (UTC; "-1", "-2", ... added before
// ".damaged" when that name is taken), and says so on standard error with
// `reason`. Returns the new path, or none when the file could not be moved
// (also said on standard error).
std::optional<std::filesystem::path> keep_aside(const std::filesystem::path& path, std::string_view reason);

// Reads a state file whole and hands its bytes to `read`, which throws
// json::ReadError when they do not hold the file's record. A missing file
// gives none. A file that exists but cannot be read, or whose bytes `read`
// refuses, also gives none, after `keep_aside` has moved it out of the way:
// the caller goes on as for a missing file, and its next save cannot
// overwrite what the damaged file held.
template <class T, class F>
std::optional<T> load(const std::filesystem::path& path, F read);

// Writes `bytes` as the file at `path`: creates the missing parent folders,
// writes a temporary file beside it (the name followed by ".tmp"), flushes
// it to the disk, then renames it over `path`. On failure the temporary file
// is removed and `path` is left as it was.
std::error_code write_atomic(const std::filesystem::path& path, std::string_view bytes);

// ---- Implementation -------------------------------------------------------

namespace detail {
// Whether something (a file, folder or link) stands at `path`.
bool exists(const std::filesystem::path& path);
}  // namespace detail

template <class T, class F>
std::optional<T> load(const std::filesystem::path& path, F read) {
  const std::optional<std::string> bytes = json::read_file(path);
  if (!bytes) {
    if (detail::exists(path)) keep_aside(path, "it cannot be read");
    return std::nullopt;
  }
  try {
    return std::optional<T>(read(std::string_view(*bytes)));
  } catch (const json::ReadError& e) {
    keep_aside(path, e.what());
    return std::nullopt;
  }
}

}  // namespace sorvel::state_file
