// Rows whose operations are not in this build yet. Each one is an internal
// failure (status 101, message on standard error), never a made-up result.
// When an area's operations land, its rows move to that area's own
// rows_<area>.cpp and leave this file.
#include <stdexcept>

#include "cli/dispatch.h"

namespace sorvel::cli {

nlohmann::json row(const cmd::StartupToggle&, Context&) {
  throw std::runtime_error("startup-toggle is not available in this build yet");
}

}  // namespace sorvel::cli
