/*
 * Sums the bytes allocated under a folder using an explicit stack of open directory streams
 * instead of recursion, so depth costs file descriptors rather than call stack. Each opened child
 * is read to its end before its parent continues. `DirCloser` closes whatever is still open when
 * the walk returns early on cancellation.
 */
#include "kit/monitor/folder_size.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/syscall.h>
#endif

#include <cstring>
#include <vector>

namespace sorvel::kit::FolderSize {
namespace {

// A case-sensitive suffix match; a name that is ".photoslibrary" alone also matches.
bool isPhotoLibrary(const char* name) {
  static constexpr char suffix[] = ".photoslibrary";
  const std::size_t n = std::strlen(name);
  return n >= sizeof suffix - 1 && std::strcmp(name + n - (sizeof suffix - 1), suffix) == 0;
}

struct DirCloser {
  std::vector<DIR*>& stack;
  ~DirCloser() {
    for (DIR* d : stack) ::closedir(d);
  }
};

}  // namespace

std::optional<std::uint64_t> allocated(const QString& folder, const std::atomic<bool>* cancel) {
  const int rootFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (rootFd < 0) return std::nullopt;
  struct stat rootStat {};
  if (::fstat(rootFd, &rootStat) != 0) {
    ::close(rootFd);
    return std::nullopt;
  }
  // On success the stream owns rootFd and closedir closes it; only on failure is it closed by
  // hand.
  DIR* root = ::fdopendir(rootFd);
  if (!root) {
    ::close(rootFd);
    return std::nullopt;
  }

  std::vector<DIR*> stack{root};
  DirCloser closer{stack};
  std::uint64_t total = 0;
  std::uint64_t count = 0;
  while (!stack.empty()) {
    DIR* dir = stack.back();
    const dirent* entry = ::readdir(dir);
    // A finished folder is closed and popped, and its parent resumes where it left off.
    if (!entry) {
      ::closedir(dir);
      stack.pop_back();
      continue;
    }
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    // Cancellation is checked once every 256 entries.
    if (cancel && (++count & 255) == 0 && cancel->load(std::memory_order_relaxed)) return std::nullopt;

    struct stat st {};
    // Links are not followed, so a link is neither counted nor entered. An entry that vanished
    // meanwhile is skipped.
    if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(st.st_mode)) {
      // Example: a 10-byte file in one 4096-byte block reports 8 blocks, which adds 4096.
      total += static_cast<std::uint64_t>(st.st_blocks) * 512;
    } else if (S_ISDIR(st.st_mode) && st.st_dev == rootStat.st_dev && !isPhotoLibrary(name)) {
      const int fd = ::openat(::dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) continue;
      DIR* child = ::fdopendir(fd);
      if (!child) {
        ::close(fd);
        continue;
      }
      stack.push_back(child);
    }
  }
  // A cancel set after the last check still discards the total.
  if (cancel && cancel->load(std::memory_order_relaxed)) return std::nullopt;
  return total;
}

// On Linux, setpriority with a thread id changes only that thread; elsewhere this does nothing.
void lowerThreadPriority() {
#ifdef __linux__
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
#endif
}

}  // namespace sorvel::kit::FolderSize
