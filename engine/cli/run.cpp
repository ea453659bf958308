#include "cli/run.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <system_error>

#include "cli/dispatch.h"
#include "cli/output.h"
#include "core/base/text.h"

namespace sorvel::cli {
namespace {

int finish(const ParseExit& exit) {
  write_fd(STDOUT_FILENO, exit.out);
  write_fd(STDERR_FILENO, exit.err);
  return exit.status;
}

// Set from a signal handler: only a lock-free atomic may be.
std::atomic<bool> stop_asked{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// The signals that ask a job to stop, and whether this run catches each.
struct StopSignal {
  int number;
  bool caught;
};
StopSignal stop_signals[] = {{SIGTERM, false}, {SIGINT, false}};

// Async-signal-safe: sigaction and a lock-free store. Both signals are held
// while it runs (see stop_at_signal), so a second one, of either kind, comes
// after the first has put the default back, and ends the process.
void ask_to_stop(int) {
  struct sigaction end {};
  end.sa_handler = SIG_DFL;
  sigemptyset(&end.sa_mask);
  for (const StopSignal& s : stop_signals) {
    if (s.caught) ::sigaction(s.number, &end, nullptr);
  }
  stop_asked.store(true);
}

[[noreturn]] void on_terminate() noexcept {
  std::string what = "terminate called without an active exception";
  if (const std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
      what = "an exception of unknown type";
    }
  }
  report_internal_failure(what);
  std::_Exit(kInternalFailure);
}

}  // namespace

std::variant<Env, ParseExit> make_env(const Cli& cli) {
  if (!cli.home) return Env::from_system();
  Platform platform = built_for();
  if (cli.platform) {
    const auto parsed = PlatformParse::parse(*cli.platform);
    if (!parsed) return ParseExit{2, {}, "unknown platform; use macos, windows or linux\n"};
    platform = *parsed;
  }
  // A relative home would leave every derived path relative, and the test
  // home's confinement checks would compare relative paths with absolute
  // ones. Anchor it at the current folder, without resolving links.
  std::filesystem::path home = *cli.home;
  if (home.is_relative()) {
    std::error_code ec;
    auto absolute = std::filesystem::absolute(home, ec);
    if (!ec) home = std::move(absolute);
  }
  // A ".." in the home (as in "--home ../h") would make every path below it
  // look like an escape to the protected-path guard: resolve such a home the
  // way the system does, through its links.
  if (std::any_of(home.begin(), home.end(), [](const std::filesystem::path& part) { return part == ".."; })) {
    std::error_code ec;
    auto resolved = std::filesystem::weakly_canonical(home, ec);
    if (!ec) home = std::move(resolved);
  }
  return Env::sandboxed(platform, std::move(home));
}

int run(const std::vector<std::string>& args) {
  auto parsed = parse_command_line(args);
  if (const auto* exit = std::get_if<ParseExit>(&parsed)) return finish(*exit);
  const Cli& cli = std::get<Cli>(parsed);

  auto built = make_env(cli);
  if (const auto* exit = std::get_if<ParseExit>(&built)) return finish(*exit);
  const Env& env = std::get<Env>(built);

  Context context{env, emit_event_line};
  dispatch(cli.command, context);
  return 0;
}

void prepare_process() {
  ::signal(SIGPIPE, SIG_IGN);
  std::set_terminate(on_terminate);
}

const std::atomic<bool>& stop_at_signal() {
  struct sigaction ask {};
  ask.sa_handler = ask_to_stop;
  sigemptyset(&ask.sa_mask);
  for (const StopSignal& s : stop_signals) sigaddset(&ask.sa_mask, s.number);
  // Writes and reads interrupted by the handler go on.
  ask.sa_flags = SA_RESTART;
  // Which ones are caught is settled before the first can arrive.
  for (StopSignal& s : stop_signals) {
    struct sigaction was {};
    s.caught = ::sigaction(s.number, nullptr, &was) == 0 && was.sa_handler != SIG_IGN;
  }
  for (const StopSignal& s : stop_signals) {
    if (s.caught) ::sigaction(s.number, &ask, nullptr);
  }
  return stop_asked;
}

int report_internal_failure(std::string_view what) {
  std::string line = "sorvel-engine: internal failure: ";
  line += text::lossy(what);
  line += '\n';
  write_fd(STDERR_FILENO, line);
  return kInternalFailure;
}

}  // namespace sorvel::cli
