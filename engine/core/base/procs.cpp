#include "core/base/procs.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "core/base/file_reader.h"
#include "core/base/process.h"
#include "core/base/text.h"

namespace sorvel::procs {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kCommLimit = 15;

// A small file's bytes ("" when it cannot be read).
std::string read_small(const fs::path& p) { return reader::read_file(p, reader::small_file_limit).value_or(""); }

std::string base_name(std::string_view p) {
  const std::size_t slash = p.rfind('/');
  return std::string(slash == std::string_view::npos ? p : p.substr(slash + 1));
}

// The executable of the process whose folder is `dir`, when its "exe" link
// can be read. A program replaced or removed on disk while it runs (every
// package upgrade of a running program) reads "<path> (deleted)": the path
// it was started from is given, unless a file of the whole name is there.
std::optional<fs::path> executable_of(const fs::path& dir) {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink((dir / "exe").c_str(), buf, sizeof buf);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return std::nullopt;
  std::string exe(buf, static_cast<std::size_t>(n));
  constexpr std::string_view kDeleted = " (deleted)";
  struct stat st {};
  if (exe.size() > kDeleted.size() && exe.ends_with(kDeleted) && ::lstat(exe.c_str(), &st) != 0) {
    exe.resize(exe.size() - kDeleted.size());
  }
  return fs::path(std::move(exe));
}

// Whether the process lives in a process namespace below ours (a Flatpak
// or container sandbox): its "NSpid" names it by more than one number. Its
// "exe" names a file as the sandbox sees it, which may be another file, or
// none, of that name here.
bool sandboxed(const fs::path& dir) {
  const std::string status = read_small(dir / "status");
  constexpr std::string_view kKey = "\nNSpid:";
  const std::size_t at = status.find(kKey);
  if (at == std::string::npos) return false;
  int numbers = 0;
  bool in_number = false;
  for (std::size_t i = at + kKey.size(); i < status.size() && status[i] != '\n'; ++i) {
    const bool digit = status[i] >= '0' && status[i] <= '9';
    if (digit && !in_number) ++numbers;
    in_number = digit;
  }
  return numbers > 1;
}

// The full name of a process whose `comm` was cut: the executable's base
// name, or the first argument's, when it continues `comm`.
std::string full_name(const fs::path& dir, const std::string& comm) {
  if (const auto exe_path = executable_of(dir)) {
    const std::string exe = base_name(exe_path->native());
    if (exe.size() > comm.size() && exe.starts_with(comm)) return exe;
  }
  const std::string cmdline = read_small(dir / "cmdline");
  const std::string arg0 = base_name(std::string_view(cmdline.c_str()));
  if (arg0.size() > comm.size() && arg0.starts_with(comm)) return arg0;
  return comm;
}

bool all_digits(const char* s) {
  if (!*s) return false;
  for (; *s; ++s) {
    if (*s < '0' || *s > '9') return false;
  }
  return true;
}

// Calls `visit` (folder, comm) for every process folder of `proc` whose
// process is neither a zombie nor dead, in process-id order.
template <class F>
void for_each_live(const fs::path& proc, F visit) {
  DIR* d = ::opendir(proc.c_str());
  if (!d) return;
  std::vector<std::string> pids;
  while (const dirent* e = ::readdir(d)) {
    if (all_digits(e->d_name)) pids.emplace_back(e->d_name);
  }
  ::closedir(d);
  std::sort(pids.begin(), pids.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  for (const std::string& pid : pids) {
    const fs::path dir = proc / pid;
    // "pid (comm) S ...": the name may hold spaces and ")", so the last ")" ends it.
    const std::string stat = read_small(dir / "stat");
    const std::size_t open = stat.find('(');
    const std::size_t close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open || close + 2 >= stat.size()) continue;
    const char state = stat[close + 2];
    if (state == 'Z' || state == 'X' || state == 'x') continue;
    visit(dir, stat.substr(open + 1, close - open - 1));
  }
}

// Calls `visit` (command) for every line of `ps -axo stat=,comm=` output
// whose process is not a zombie.
template <class F>
void for_each_ps_line(std::string_view output, F visit) {
  for (std::string_view line : text::lines(output)) {
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    const std::size_t space = line.find(' ');
    if (line.empty() || space == std::string_view::npos) continue;
    if (line.front() == 'Z') continue;
    std::string_view comm = line.substr(space);
    while (!comm.empty() && comm.front() == ' ') comm.remove_prefix(1);
    while (!comm.empty() && (comm.back() == '\r' || comm.back() == ' ')) comm.remove_suffix(1);
    if (!comm.empty()) visit(comm);
  }
}

}  // namespace

std::vector<std::string> names_from_proc(const fs::path& proc) {
  std::vector<std::string> names;
  for_each_live(proc, [&](const fs::path& dir, std::string comm) {
    if (comm.size() == kCommLimit) comm = full_name(dir, comm);
    names.push_back(text::lossy(comm));
  });
  return names;
}

std::vector<fs::path> executables_from_proc(const fs::path& proc) {
  std::vector<fs::path> exes;
  for_each_live(proc, [&](const fs::path& dir, const std::string&) {
    if (sandboxed(dir)) return;
    if (auto exe = executable_of(dir)) exes.push_back(std::move(*exe));
  });
  return exes;
}

std::vector<Process> processes_from_proc(const fs::path& proc) {
  std::vector<Process> out;
  for_each_live(proc, [&](const fs::path& dir, std::string comm) {
    const std::string pid = dir.filename().native();
    if (pid.size() > 10) return;
    const unsigned long long id = std::stoull(pid);
    if (id > UINT32_MAX) return;
    if (comm.size() == kCommLimit) comm = full_name(dir, comm);
    out.push_back(Process{static_cast<std::uint32_t>(id), text::lossy(comm), executable_of(dir)});
  });
  return out;
}

std::vector<std::string> names_from_ps(std::string_view output) {
  std::vector<std::string> names;
  for_each_ps_line(output, [&](std::string_view comm) { names.push_back(text::lossy(base_name(comm))); });
  return names;
}

std::vector<fs::path> executables_from_ps(std::string_view output) {
  std::vector<fs::path> exes;
  for_each_ps_line(output, [&](std::string_view comm) {
    if (comm.front() == '/') exes.emplace_back(std::string(comm));
  });
  return exes;
}

std::vector<std::string> running_names() {
#if defined(SORVEL_BUILT_FOR_macos)
  const process::Result r = process::run({"/bin/ps", "-axo", "stat=,comm="});
  return r.ok() ? names_from_ps(r.out) : std::vector<std::string>{};
#else
  return names_from_proc("/proc");
#endif
}

std::vector<fs::path> running_executables() {
#if defined(SORVEL_BUILT_FOR_macos)
  const process::Result r = process::run({"/bin/ps", "-axo", "stat=,comm="});
  return r.ok() ? executables_from_ps(r.out) : std::vector<fs::path>{};
#else
  return executables_from_proc("/proc");
#endif
}

std::vector<Process> running_processes() {
#if defined(SORVEL_BUILT_FOR_macos)
  return {};
#else
  return processes_from_proc("/proc");
#endif
}

}  // namespace sorvel::procs
