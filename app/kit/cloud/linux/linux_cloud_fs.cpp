/*
 * Provides the cloud file system on Linux, where an extended attribute on a regular file marks it
 * as synced and its value gives the download status. A walk keeps a stack of open folders: each
 * push reads a folder's whole listing, and `next` gives entries depth-first, entering a folder on
 * the call after the one that gave it. `values` reads type, blocks and modification time with
 * statx relative to the top folder, then the attribute. Eviction punches out the file's content
 * while keeping its length, writes the not-downloaded status, and puts the modification time back.
 */
#include "kit/cloud/linux/linux_cloud_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QFile>
#include <array>
#include <cerrno>
#include <string>
#include <vector>

namespace sorvel::kit {

namespace {

// O_NOFOLLOW keeps links below the root from being entered; O_DIRECTORY makes the open fail on
// anything but a folder.
constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
// One getdents64 read; larger folders take several reads.
constexpr std::size_t listingBuffer = 32 * 1024;
// Longer than every known status; a longer value is a status we do not know.
constexpr std::size_t attributeBuffer = 64;

const QByteArray notDownloaded = QByteArrayLiteral("not_downloaded");

// Skips only "." and ".."; other names starting with a dot are kept.
bool isDotOrDotDot(const char* name) { return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)); }

// Closes a descriptor when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Each stacked folder keeps its descriptor open until its entries run out, so the walk's depth is
// bounded by the open-descriptor limit.
class LinuxCloudWalk : public CloudWalk {
 public:
  LinuxCloudWalk(int rootFd, std::string rootPath) { push(rootFd, std::move(rootPath)); }
  ~LinuxCloudWalk() override {
    for (Folder& folder : stack_) ::close(folder.fd);
  }

