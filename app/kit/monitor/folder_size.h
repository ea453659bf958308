#pragma once
// How much disk space the regular files under one folder occupy.
//
// The walk stays on the folder's own file system, never follows a symbolic
// link below the folder itself, counts what each regular file has allocated
// (st_blocks × 512, so sparse files count what they really use and hard
// links count once per name), enters everything else, hidden folders
// included, and leaves photo-library packages out. It runs on the calling
// thread; callers run it on a low-priority worker (see `lowerThreadPriority`).
#include <QString>

#include <atomic>
#include <cstdint>
#include <optional>

namespace sorvel::kit::FolderSize {

// The total, or none when the folder cannot be opened or `cancel` was set
// during the walk (never a partial total). Folders below that cannot be
// read add nothing.
std::optional<std::uint64_t> allocated(const QString& folder, const std::atomic<bool>* cancel = nullptr);

// Makes the calling thread yield to interactive work (nice 10 on Linux).
void lowerThreadPriority();

}  // namespace sorvel::kit::FolderSize
