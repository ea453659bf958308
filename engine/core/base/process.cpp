#include "core/base/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>

extern char** environ;

namespace sorvel::process {
namespace {

struct Pipe {
  int fd[2] = {-1, -1};
  bool open() { return ::pipe2(fd, O_CLOEXEC) == 0; }
  void close_end(int i) {
    if (fd[i] >= 0) ::close(fd[i]);
    fd[i] = -1;
  }
  ~Pipe() {
    close_end(0);
    close_end(1);
  }
};

// How long a tool's group gets to end after SIGTERM before SIGKILL.
constexpr std::chrono::milliseconds kTermGrace{500};
// How long the outputs are still read once the tool itself has exited.
constexpr std::chrono::milliseconds kLeftoverGrace{200};

// Tells when a child has exited without reaping it: a process descriptor
// where the kernel has them, otherwise a non-reaping wait on each look.
class ExitWatch {
 public:
  explicit ExitWatch(pid_t pid) : pid_(pid) {
#ifdef SYS_pidfd_open
    fd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd_ >= 0) ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
#endif
  }
  ~ExitWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  ExitWatch(const ExitWatch&) = delete;
  ExitWatch& operator=(const ExitWatch&) = delete;

  int fd() const { return fd_; }

  bool exited() {
    if (exited_) return true;
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
      exited_ = info.si_pid == pid_;
    } else if (errno == ECHILD) {
      exited_ = true;
    }
    return exited_;
  }

  // Waits up to `limit` for the exit.
  bool wait_for_exit(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!exited()) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= until) return false;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1;
      if (fd_ >= 0) {
        pollfd p{fd_, POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(left));
      } else {
        ::usleep(static_cast<useconds_t>(std::min<long long>(left, 20) * 1000));
      }
    }
    return true;
  }

 private:
  pid_t pid_;
  int fd_ = -1;
  bool exited_ = false;
};

// Ends the tool's process group: SIGTERM, a short grace, then SIGKILL for
// whatever of the group is left. The tool is not reaped yet, so the group's
// id cannot have been handed to anyone else.
void end_group(pid_t pid, ExitWatch& child) {
  ::kill(-pid, SIGTERM);
  child.wait_for_exit(kTermGrace);
  ::kill(-pid, SIGKILL);
  // A tool that left the group for one of its own is still ended itself.
  ::kill(pid, SIGKILL);
  child.wait_for_exit(kTermGrace);
}

std::vector<std::string> child_environment(const std::map<std::string, std::string>& extra) {
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e) {
    std::string entry(*e);
    const auto eq = entry.find('=');
    const std::string name = entry.substr(0, eq);
    if (extra.count(name)) continue;
    out.push_back(std::move(entry));
  }
  for (const auto& [k, v] : extra) out.push_back(k + "=" + v);
  return out;
}

std::vector<char*> c_strings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

