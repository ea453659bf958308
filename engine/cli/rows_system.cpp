// Dispatch rows of `system` and `machine`.
#include "cli/dispatch.h"
#include "cli/forms_system.h"
#include "core/system/machine.h"
#include "core/system/system.h"

namespace sorvel::cli {

nlohmann::json row(const cmd::System& command, Context& context) {
  const system::SystemInfo info = system::system_info(context.env);
  nlohmann::json result = result_object("system", "system", info);
  // Health is worked out from the info just read plus the junk size given on the command line, and
  // added as a third key beside "event" and "system".
  result["health"] = system::health(info, command.junk_bytes);
  return result;
}

nlohmann::json row(const cmd::Machine&, Context& context) {
  return result_object("machine", "machine", machine::detect(context.env));
}

}  // namespace sorvel::cli
