#include "cli/output.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace sorvel::cli {
namespace {

// Standard output is written with write(2) directly: one call per line (or a
// short loop), no stdio buffer to flush, and errors (a closed pipe, a full
// device) simply dropped.
void write_all(const std::string& line) {
  const char* p = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    const ssize_t n = ::write(STDOUT_FILENO, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

}  // namespace

void emit_result_line(const nlohmann::json& value) {
  // nlohmann::json keeps object keys in a std::map<std::string>, which
  // orders them by unsigned byte comparison: the order the line needs.
  std::string line = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  line += '\n';
  write_all(line);
}

void emit_event_line(EngineEvent event) {
  std::string line;
  line.reserve(128);
  write_event(event, line);
  line += '\n';
  write_all(line);
}

}  // namespace sorvel::cli
