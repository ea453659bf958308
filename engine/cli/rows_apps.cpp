// Dispatch rows of the application inventory and the startup items.
#include "cli/dispatch.h"
#include "cli/forms_apps.h"
#include "core/apps.h"
#include "core/startup.h"

namespace sorvel::cli {

nlohmann::json row(const cmd::Apps&, Context& context) {
  return {{"event", "apps_report"}, {"report", apps::apps(context.env, context.sink)}};
}

nlohmann::json row(const cmd::Uninstall& command, Context& context) {
  const apps::UninstallRequest request{command.app, command.leftover};
  return {{"event", "uninstall_report"}, {"report", apps::uninstall(context.env, request, context.sink)}};
}

nlohmann::json row(const cmd::Startup&, Context& context) {
  return {{"event", "startup_report"}, {"report", startup::startup(context.env)}};
}

nlohmann::json row(const cmd::StartupRemove& command, Context& context) {
  return {{"event", "startup_remove_report"}, {"report", startup::startup_remove(context.env, command.item)}};
}

}  // namespace sorvel::cli
