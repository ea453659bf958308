/*
 * Keeps state files from being lost or torn, using plain POSIX calls. keep_aside renames a damaged
 * file to a timestamped name beside it, asks the kernel not to replace any file already there, and
 * tries numbered names when one is taken. write_atomic writes the bytes to a side file, forces
 * them to disk, renames that file over the target and then flushes the folder, so a reader sees
 * either the whole old file or the whole new one. detail::exists checks the path without following
 * a final link.
 */
#include "core/base/state_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "core/base/text.h"

namespace sorvel::state_file {
namespace fs = std::filesystem;

namespace {

// Must run right after the failing call, before anything else can overwrite errno.
std::error_code last_error() { return {errno, std::generic_category()}; }

std::string utc_stamp() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}

// Renames without replacing an existing target.
int rename_no_replace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // EINVAL or ENOSYS mean the flag or the call is not supported here; any other error, EEXIST
  // included, is the caller's answer.
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A file system without the no-replace flag: check, then rename.
  if (detail::exists(to)) {
    errno = EEXIST;
    return -1;
  }
  return ::rename(from.c_str(), to.c_str());
}

bool write_all(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      // A write may stop short or be interrupted, so the loop resumes from where it left off.
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// Flushes a folder's entries (the rename) to the disk; best effort.
void sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

bool detail::exists(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::optional<fs::path> keep_aside(const fs::path& path, std::string_view reason) {
  const std::string stamp = utc_stamp();
  const std::string base = path.filename().native() + "." + stamp;
  int err = 0;
  // Names tried are NAME.STAMP.damaged, then NAME.STAMP-1.damaged up to -999; only EEXIST moves on
  // to the next name, and any other error ends the search.
  for (int n = 0; n < 1000; ++n) {
    std::string name = base;
    if (n > 0) name.append("-").append(std::to_string(n));
    name.append(".damaged");
    fs::path aside = path;
    aside.replace_filename(name);
    if (rename_no_replace(path, aside) == 0) {
      std::fprintf(stderr, "sorvel-engine: %s could not be read (%s); kept it as %s and went on without it\n",
                   text::of_path(path).c_str(), std::string(reason).c_str(), text::of_path(aside).c_str());
      return aside;
    }
    err = errno;
    if (err != EEXIST) break;
  }
  const std::string why = std::error_code(err, std::generic_category()).message();
  std::fprintf(stderr, "sorvel-engine: %s could not be read (%s) and could not be kept aside: %s\n",
               text::of_path(path).c_str(), std::string(reason).c_str(), why.c_str());
  return std::nullopt;
}

std::error_code write_atomic(const fs::path& path, std::string_view bytes) {
  const fs::path folder = path.parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return ec;
  }
  fs::path temp = path;
  temp += ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return last_error();
  std::error_code ec;
  // The data reaches the disk before the rename, so a crash cannot leave the new name on a file
  // whose bytes were never written.
  if (!write_all(fd, bytes) || ::fsync(fd) != 0) ec = last_error();
  if (::close(fd) != 0 && !ec) ec = last_error();
  if (!ec && ::rename(temp.c_str(), path.c_str()) != 0) ec = last_error();
  if (ec) {
    ::unlink(temp.c_str());
    return ec;
  }
  sync_folder(folder);
  return {};
}

}  // namespace sorvel::state_file
