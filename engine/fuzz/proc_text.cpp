// The process listing's text readers: a /proc folder holding one process
// written from the input, and the output of `ps -axo stat=,comm=`. The input
// is
//   pid NUL stat NUL cmdline NUL exe-link NUL ps-output
// (a pid of anything but digits becomes "1").
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "core/base/procs.h"
#include "fuzz_input.h"

using namespace sorvel;

namespace {

// Kept on the heap, never destroyed: the handler that removes the folder at
// exit runs after the statics made before it are gone.
const std::filesystem::path& scratch() {
  static const auto* const dir = [] {
    const auto* p = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                              ("sorvel-fuzz-proc-" + std::to_string(::getpid())));
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(scratch(), ec);
    });
    return p;
  }();
  return *dir;
}

}  // namespace

SORVEL_FUZZ_TARGET(proc_text) {
  fuzz::Input in(data, size);
  std::string_view pid = in.piece();
  if (pid.empty() || pid.size() > 24 || pid.find_first_not_of("0123456789") != std::string_view::npos) pid = "1";
  const std::string_view stat = in.piece();
  const std::string_view cmdline = in.piece();
  const std::string exe(in.piece());
  const std::string_view ps = in.rest();

  std::error_code ec;
  std::filesystem::remove_all(scratch(), ec);
  const std::filesystem::path dir = scratch() / std::filesystem::path(pid);
  std::filesystem::create_directories(dir, ec);
  if (ec) std::abort();
  fuzz::write_whole(dir / "stat", stat);
  fuzz::write_whole(dir / "cmdline", cmdline);
  if (!exe.empty() && ::symlink(exe.c_str(), (dir / "exe").c_str()) != 0) {
    // a link that cannot be made (a name too long): the process has no executable
  }

  procs::names_from_proc(scratch());
  procs::executables_from_proc(scratch());
  procs::processes_from_proc(scratch());
  procs::names_from_ps(ps);
  procs::executables_from_ps(ps);
  return 0;
}
