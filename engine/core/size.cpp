/*
 * Measures the allocated disk space, file count and modification time of a path, never following
 * symbolic links. measure stats the path itself. For a folder, add_contents then descends through
 * open descriptors with fstatat and openat, adding each entry's blocks to the same Measured.
 */
#include "core/size.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvel::size {
namespace {

// st_blocks counts 512-byte units, so 8 blocks give 4096 bytes.
std::uint64_t allocated(const struct ::stat& st) { return static_cast<std::uint64_t>(st.st_blocks) * 512u; }

// Adds everything below the open folder `fd` (which it takes over) to `m`.
void add_contents(int fd, Measured& m) {
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return;
  }
  const int dfd = ::dirfd(dir);
  while (const dirent* e = ::readdir(dir)) {
    const char* name = e->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    struct ::stat st;
    // Entries that vanish or cannot be stat'd are skipped without notice.
    if (::fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // A folder's own blocks count toward bytes, but only non-folders, symbolic links included,
    // count as files.
    m.bytes += allocated(st);
    if (S_ISDIR(st.st_mode)) {
      // O_NOFOLLOW refuses a link put in place of a folder. A subfolder that cannot be opened
      // still keeps its own blocks, already added.
      const int sub = ::openat(dfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) add_contents(sub, m);
    } else {
      ++m.files;
    }
  }
  ::closedir(dir);
}

}  // namespace

Time mtime_of(const struct ::stat& st) {
  return Time(std::chrono::duration_cast<Time::duration>(std::chrono::seconds(st.st_mtim.tv_sec) +
                                                         std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

std::optional<std::uint64_t> unix_seconds(const std::optional<Time>& time) {
  if (!time) return std::nullopt;
  const auto secs = std::chrono::floor<std::chrono::seconds>(time->time_since_epoch()).count();
  // Times before the Unix epoch give none.
  if (secs < 0) return std::nullopt;
  return static_cast<std::uint64_t>(secs);
}

Measured measure(const std::filesystem::path& path) {
  Measured m;
  struct ::stat st;
  // A path that cannot be stat'd gives a Measured with nothing set.
  if (::fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return m;
  m.modified = mtime_of(st);
  m.bytes = allocated(st);
  if (!S_ISDIR(st.st_mode)) {
    m.files = 1;
    return m;
  }
  m.is_dir = true;
  const int fd = ::openat(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) add_contents(fd, m);
  return m;
}

}  // namespace sorvel::size
