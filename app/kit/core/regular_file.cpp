#include "kit/core/regular_file.h"

#include <QFile>

#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvel::kit::RegularFile {
namespace {

// An open regular file, closed with the object.
class Handle {
 public:
  explicit Handle(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    fd_ = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) {
      failure_ = QString::fromLocal8Bit(std::strerror(errno));
      return;
    }
    struct stat st{};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
      failure_ = S_ISDIR(st.st_mode) ? QStringLiteral("a folder, not a file") : QStringLiteral("not a regular file");
      ::close(fd_);
      fd_ = -1;
      return;
    }
    stat_ = st;
  }
  ~Handle() {
    if (fd_ >= 0) ::close(fd_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  bool ok() const { return fd_ >= 0; }
  const QString& failure() const { return failure_; }
  int fd() const { return fd_; }
  const struct stat& status() const { return stat_; }

  // One read; -1 on failure.
  ssize_t readSome(char* into, std::size_t size) const {
    for (;;) {
      const ssize_t n = ::read(fd_, into, size);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }

 private:
  int fd_ = -1;
  struct stat stat_{};
  QString failure_;
};

}  // namespace

std::optional<QByteArray> read(const QString& path, std::int64_t maxBytes, QString* failure) {
  Handle file(path);
  if (!file.ok()) {
    if (failure) *failure = file.failure();
    return std::nullopt;
  }
  QByteArray bytes;
  std::array<char, 64 * 1024> buffer{};
  while (bytes.size() < maxBytes) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(buffer.size(), maxBytes - bytes.size()));
    const ssize_t n = file.readSome(buffer.data(), want);
    if (n < 0) {
      if (failure) *failure = QString::fromLocal8Bit(std::strerror(errno));
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(buffer.data(), n);
  }
  return bytes;
}

bool stream(const QString& path, const std::function<void(const char* data, std::size_t size)>& chunk) {
  Handle file(path);
  if (!file.ok()) return false;
  std::array<char, 256 * 1024> buffer{};
  for (;;) {
    const ssize_t n = file.readSome(buffer.data(), buffer.size());
    if (n < 0) return false;
    if (n == 0) return true;
    chunk(buffer.data(), static_cast<std::size_t>(n));
  }
}

std::optional<QDateTime> modified(const QString& path) {
  struct stat st{};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
#ifdef __APPLE__
  const struct timespec& at = st.st_mtimespec;
#else
  const struct timespec& at = st.st_mtim;
#endif
  const qint64 ms = static_cast<qint64>(at.tv_sec) * 1000 + at.tv_nsec / 1000000;
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

bool isRegular(const QString& path) {
  struct stat st{};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace sorvel::kit::RegularFile
