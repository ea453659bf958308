#pragma once
// The engine's one way to run an outside program: an argument vector (never a
// shell), standard output and standard error drained together, a time limit.
//
// Each program runs in a process group of its own. The wait has a deadline
// whatever the program does with its outputs: at the time limit the whole
// group gets SIGTERM, then SIGKILL after a short grace, and the run counts as
// timed out. Once the program has exited, what it started is given a short
// while to finish writing and is then left alone (its outputs are no longer
// read).
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sorvel::process {

struct Options {
  // The program's group is ended when it is still running after this long.
  std::chrono::milliseconds time_limit{std::chrono::seconds(120)};
  // Bytes written to the program's standard input; none leaves it on /dev/null.
  std::optional<std::string> input;
  // Extra or replaced environment variables for the child.
  std::map<std::string, std::string> env;
  // Search PATH for argv[0] when it holds no "/".
  bool search_path = true;
};

struct Result {
  bool started = false;     // false: the program could not be started
  bool timed_out = false;   // ended at the time limit
  int exit_code = -1;       // exit status, or -1 when killed by a signal
  int signal = 0;           // the signal that ended it, if any
  std::string out;          // everything written to standard output
  std::string err;          // everything written to standard error
  std::string start_error;  // why it could not be started

  // Started, ran to its end within the limit and exited with status 0.
  bool ok() const { return started && !timed_out && exit_code == 0; }
};

Result run(const std::vector<std::string>& argv, const Options& options = {});

// Starts a program detached from the engine (standard streams on /dev/null,
// its own session) and does not wait for it. False when it could not start.
bool spawn_detached(const std::vector<std::string>& argv);

}  // namespace sorvel::process
