#include "core/base/file_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "core/base/walk.h"

namespace sorvel::reader {

std::optional<std::string> read_file(const std::filesystem::path& path, std::size_t limit) {
  limit = std::min(limit, std::numeric_limits<std::size_t>::max() - 1);
  // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
  walk::Fd fd = walk::open_path(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (!fd) return std::nullopt;
  const auto st = walk::stat_fd(fd.get());
  if (!st || st->type != walk::Type::file) return std::nullopt;
  if (st->size > limit) return std::nullopt;
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return std::nullopt;

  // The size is a hint only: files in /proc report 0, and a file may grow
  // while it is read. One byte past the limit tells that it is over.
  std::string bytes;
  bytes.resize(std::min<std::size_t>(static_cast<std::size_t>(st->size), limit) + 1);
  std::size_t got = 0;
  for (;;) {
    if (got == bytes.size()) {
      if (got > limit) return std::nullopt;
      bytes.resize(std::min(limit + 1, std::max<std::size_t>(bytes.size() * 2, 64 * 1024)));
    }
    const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > limit) return std::nullopt;
  bytes.resize(got);
  return bytes;
}

}  // namespace sorvel::reader
