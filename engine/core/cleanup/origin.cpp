#include "core/cleanup/origin.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/text.h"

namespace sorvel::origin {
namespace {

namespace fs = std::filesystem;

// openat2 where the kernel has it; -1 with errno ENOSYS otherwise (also when
// a sandbox refuses the call itself).
int try_openat2(int dir, const char* path, int flags) {
#ifdef SYS_openat2
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags | O_NOFOLLOW | O_CLOEXEC);
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const long fd = ::syscall(SYS_openat2, dir, path, &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    // EAGAIN: a rename elsewhere raced with the walk; look again.
    if (errno != EAGAIN) break;
  }
  if (errno == EPERM || errno == E2BIG) errno = ENOSYS;
  return -1;
#else
  (void)dir;
  (void)path;
  (void)flags;
  errno = ENOSYS;
  return -1;
#endif
}

// A relative path that stays below its folder: not absolute, no "..".
bool stays_beneath(const fs::path& relative) {
  if (relative.is_absolute()) return false;
  for (const fs::path& part : relative) {
    if (part == "..") return false;
  }
  return true;
}

}  // namespace

walk::Fd open_beneath_step_by_step(int dir, const fs::path& relative, int flags) {
  if (!stays_beneath(relative)) {
    errno = EXDEV;
    return walk::Fd();
  }
  std::vector<std::string> parts;
  for (const fs::path& part : relative) {
    const std::string& p = part.native();
    if (p.empty() || p == ".") continue;
    parts.push_back(p);
  }
  walk::Fd cur;
  int at = dir;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    const int step_flags = last ? flags : O_PATH | O_DIRECTORY;
    walk::Fd next(::openat(at, parts[i].c_str(), step_flags | O_NOFOLLOW | O_CLOEXEC));
    if (!next) return next;
    cur = std::move(next);
    at = cur.get();
  }
  if (parts.empty()) return walk::Fd(::openat(dir, ".", flags | O_CLOEXEC));
  return cur;
}

walk::Fd open_beneath(int dir, const fs::path& relative, int flags) {
  if (!stays_beneath(relative)) {
    errno = EXDEV;
    return walk::Fd();
  }
  const std::string& rel = relative.native();
  const int fd = try_openat2(dir, rel.empty() ? "." : rel.c_str(), flags);
  if (fd >= 0) return walk::Fd(fd);
  if (errno != ENOSYS) return walk::Fd();
  return open_beneath_step_by_step(dir, relative, flags);
}

namespace {

struct Opened {
  walk::Fd folder;
  int error = 0;
};

Opened open_folder(const fs::path& base, const fs::path& below) {
  Opened o;
  if (!base.is_absolute()) {
    o.error = ENOENT;
    return o;
  }
  const walk::Fd root(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!root) {
    o.error = errno;
    return o;
  }
  const walk::Fd base_fd = open_beneath(root.get(), base.relative_path(), O_PATH | O_DIRECTORY);
  if (!base_fd) {
    o.error = errno;
    return o;
  }
  o.folder = open_beneath(base_fd.get(), below, O_RDONLY | O_DIRECTORY);
  if (!o.folder) o.error = errno;
  return o;
}

bool swapped(int error) { return error == ELOOP || error == ENOTDIR || error == EXDEV; }

}  // namespace

std::optional<Origin> of(const fs::path& real_base, const fs::path& real_folder) {
  Origin origin;
  origin.base = real_base;
  origin.below = real_folder.lexically_relative(real_base);
  if (origin.below.empty()) return std::nullopt;
  const Opened opened = open_folder(origin.base, origin.below);
  struct ::stat st;
  if (!opened.folder || ::fstat(opened.folder.get(), &st) != 0) return std::nullopt;
  origin.dev = st.st_dev;
  origin.ino = st.st_ino;
  return origin;
}

Reopened reopen(const Origin& origin) {
  Reopened r;
  Opened opened = open_folder(origin.base, origin.below);
  if (!opened.folder) {
    r.error = swapped(opened.error) ? std::string(kChanged) : text::os_error(opened.error);
    return r;
  }
  struct ::stat st;
  if (::fstat(opened.folder.get(), &st) != 0) {
    r.error = text::os_error(errno);
    return r;
  }
  if (st.st_dev != origin.dev || st.st_ino != origin.ino) {
    r.error = kChanged;
    return r;
  }
  r.folder = std::move(opened.folder);
  return r;
}

}  // namespace sorvel::origin
