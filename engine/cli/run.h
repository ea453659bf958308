#pragma once
// The run frame: one subcommand per process, from the command line to the
// exit status.
#include <atomic>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/commands.h"
#include "core/base/env.h"

namespace sorvel::cli {

// The exit status after an internal failure.
inline constexpr int kInternalFailure = 101;

// The run's environment: the real machine without --home, else a test home
// for the --platform named (the built-for platform when none). A relative
// home is taken against the current folder. An unknown platform name ends
// the run with status 2 and the engine's own message.
std::variant<Env, ParseExit> make_env(const Cli& cli);

// Parses `args` (args[0] is the program path), builds the environment and
// runs the chosen subcommand. Returns the exit status; help, version and
// usage errors are written here too.
int run(const std::vector<std::string>& args);

// Process set-up done before anything else: SIGPIPE ignored (a write to a
// closed pipe then fails instead of ending the process), and a terminate
// handler that reports any uncaught exception, also one escaping a worker
// thread, as an internal failure.
void prepare_process();

// The cancel flag of a job that removes items one at a time (`clean`,
// `trash-files`), for the caller that kills the engine to stop it: from this
// call on, the first SIGTERM or SIGINT sets the flag instead of ending the
// process, so that the job stops after what it is on, tells of it and
// writes its report; the signals then end the process again, so a second
// one ends it at once. A signal the engine was started with ignored stays
// ignored. Meant to be called just before the job, and kept so until the
// process ends, the result line included.
const std::atomic<bool>& stop_at_signal();

// Writes "sorvel-engine: internal failure: WHAT" on standard error and
// returns kInternalFailure.
int report_internal_failure(std::string_view what);

}  // namespace sorvel::cli
