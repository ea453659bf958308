#include "core/cleanup/trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <system_error>
#include <vector>

#include "core/base/env.h"
#include "core/base/process.h"
#include "core/base/text.h"
#include "core/base/walk.h"

namespace sorvel::trash {
namespace {

namespace fs = std::filesystem;

// Makes `name` inside `parent` as a private folder unless it is there, and
// opens it without following a link. -1 with errno set on failure.
int private_folder(int parent, const char* name) {
  if (::mkdirat(parent, name, 0700) != 0 && errno != EEXIST) return -1;
  return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

std::string deletion_date() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
  return buf;
}

// The numbered forms of a name for when it is taken: "report.2.pdf", ...
std::string numbered(const std::string& name, unsigned n) {
  if (n == 1) return name;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return name + "." + std::to_string(n);
  return name.substr(0, dot) + "." + std::to_string(n) + name.substr(dot);
}

std::string real_path(const fs::path& p) {
  char buf[PATH_MAX];
  if (!::realpath(p.c_str(), buf)) return {};
  return buf;
}

// The mount point holding `folder` (a real path on device `dev`): its
// highest ancestor still on that device.
fs::path mount_point(const fs::path& folder, dev_t dev) {
  fs::path top = folder;
  while (top.has_relative_path()) {
    const fs::path up = top.parent_path();
    struct ::stat st;
    if (::stat(up.c_str(), &st) != 0 || st.st_dev != dev) break;
    top = up;
  }
  return top;
}

struct TrashDir {
  walk::Fd files;
  walk::Fd info;
  fs::path topdir;  // empty for the home trash (absolute Path= values)
  std::string error;
};

TrashDir open_trash(const fs::path& data_home, const fs::path& item_parent, dev_t item_dev, uid_t uid) {
  TrashDir t;
  std::error_code ec;
  fs::create_directories(data_home, ec);
  struct ::stat home_st;
  walk::Fd base;
  if (!ec && ::stat(data_home.c_str(), &home_st) == 0 && home_st.st_dev == item_dev) {
    walk::Fd data{::open(data_home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (data.get() < 0) {
      t.error = text::os_error(errno);
      return t;
    }
    base = walk::Fd(private_folder(data.get(), "Trash"));
  } else {
    // Another file system: its own trash at the top of it.
    const std::string parent = real_path(item_parent);
    if (parent.empty()) {
      t.error = text::os_error(errno);
      return t;
    }
    t.topdir = mount_point(parent, item_dev);
    walk::Fd top{::open(t.topdir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (top.get() < 0) {
      t.error = text::os_error(errno);
      return t;
    }
    const std::string name = ".Trash-" + std::to_string(uid);
    base = walk::Fd(private_folder(top.get(), name.c_str()));
    struct ::stat st;
    if (base.get() >= 0 && (::fstat(base.get(), &st) != 0 || st.st_uid != uid)) {
      t.error = "the trash folder " + (t.topdir / name).string() + " belongs to another user";
      return t;
    }
  }
  if (base.get() < 0) {
    t.error = text::os_error(errno);
    return t;
  }
  t.files = walk::Fd(private_folder(base.get(), "files"));
  if (t.files.get() < 0) {
    t.error = text::os_error(errno);
    return t;
  }
  t.info = walk::Fd(private_folder(base.get(), "info"));
  if (t.info.get() < 0) t.error = text::os_error(errno);
  return t;
}

bool write_all(int fd, const std::string& data) {
  std::size_t put = 0;
  while (put < data.size()) {
    const ssize_t n = ::write(fd, data.data() + put, data.size() - put);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    put += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int rename_no_replace(int from_dir, const char* from, int dir, const char* name) {
  if (::renameat2(from_dir, from, dir, name, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  return move_no_replace_without_flag(from_dir, from, dir, name);
}

int move_no_replace_without_flag(int from_dir, const char* from, int dir, const char* name) {
  struct ::stat st;
  if (::fstatat(from_dir, from, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (S_ISDIR(st.st_mode)) {
    // Claim the name with a folder of our own; a rename replaces nothing but
    // an empty folder, so at worst it replaces the claim.
    if (::mkdirat(dir, name, 0700) != 0) return errno;
    if (::renameat(from_dir, from, dir, name) == 0) return 0;
    const int err = errno;
    ::unlinkat(dir, name, AT_REMOVEDIR);
    return err;
  }
  // A second name for the item fails when the name is taken, whatever took it.
  if (::linkat(from_dir, from, dir, name, 0) == 0) {
    if (::unlinkat(from_dir, from, 0) == 0) return 0;
    const int err = errno;
    ::unlinkat(dir, name, 0);
    return err;
  }
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EMLINK) return errno;
  // No hard links here: claim the name with an empty file of our own, then
  // rename over that claim.
  const int claim = ::openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (claim < 0) return errno;
  ::close(claim);
  if (::renameat(from_dir, from, dir, name) == 0) return 0;
  const int err = errno;
  ::unlinkat(dir, name, 0);
  return err;
}

std::string percent_encode(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      std::string_view("-_.!~*'()/").find(static_cast<char>(c)) != std::string_view::npos;
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

FreedesktopMover::FreedesktopMover(fs::path data_home, uid_t uid) : data_home_(std::move(data_home)), uid_(uid) {}

Result FreedesktopMover::move(const fs::path& given) { return move_from(AT_FDCWD, given.c_str(), given); }

Result FreedesktopMover::move_at(int dir, const std::string& name, const fs::path& path) {
  return move_from(dir, name.c_str(), path);
}

Result FreedesktopMover::move_from(int from_dir, const char* from, const fs::path& given) {
  struct ::stat st;
  if (::fstatat(from_dir, from, &st, AT_SYMLINK_NOFOLLOW) != 0) return Result::failure(text::os_error(errno));
  fs::path path = fs::absolute(given).lexically_normal();
  if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  if (!path.has_filename() || path.filename() == "..") return Result::failure("no file name");
  const std::string name = path.filename().native();

  TrashDir trash = open_trash(data_home_, path.parent_path(), st.st_dev, uid_);
  if (!trash.error.empty()) return Result::failure(trash.error);

  // Path= is absolute in the home trash and relative to the top folder elsewhere.
  std::string shown = path.native();
  if (!trash.topdir.empty()) {
    const std::string parent = real_path(path.parent_path());
    shown = (fs::path(parent) / name).lexically_relative(trash.topdir).native();
  }
  const std::string info = "[Trash Info]\nPath=" + percent_encode(shown) + "\nDeletionDate=" + deletion_date() + "\n";

  for (unsigned n = 1;; ++n) {
    const std::string candidate = numbered(name, n);
    const std::string info_name = candidate + ".trashinfo";
    const int fd = ::openat(trash.info.get(), info_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return Result::failure(text::os_error(errno));
    }
    const bool written = write_all(fd, info);
    const int close_err = ::close(fd) == 0 ? 0 : errno;
    if (!written || close_err) {
      const int err = written ? close_err : errno;
      ::unlinkat(trash.info.get(), info_name.c_str(), 0);
      return Result::failure(text::os_error(err));
    }
    const int err = rename_no_replace(from_dir, from, trash.files.get(), candidate.c_str());
    if (err == 0) return Result::success();
    ::unlinkat(trash.info.get(), info_name.c_str(), 0);
    if (err != EEXIST && err != ENOTEMPTY) return Result::failure(text::os_error(err));
  }
}

std::string_view finder_script() {
  return "on run argv\n"
         "  set target to POSIX file (item 1 of argv) as alias\n"
         "  tell application \"Finder\" to delete target\n"
         "end run\n";
}

FinderMover::FinderMover(std::string osascript) : osascript_(std::move(osascript)) {}

Result FinderMover::move(const fs::path& path) {
  const process::Result r = process::run({osascript_, "-e", std::string(finder_script()), path.native()});
  if (r.ok()) return Result::success();
  if (!r.started) return Result::failure(r.start_error);
  std::string err = r.err;
  while (!err.empty() && (err.back() == '\n' || err.back() == ' ' || err.back() == '\r')) err.pop_back();
  if (!err.empty()) return Result::failure(err);
  if (r.timed_out) return Result::failure("osascript did not answer in time");
  return Result::failure("osascript ended with status " + std::to_string(r.exit_code));
}

std::unique_ptr<Mover> system_mover(const Env& env) {
#if defined(SORVEL_BUILT_FOR_macos)
  (void)env;
  return std::make_unique<FinderMover>();
#elif defined(SORVEL_BUILT_FOR_linux)
  fs::path data_home;
  if (const auto v = env.var("XDG_DATA_HOME"); v && !v->empty() && v->front() == '/') data_home = std::string(*v);
  else data_home = env.home() / ".local/share";
  return std::make_unique<FreedesktopMover>(data_home, ::getuid());
#else
  class Unavailable : public Mover {
   public:
    Result move(const fs::path&) override {
      return Result::failure("moving to the Recycle Bin is not available in this build");
    }
  };
  (void)env;
  return std::make_unique<Unavailable>();
#endif
}

}  // namespace sorvel::trash
