/*
 * Finds the engine's data folder, and reads and writes its state files. write stores the bytes in
 * a ".tmp" sibling and renames it over the target, so the target holds either the old or the new
 * whole content. keep_damaged renames an unreadable state file aside under a time-stamped name and
 * reports it on stderr.
 */
#pragma once
// TEMPORARY stand-ins for shared pieces other areas are building (data
// folder, state files, internal stop). Replaced by the real headers on merge.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <sys/stat.h>
#include <cstdint>

#include "core/env.h"

namespace sorvel {

namespace tweaks {
inline std::filesystem::path data_dir(const Env& env) {
  // A test home keeps the data inside itself. Otherwise XDG_DATA_HOME, then HOME, is used, each
  // only when set and non-empty.
  if (env.sandboxed()) return env.home() / ".sorvel";
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::filesystem::path(x) / "Sorvel";
  if (const char* h = std::getenv("HOME"); h && *h) return std::filesystem::path(h) / ".local/share/Sorvel";
  return env.home() / ".sorvel" / "Sorvel";
}
}  // namespace tweaks

namespace state_file {
inline std::optional<std::string> read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  // An empty file gives an empty string; only a failed read gives none.
  if (in.bad()) return std::nullopt;
  return s.str();
}
inline bool write(const std::filesystem::path& path, std::string_view bytes) {
  std::error_code ec;
  // An error here is ignored; a missing folder shows up when the temporary file cannot be opened.
  std::filesystem::create_directories(path.parent_path(), ec);
  const auto tmp = path.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) return false;
  }
  // The rename replaces any existing file at path.
  std::filesystem::rename(tmp, path, ec);
  return !ec;
}
inline void keep_damaged(const std::filesystem::path& path, std::string_view why) {
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
  auto aside = path;
  // For example, state.json becomes state.json.damaged- followed by the current Unix seconds.
  aside += ".damaged-" + std::to_string(secs);
  std::error_code ec;
  std::filesystem::rename(path, aside, ec);
  // The message is printed only when the file was actually moved aside.
  if (!ec)
    std::fprintf(stderr, "sorvel-engine: %s could not be read (%.*s); kept as %s\n", path.c_str(),
                 static_cast<int>(why.size()), why.data(), aside.c_str());
}
}  // namespace state_file


}  // namespace sorvel
