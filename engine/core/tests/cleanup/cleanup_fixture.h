#pragma once
// A temporary test home for the cleanup tests: made fresh under the system's
// temporary folder, removed (links never followed) at the end.
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "core/base/events.h"
#include "core/cleanup/rules.h"

namespace sorvel::testing {

namespace fs = std::filesystem;

class TempHome {
 public:
  TempHome() {
    std::string tmpl = (fs::temp_directory_path() / "sorvel-test-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    root_ = tmpl;
  }
  ~TempHome() {
    std::error_code ec;
    // Give back permissions a test took away so that everything can go.
    for (auto it = fs::recursive_directory_iterator(root_, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const fs::path& path() const { return root_; }
  fs::path operator/(const fs::path& rel) const { return root_ / rel; }

  // Writes a file of `bytes` bytes (folders made as needed); returns its path.
  fs::path file(const fs::path& rel, std::size_t bytes = 1) const {
    const fs::path p = root_ / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << std::string(bytes, 'x');
    return p;
  }
  fs::path dir(const fs::path& rel) const {
    const fs::path p = root_ / rel;
    fs::create_directories(p);
    return p;
  }
  fs::path link(const fs::path& rel, const fs::path& target) const {
    const fs::path p = root_ / rel;
    fs::create_directories(p.parent_path());
    fs::create_symlink(target, p);
    return p;
  }

 private:
  fs::path root_;
};

// Sets a path's modification time (not following a final link) to `age` ago.
inline void set_age(const fs::path& p, std::chrono::seconds age) {
  const auto now = std::chrono::system_clock::now() - age;
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  timespec ts[2];
  ts[0].tv_sec = ts[1].tv_sec = static_cast<time_t>(ns / 1000000000);
  ts[0].tv_nsec = ts[1].tv_nsec = static_cast<long>(ns % 1000000000);
  ::utimensat(AT_FDCWD, p.c_str(), ts, AT_SYMLINK_NOFOLLOW);
}

// The allocated bytes of one entry (links not followed).
inline std::uint64_t blocks_of(const fs::path& p) {
  struct ::stat st;
  if (::lstat(p.c_str(), &st) != 0) return 0;
  return static_cast<std::uint64_t>(st.st_blocks) * 512u;
}

// Runs `body` in a child process and returns its result (an exit status:
// 0 means success), or 100 when the child did not exit normally.
inline int in_child(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// Runs `body` under an unprivileged user (nobody) in a child process when
// the tests run as root, so that refused permissions are refused; directly
// otherwise. Returns the body's result.
inline int as_unprivileged(const std::function<int()>& body) {
  if (::geteuid() != 0) return body();
  return in_child([&] {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 120;
    return body();
  });
}

// What `with_own_mounts` gives when the system offers no private mount namespace.
inline constexpr int kNoMountNamespace = 77;

// Runs `body` in a child process with a mount namespace of its own, so that
// the mounts it makes are seen by nobody else and go when it ends.
inline int with_own_mounts(const std::function<int()>& body) {
  return in_child([&] {
    if (::unshare(CLONE_NEWNS) != 0) return kNoMountNamespace;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return kNoMountNamespace;
    return body();
  });
}

// What `without_rename_noreplace` gives when no system call filter can be set.
inline constexpr int kNoSyscallFilter = 78;

// Runs `body` in a child process in which renameat2 with RENAME_NOREPLACE
// fails with EINVAL, as on a file system that does not have the flag.
inline int without_rename_noreplace(const std::function<int()>& body) {
  return in_child([&] {
#if defined(__x86_64__)
    constexpr std::uint32_t arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr std::uint32_t arch = AUDIT_ARCH_AARCH64;
#else
    return kNoSyscallFilter;
#endif
#ifndef SYS_renameat2
    return kNoSyscallFilter;
#else
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat2, 0, 3),
        // The flags' low word (both architectures are little-endian).
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args) + 4 * sizeof(std::uint64_t)),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, RENAME_NOREPLACE, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return kNoSyscallFilter;
    if (::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) != 0) return kNoSyscallFilter;
    return body();
#endif
  });
}

// A home's Trash as the freedesktop layout keeps it, `~/.local/share/Trash`
// with its `files` and `info` folders: a folder and a file thrown away, each
// with its record; an entry whose record is lost; a record whose entry is gone.
struct TrashOfFour {
  explicit TrashOfFour(const TempHome& home) : root(home / ".local/share/Trash") {
    home.file(".local/share/Trash/files/carpeta-vieja/fotos/playa.jpg", 20000);
    home.file(".local/share/Trash/files/carpeta-vieja/notas.txt", 100);
    home.file(".local/share/Trash/info/carpeta-vieja.trashinfo", 60);
    home.file(".local/share/Trash/files/informe.pdf", 9000);
    home.file(".local/share/Trash/info/informe.pdf.trashinfo", 60);
    home.file(".local/share/Trash/files/sin-registro.txt", 5000);
    home.file(".local/share/Trash/info/sin-archivo.odt.trashinfo", 60);
  }

  // What is left in the Trash: "files/NAME" and "info/NAME" of the entries
  // directly inside its two folders.
  std::set<std::string> left() const {
    std::set<std::string> out;
    for (const char* folder : {"files", "info"}) {
      for (const auto& e : fs::directory_iterator(root / folder)) {
        out.insert(std::string(folder) + "/" + e.path().filename().string());
      }
    }
    return out;
  }

  fs::path root;
};

// A rule with Linux targets only.
inline rules::Rule make_rule(std::string id, std::vector<std::string> linux_targets,
                             rules::Mode mode = rules::Mode::contents) {
  rules::Rule r;
  r.id = std::move(id);
  r.mode = mode;
  r.targets.linux = std::move(linux_targets);
  return r;
}

// A progress sink that keeps every event.
struct Recorder {
  std::vector<EngineEvent> events;
  ProgressSink sink() {
    return [this](EngineEvent e) { events.push_back(std::move(e)); };
  }
};

}  // namespace sorvel::testing
