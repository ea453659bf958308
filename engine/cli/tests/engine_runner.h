#pragma once
// Running the built sorvel-engine from black-box tests: a run with its
// standard output, standard error and exit status, and a temporary test home.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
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
  std::vector<std::string> strings{SORVEL_ENGINE_PATH};
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  ::close(fds[0]);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDERR_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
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
