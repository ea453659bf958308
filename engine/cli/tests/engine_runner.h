#pragma once
// Running the built sorvel-engine from black-box tests: a run with its
// standard output, standard error and exit status, one followed line by line
// as it runs, and a temporary test home.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/base/process.h"

namespace sorvel::test {

struct EngineRun {
  int status = -1;  // exit status; -1 when the engine did not exit normally
  std::string out;
  std::string err;
  int ended_by = 0;  // the signal that ended the engine, when one did

  // Standard output as JSON lines; throws when a line is not JSON.
  std::vector<nlohmann::json> lines() const {
    std::vector<nlohmann::json> parsed;
    std::istringstream stream(out);
    for (std::string line; std::getline(stream, line);) parsed.push_back(nlohmann::json::parse(line));
    return parsed;
  }
  // The last line (the result line of a run that ended with status 0).
  nlohmann::json result() const {
    const auto all = lines();
    if (all.empty()) throw std::runtime_error("the engine wrote no line; stderr: " + err);
    return all.back();
  }
};

// The built engine's command line with `args` (the program path is added),
// as execv takes it: made before a fork, so that the child only calls
// execv(program(), argv()).
class EngineArgv {
 public:
  explicit EngineArgv(const std::vector<std::string>& args) : strings_{SORVEL_ENGINE_PATH} {
    strings_.insert(strings_.end(), args.begin(), args.end());
    for (std::string& s : strings_) pointers_.push_back(s.data());
    pointers_.push_back(nullptr);
  }
  EngineArgv(const EngineArgv&) = delete;
  EngineArgv& operator=(const EngineArgv&) = delete;

  const char* program() const { return pointers_.front(); }
  char* const* argv() const { return pointers_.data(); }

 private:
  std::vector<std::string> strings_;
  std::vector<char*> pointers_;
};

// Runs the engine with `args` (the program path is added); `env` adds or
// replaces environment variables.
inline EngineRun run_engine(const std::vector<std::string>& args,
                            const std::map<std::string, std::string>& env = {}) {
  std::vector<std::string> argv{SORVEL_ENGINE_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  process::Options options;
  options.env = env;
  options.search_path = false;
  options.time_limit = std::chrono::seconds(60);
  const process::Result r = process::run(argv, options);
  if (!r.started) throw std::runtime_error("could not start the engine: " + r.start_error);
  return EngineRun{r.exit_code, r.out, r.err};
}

// Runs the engine with its standard output a pipe whose reading end is
// already closed, so that every write fails (EPIPE, and SIGPIPE unless the
// engine ignores it). Standard error goes to /dev/null. Returns the exit
// status, or 128 + the signal that ended it.
inline int run_engine_with_broken_stdout(const std::vector<std::string>& args) {
  const EngineArgv engine(args);
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  ::close(fds[0]);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDERR_FILENO);
    ::execv(engine.program(), engine.argv());
    ::_exit(127);
  }
  ::close(fds[1]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}

// The built engine running beside the test, its standard output read line
// by line as it comes, so that the test can act at a chosen point of it (a
// signal once a line is read). A pipe of `pipe_bytes` (when not 0) holds
// that much of its output unread: the engine then waits in its next write,
// so it cannot run far ahead of the test. Standard error is kept whole.
class RunningEngine {
 public:
  explicit RunningEngine(const std::vector<std::string>& args, int pipe_bytes = 0) {
    const EngineArgv engine(args);
    int out[2];
    int err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (pipe_bytes > 0 && ::fcntl(out[1], F_SETPIPE_SZ, pipe_bytes) < 0) throw std::runtime_error("F_SETPIPE_SZ failed");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::dup2(err[1], STDERR_FILENO);
      // As the application starts it, whatever the test was started with
      // (a shell's background job ignores SIGINT).
      ::signal(SIGINT, SIG_DFL);
      ::signal(SIGTERM, SIG_DFL);
      ::execv(engine.program(), engine.argv());
      ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ~RunningEngine() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(out_);
    ::close(err_);
  }
  RunningEngine(const RunningEngine&) = delete;
  RunningEngine& operator=(const RunningEngine&) = delete;

  // The next line of standard output without its line feed; none at its end.
  std::optional<std::string> next_line() {
    for (;;) {
      const auto end = out_text_.find('\n', read_to_);
      if (end != std::string::npos) {
        std::string line = out_text_.substr(read_to_, end - read_to_);
        read_to_ = end + 1;
        return line;
      }
      if (!read_more(out_, out_text_)) return std::nullopt;
    }
  }

  // The next line whose event is `event`, as JSON; none at the end.
  std::optional<nlohmann::json> next_event(const std::string& event) {
    while (const auto line = next_line()) {
      nlohmann::json parsed = nlohmann::json::parse(*line);
      if (parsed["event"] == event) return parsed;
    }
    return std::nullopt;
  }

  void signal(int number) const { ::kill(pid_, number); }

  // Stops the engine (SIGSTOP) and returns once it has stopped: signals
  // sent meanwhile wait until `signal(SIGCONT)`, and come together then.
  void pause() {
    ::kill(pid_, SIGSTOP);
    int status = 0;
    if (::waitpid(pid_, &status, WUNTRACED) == pid_ && !WIFSTOPPED(status)) ended_ = status;
  }

  // Reads the rest and waits for the end; the run's output holds every line,
  // those read before included.
  EngineRun finish() {
    while (read_more(out_, out_text_)) {
    }
    std::string err_text;
    while (read_more(err_, err_text)) {
    }
    int status = ended_.value_or(0);
    if (!ended_) ::waitpid(pid_, &status, 0);
    pid_ = -1;
    EngineRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, out_text_, err_text};
    if (WIFSIGNALED(status)) run.ended_by = WTERMSIG(status);
    return run;
  }

 private:
  static bool read_more(int fd, std::string& into) {
    char buf[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      into.append(buf, static_cast<std::size_t>(n));
      return true;
    }
  }

  pid_t pid_ = -1;
  std::optional<int> ended_;  // its wait status, when `pause` found it ended
  int out_ = -1;
  int err_ = -1;
  std::string out_text_;
  std::size_t read_to_ = 0;
};

// The space everything below `folder` takes, as the engine measures sizes:
// the allocated blocks of every entry, links counted and never followed.
inline std::uint64_t allocated_below(const std::filesystem::path& folder) {
  std::uint64_t sum = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    struct ::stat st;
    if (::lstat(entry.path().c_str(), &st) == 0) sum += static_cast<std::uint64_t>(st.st_blocks) * 512u;
  }
  return sum;
}

// A temporary folder to use as the engine's --home, removed at the end.
class TestHome {
 public:
  TestHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "sorvel-test-home-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TestHome() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TestHome(const TestHome&) = delete;
  TestHome& operator=(const TestHome&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Writes a file below the home (folders created), returns its path.
  std::filesystem::path write(const std::filesystem::path& relative, const std::string& content) const {
    const auto file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
    return file;
  }

  // Runs the engine with "--home HOME" (and "--platform P" when given)
  // before `args`.
  EngineRun run(const std::vector<std::string>& args, const std::string& platform = {},
                const std::map<std::string, std::string>& env = {}) const {
    std::vector<std::string> all{"--home", path_.string()};
    if (!platform.empty()) {
      all.push_back("--platform");
      all.push_back(platform);
    }
    all.insert(all.end(), args.begin(), args.end());
    return run_engine(all, env);
  }

 private:
  std::filesystem::path path_;
};

}  // namespace sorvel::test
