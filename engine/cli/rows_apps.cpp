// Dispatch rows of the application inventory and the startup items.
#include "cli/dispatch.h"
#include "cli/forms_apps.h"
#include "cli/forms_tweaks.h"
#include "core/inventory/apps.h"
#include "core/inventory/startup.h"

namespace sorvel::cli {

nlohmann::json row(const cmd::Apps&, Context& context) {
  return result_object("apps_report", "report", apps::apps(context.env, context.sink));
}

nlohmann::json row(const cmd::Uninstall& command, Context& context) {
  const apps::UninstallRequest request{command.app, command.leftover};
  return result_object("uninstall_report", "report", apps::uninstall(context.env, request, context.sink));
}

nlohmann::json row(const cmd::Startup&, Context& context) {
  return result_object("startup_report", "report", startup::startup(context.env));
}

nlohmann::json row(const cmd::StartupRemove& command, Context& context) {
  return result_object("startup_remove_report", "report", startup::startup_remove(context.env, command.item));
}

nlohmann::json row(const cmd::StartupToggle& command, Context& context) {
  // The command line lets exactly one of --on and --off through.
  return result_object("tweak_report", "report", startup::startup_toggle(context.env, command.item, command.on));
}

}  // namespace sorvel::cli
