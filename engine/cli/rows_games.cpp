// Rows of the preinstalled-application and game subcommands.
#include "cli/dispatch.h"
#include "cli/forms_games.h"
#include "cli/forms_tweaks.h"
#include "core/inventory/debloat.h"
#include "core/inventory/gaming.h"
#include "core/system/tweaks/service.h"

namespace sorvel::cli {

nlohmann::json row(const cmd::Preinstalled&, Context& c) {
  // The list goes under "apps" inside the report object rather than being the report itself.
  return result_object("preinstalled", "report", {{"apps", debloat::preinstalled(c.env)}});
}

nlohmann::json row(const cmd::PreinstalledRemove& o, Context& c) {
  // Remove and restore both end with a debloat_report event, their outcomes under "outcomes".
  return result_object("debloat_report", "report", {{"outcomes", debloat::remove(c.env, o.ids)}});
}

nlohmann::json row(const cmd::PreinstalledRestore& o, Context& c) {
  return result_object("debloat_report", "report", {{"outcomes", debloat::restore(c.env, o.ids)}});
}

nlohmann::json row(const cmd::Games&, Context& c) {
  return result_object("games", "report", gaming::games(c.env));
}

nlohmann::json row(const cmd::GameModeStart& o, Context& c) {
  // The flags are negated, so by default both the power and the priority change are asked for;
  // --no-power or --no-priority turns one off.
  return result_object("game_mode_report", "report", gaming::start(c.env, o.pid, !o.no_power, !o.no_priority));
}

nlohmann::json row(const cmd::GameModeStop&, Context& c) {
  return result_object("game_mode_report", "report", gaming::stop(c.env));
}

nlohmann::json row(const cmd::GameModeStatus&, Context& c) {
  return result_object("game_mode_status", "status", gaming::status(c.env));
}

// Switches one game's network priority: the generated "qos:" tweak, applied
// after the catalogue tweak that lets Windows honour the marking, or undone
// alone (the catalogue tweak stays).
nlohmann::json row(const cmd::GameNetwork& o, Context& c) {
  // Without --name the process string is passed as the second argument too.
  tweaks::Tweak tweak = gaming::network_priority_tweak(o.process, o.name.value_or(o.process));
  // The id is copied now because the tweak is moved into the service on the next lines and the id
  // is still needed for the apply or undo list.
  const std::string id = tweak.id;
  tweaks::Tweaks service = tweaks::Tweaks::for_env(c.env);
  // The generated tweak is added to this service's list, so the id passed below can be found in
  // it.
  service.tweaks().push_back(std::move(tweak));
  const tweaks::TweakReport report =
      o.on ? service.apply({"win.network.qos_marking", id}, false, c.sink) : service.undo({id}, c.sink);
  return result_object("tweak_report", "report", report);
}

}  // namespace sorvel::cli