Result run(const std::vector<std::string>& argv_in, const Options& options) {
  Result result;
  if (argv_in.empty()) {
    result.start_error = "no program given";
    return result;
  }
  Pipe out, err, in;
  if (!out.open() || !err.open() || (options.input && !in.open())) {
    result.start_error = std::strerror(errno);
    return result;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.input) {
    posix_spawn_file_actions_adddup2(&actions, in.fd[0], 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // The engine may hold signals while it records a change; the tool never
  // inherits that.
  sigset_t nothing_blocked;
  sigemptyset(&nothing_blocked);
  posix_spawnattr_setsigmask(&attr, &nothing_blocked);
  // A group of its own, so that the tool and whatever it starts can be
  // ended together without reaching anything else.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

  std::vector<std::string> args = argv_in;
  std::vector<std::string> envs = child_environment(options.env);
  auto argv = c_strings(args);
  auto envp = c_strings(envs);

  pid_t pid = -1;
  const bool use_path = options.search_path && argv_in[0].find('/') == std::string::npos;
  const int rc = use_path ? ::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), envp.data())
                          : ::posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    result.start_error = std::strerror(rc);
    return result;
  }
  result.started = true;
  out.close_end(1);
  err.close_end(1);
  in.close_end(0);

  // Until it is reaped (at the very end), the child's id and its group's id
  // stay ours, so signalling the group can never reach a stranger.
  ExitWatch child(pid);

  // Feed standard input while draining both outputs, so that no side can
  // fill a pipe and stall the other.
  std::size_t input_pos = 0;
  if (options.input) {
    ::fcntl(in.fd[1], F_SETFL, O_NONBLOCK);
    if (options.input->empty()) in.close_end(1);
  }
  const auto deadline = std::chrono::steady_clock::now() + options.time_limit;
  // Once the tool has exited, whatever it started may hold its outputs open;
  // what they write within a short while is still taken, then they are left.
  std::optional<std::chrono::steady_clock::time_point> leftovers_until;
  char buf[65536];
  for (;;) {
    const bool exited = child.exited();
    if (exited && !leftovers_until) leftovers_until = std::chrono::steady_clock::now() + kLeftoverGrace;
    const bool reading = out.fd[0] >= 0 || err.fd[0] >= 0;
    if (exited && !reading) break;
    const auto now = std::chrono::steady_clock::now();
    if (leftovers_until && now >= *leftovers_until) break;
    if (now >= deadline) {
      if (!exited) {
        end_group(pid, child);
        result.timed_out = true;
      }
      break;
    }
    auto until = deadline;
    if (leftovers_until) until = std::min(until, *leftovers_until);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count() + 1;
    pollfd fds[4];
    int n = 0;
    int out_i = -1, err_i = -1, in_i = -1;
    if (out.fd[0] >= 0) { fds[n] = {out.fd[0], POLLIN, 0}; out_i = n++; }
    if (err.fd[0] >= 0) { fds[n] = {err.fd[0], POLLIN, 0}; err_i = n++; }
    if (in.fd[1] >= 0) { fds[n] = {in.fd[1], POLLOUT, 0}; in_i = n++; }
    if (!exited && child.fd() >= 0) fds[n++] = {child.fd(), POLLIN, 0};
    // Without a process descriptor the exit is looked for on a short tick.
    const long long tick = child.fd() >= 0 || exited ? 1000 : 20;
    const int ready = ::poll(fds, static_cast<nfds_t>(n), static_cast<int>(std::min<long long>(left, tick)));
    if (ready < 0) {
      if (errno == EINTR) continue;
      // poll itself failing leaves nothing to wait on: end the tool rather
      // than wait for it without a limit.
      if (!child.exited()) {
        end_group(pid, child);
        result.timed_out = true;
      }
      break;
    }
    auto drain = [&](int idx, Pipe& p, std::string& sink) {
      if (idx < 0 || !(fds[idx].revents & (POLLIN | POLLHUP | POLLERR))) return;
      const ssize_t got = ::read(p.fd[0], buf, sizeof buf);
      if (got > 0) {
        sink.append(buf, static_cast<std::size_t>(got));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        p.close_end(0);
      }
    };
    drain(out_i, out, result.out);
    drain(err_i, err, result.err);
    if (in_i >= 0 && (fds[in_i].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const std::string& data = *options.input;
      const ssize_t put = ::write(in.fd[1], data.data() + input_pos, data.size() - input_pos);
      if (put > 0) input_pos += static_cast<std::size_t>(put);
      if (put < 0 && errno != EAGAIN && errno != EINTR) input_pos = data.size();
      if (input_pos >= data.size()) in.close_end(1);
    }
  }
  in.close_end(1);

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

bool spawn_detached(const std::vector<std::string>& argv_in) {
  if (argv_in.empty()) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  std::vector<std::string> args = argv_in;
  auto argv = c_strings(args);
  pid_t pid = -1;
  const bool use_path = argv_in[0].find('/') == std::string::npos;
  const int rc = use_path ? ::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ)
                          : ::posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return false;
  // Reap it in the background so it never lingers as a zombie of ours.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace sorvel::process
