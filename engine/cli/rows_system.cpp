// Dispatch rows of `system` and `machine`.
#include "cli/dispatch.h"
#include "cli/forms_system.h"
#include "core/machine.h"
#include "core/system.h"

namespace sorvel::cli {

nlohmann::json row(const cmd::System& command, Context& context) {
  const system::SystemInfo info = system::system_info(context.env);
  nlohmann::json result = nlohmann::json::object();
  result["event"] = "system";
  result["health"] = system::health(info, command.junk_bytes);
  result["system"] = info;
  return result;
}

nlohmann::json row(const cmd::Machine&, Context& context) {
  nlohmann::json result = nlohmann::json::object();
  result["event"] = "machine";
  result["machine"] = machine::detect(context.env);
  return result;
}

}  // namespace sorvel::cli