  std::optional<QString> next() override {
    // Entering is deferred to this call so `values` for the folder itself still reads it relative
    // to its parent.
    if (enterCurrent_) {
      enterCurrent_ = false;
      const int fd = ::openat(stack_.back().fd, current_.name.c_str(), folderFlags);
      // A folder that cannot be opened (rights, too many open folders) is
      // given but not walked.
      if (fd >= 0) push(fd, currentPath_);
    }
    while (!stack_.empty()) {
      Folder& folder = stack_.back();
      // An exhausted folder is closed and popped; the root goes last, and then the walk returns
      // none.
      if (folder.next == folder.entries.size()) {
        ::close(folder.fd);
        stack_.pop_back();
        continue;
      }
      current_ = std::move(folder.entries[folder.next++]);
      currentPath_ = folder.path + '/' + current_.name;
      unsigned char type = current_.type;
      // Some file systems leave the type unknown; a no-follow stat fills it in, and links stay
      // non-folders.
      if (type == DT_UNKNOWN) {
        struct stat st;
        if (::fstatat(folder.fd, current_.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
          type = DT_DIR;
      }
      const QString path = QFile::decodeName(QByteArray::fromStdString(currentPath_));
      // Package folders are given as entries but never entered.
      enterCurrent_ =
          type == DT_DIR && !LinuxCloudFs::isPackageName(QFile::decodeName(QByteArray::fromStdString(current_.name)));
      return path;
    }
    return std::nullopt;
  }

  std::optional<CloudEntryValues> values() override {
    // After the walk is over there is no current entry.
    if (stack_.empty()) return std::nullopt;
    struct statx sx;
    if (::statx(stack_.back().fd, current_.name.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_TYPE | STATX_BLOCKS | STATX_MTIME, &sx) != 0)
      return std::nullopt;
    CloudEntryValues values;
    if (sx.stx_mask & STATX_TYPE) values.isRegularFile = S_ISREG(sx.stx_mode);
    // statx counts blocks in 512-byte units: 8 blocks give 4096 bytes.
    if (sx.stx_mask & STATX_BLOCKS) values.allocatedBytes = sx.stx_blocks * 512;
    if (sx.stx_mask & STATX_MTIME) {
      // Truncated to milliseconds: 1 s plus 999999999 ns gives 1999 ms.
      const qint64 ms = static_cast<qint64>(sx.stx_mtime.tv_sec) * 1000 + sx.stx_mtime.tv_nsec / 1000000;
      values.modified = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    }
    // Folders and links get no sync values at all, not even `ubiquitous`.
    if (values.isRegularFile == true) {
      std::array<char, attributeBuffer> buffer{};
      const ssize_t got =
          ::lgetxattr(currentPath_.c_str(), LinuxCloudFs::attribute.constData(), buffer.data(), buffer.size());
      // An empty value turns into an absent status through `statusOf`, which the scanner still
      // treats as local when the file takes space.
      if (got >= 0) {
        values.ubiquitous = true;
        values.downloadingStatus = LinuxCloudFs::statusOf(QByteArray(buffer.data(), static_cast<qsizetype>(got)));
      } else if (errno == ERANGE) {
        values.ubiquitous = true;
        values.downloadingStatus = CloudDownloadStatus::other;
      } else {
        values.ubiquitous = false;  // no attribute, or none readable: not synced
      }
    }
    return values;
  }

 private:
  struct Entry {
    std::string name;
    unsigned char type = DT_UNKNOWN;
  };
  struct Folder {
    int fd;
    std::string path;
    std::vector<Entry> entries;
    std::size_t next = 0;
  };

  // Reads until getdents64 returns 0 at the end or a negative value on error, keeping whatever was
  // read; each record is stepped over by its `d_reclen`.
  void push(int fd, std::string path) {
    Folder folder{fd, std::move(path), {}, 0};
    std::vector<char> buffer(listingBuffer);
    for (;;) {
      const ssize_t got = ::getdents64(fd, buffer.data(), buffer.size());
      if (got <= 0) break;
      for (ssize_t at = 0; at < got;) {
        const auto* d = reinterpret_cast<const struct dirent64*>(buffer.data() + at);
        at += d->d_reclen;
        if (!isDotOrDotDot(d->d_name)) folder.entries.push_back({d->d_name, d->d_type});
      }
    }
    stack_.push_back(std::move(folder));
  }

  // The top folder is the one whose last entry is `current_`, until the next call enters it.
  std::vector<Folder> stack_;
  Entry current_;
  std::string currentPath_;
  bool enterCurrent_ = false;  // the entry given last is a folder to walk next
};

}  // namespace

bool LinuxCloudFs::exists(const QString& path) {
  struct stat st;
  // `stat` follows links, so a dangling link counts as absent.
  return ::stat(QFile::encodeName(path).constData(), &st) == 0;
}

std::optional<QStringList> LinuxCloudFs::list(const QString& folder) {
  DIR* dir = ::opendir(QFile::encodeName(folder).constData());
  if (dir == nullptr) return std::nullopt;
  QStringList names;
  while (const dirent* d = ::readdir(dir)) {
    if (!isDotOrDotDot(d->d_name)) names << QFile::decodeName(d->d_name);
  }
  ::closedir(dir);
  return names;
}

std::unique_ptr<CloudWalk> LinuxCloudFs::walk(const QString& root) {
  const QByteArray path = QFile::encodeName(root);
  // The root itself may be a link (a synced folder kept elsewhere); nothing below it is followed.
  const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  // The root path is kept as bytes, and child paths are joined byte-wise from it.
  return std::make_unique<LinuxCloudWalk>(fd, path.toStdString());
}

bool LinuxCloudFs::evict(const QString& path) {
  // Read-write access is needed to punch and to set the attribute; every return below closes the
  // descriptor through `Fd`.
  const Fd fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return false;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;

  std::array<char, attributeBuffer> buffer{};
  const ssize_t got = ::fgetxattr(fd.get(), attribute.constData(), buffer.data(), buffer.size());
  // ERANGE is a status too long to read, and such a file is still tried.
  if (got < 0 && errno != ERANGE) return false;  // not a synced file
  // A copy already marked not downloaded is refused rather than punched again.
  if (got >= 0 && QByteArray(buffer.data(), static_cast<qsizetype>(got)) == notDownloaded) return false;

  // The hole covers the whole length with KEEP_SIZE, so the length stays and the blocks are
  // released; an empty file skips this step.
  if (st.st_size > 0 &&
      ::fallocate(fd.get(), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(st.st_size)) != 0)
    return false;
  // The status is written only after the content is gone.
  if (::fsetxattr(fd.get(), attribute.constData(), notDownloaded.constData(),
                  static_cast<std::size_t>(notDownloaded.size()), 0) != 0)
    return false;
  // Punching counts as a write; the content itself did not change.
  const std::array<struct timespec, 2> times{{{0, UTIME_OMIT}, st.st_mtim}};
  // UTIME_OMIT leaves the access time alone; the modification time is set back to the value read
  // before punching.
  return ::futimens(fd.get(), times.data()) == 0;
}

std::optional<CloudDownloadStatus> LinuxCloudFs::statusOf(const QByteArray& value) {
  // An empty value gives no status; any unrecognised value gives `other`.
  if (value.isEmpty()) return std::nullopt;
  if (value == notDownloaded) return CloudDownloadStatus::notDownloaded;
  if (value == "downloaded") return CloudDownloadStatus::downloaded;
  if (value == "current") return CloudDownloadStatus::current;
  return CloudDownloadStatus::other;
}

bool LinuxCloudFs::isPackageName(const QString& name) {
  static const QStringList packages{
      QStringLiteral("vmwarevm"),      QStringLiteral("pvm"),       QStringLiteral("utm"),
      QStringLiteral("sparsebundle"),  QStringLiteral("xcarchive"), QStringLiteral("fcpbundle"),
      QStringLiteral("imovielibrary"), QStringLiteral("logicx"),    QStringLiteral("band"),
      QStringLiteral("pages"),         QStringLiteral("key"),       QStringLiteral("numbers"),
      QStringLiteral("rtfd"),
  };
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // ".pages" has its dot at 0 and is no package; "a.b.key" ends in "key" and is one.
  if (dot <= 0) return false;  // no dot, or only a leading one
  // Lowercased first, so "Song.BAND" counts as "band".
  return packages.contains(name.mid(dot + 1).toLower());
}

}  // namespace sorvel::kit
