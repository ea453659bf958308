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

int report_internal_failure(std::string_view what) {
  std::string line = "sorvel-engine: internal failure: ";
  line += text::lossy(what);
  line += '\n';
  write_fd(STDERR_FILENO, line);
  return kInternalFailure;
}

}  // namespace sorvel::cli
