/*
 * Writes the engine's JSON lines to standard output through write_fd, which calls write(2) until
 * every byte is out, retrying on EINTR and giving up on any other error. Built results are dumped
 * whole. Streamed results are written through JsonText as they are made. Each progress event is
 * first formatted into one string.
 */
#include "cli/output.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace sorvel::cli {

void write_fd(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void emit_result_line(const nlohmann::json& value) {
  // nlohmann::json keeps object keys in a std::map<std::string>, which
  // orders them by unsigned byte comparison: the order the line needs.
  std::string line = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  line += '\n';
  write_fd(STDOUT_FILENO, line);
}

void emit_result_line(const StreamedResult& result) {
  JsonText out(STDOUT_FILENO);
  const auto event = [&] { out.key("event").string(result.event); };
  const auto value = [&] {
    out.key(result.key);
    result.write(out);
  };
  out.raw("{");
  // Keeps the two keys in byte order, as dumped lines have them: "report" sorts after "event", so
  // it goes second.
  if (result.key < std::string_view("event")) {
    value();
    out.raw(",");
    event();
  } else {
    event();
    out.raw(",");
    value();
  }
  out.raw("}\n");
  out.end();
}

void emit_event_line(EngineEvent event) {
  std::string line;
  line.reserve(128);
  write_event(event, line);
  line += '\n';
  write_fd(STDOUT_FILENO, line);
}

}  // namespace sorvel::cli
