#pragma once
// The engine's one way to read a file whole into memory. Every file it reads
// from a home, the system's folders (applications, autostart, /proc, /etc,
// /sys), a game library or its own data folder goes through `read_file`.
//
// A read never waits and never runs away: the file is opened without
// blocking, must then be a regular file (a link counts as what it names),
// and must hold at most the limit the caller gives. A FIFO, socket, device
// or folder in its place, a link that loops or leads nowhere, or a file
// over the limit (also one that grows past it while being read) is
// unreadable, which callers treat as they treat a missing file.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace sorvel::reader {

inline constexpr std::size_t mebibyte = std::size_t{1} << 20;

// Desktop entries, property lists, game-library files and the system's
// small text files (/proc, /sys, /etc).
inline constexpr std::size_t small_file_limit = 4 * mebibyte;

// The engine's own journals, sessions and simulated state, and a test
// home's fixture files.
inline constexpr std::size_t state_file_limit = 32 * mebibyte;

// The file's bytes, at most `limit` of them; none when it is missing or
// unreadable as above.
std::optional<std::string> read_file(const std::filesystem::path& path, std::size_t limit);

}  // namespace sorvel::reader
