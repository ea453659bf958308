#include "core/cleanup/progress.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/base/text.h"
#include "core/base/walk.h"

namespace sorvel {

namespace fs = std::filesystem;

EngineEvent Progress::event(std::string_view task) const {
  ProgressEvent e;
  e.task = std::string(task);
  e.done = done.load();
  const std::uint64_t t = total.load();
  if (t != 0) e.total = t;
  {
    std::lock_guard lock(mutex_);
    e.detail = detail_;
  }
  return e;
}

void Progress::set_detail(const fs::path& path) { set_detail(text::of_path(path)); }

void Progress::set_detail(std::string text) {
  std::lock_guard lock(mutex_);
  detail_ = std::move(text);
}

void Progress::set_detail(const char* word) { set_detail(std::string(word)); }

namespace progress {
namespace {

// `from_dir` and `from` locate the item; `path` is where it lies.
trash::Result to_test_trash(const fs::path& home, int from_dir, const char* from, const fs::path& path) {
  const fs::path folder = home / std::string(kTestTrash);
  struct ::stat st;
  if (::lstat(folder.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) return trash::Result::failure("the test trash folder is a symbolic link; nothing is moved through it");
  } else {
    std::error_code ec;
    fs::create_directories(home, ec);
    if (ec) return trash::Result::failure(ec.message());
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) return trash::Result::failure(text::os_error(errno));
  }
  walk::Fd dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
  if (dir.get() < 0) {
    if (errno == ELOOP) return trash::Result::failure("the test trash folder is a symbolic link; nothing is moved through it");
    return trash::Result::failure(text::os_error(errno));
  }
  const auto found = walk::file_name(path);
  if (!found) return trash::Result::failure("no file name");
  const std::string& name = *found;
  const std::string name_text = text::lossy(name);
  for (std::uint64_t n = 0;; ++n) {
    const std::string candidate = n == 0 ? name : name_text + "-" + std::to_string(n);
    const int err = trash::rename_no_replace(from_dir, from, dir.get(), candidate.c_str());
    if (err == 0) return trash::Result::success();
    if (err != EEXIST && err != ENOTEMPTY) return trash::Result::failure(text::os_error(err));
  }
}

}  // namespace

trash::Result to_trash(const Env& env, const fs::path& path) {
  if (env.sandboxed()) return to_test_trash(env.home(), AT_FDCWD, path.c_str(), path);
  return trash::system_mover(env)->move(path);
}

trash::Result to_trash_at(const Env& env, int dir, const std::string& name, const fs::path& path) {
  if (env.sandboxed()) return to_test_trash(env.home(), dir, name.c_str(), path);
  return trash::system_mover(env)->move_at(dir, name, path);
}

std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point start) {
  const auto d = std::chrono::steady_clock::now() - start;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

}  // namespace progress
}  // namespace sorvel
