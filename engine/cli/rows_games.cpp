// Rows of the preinstalled-application and game subcommands.
#include "cli/dispatch.h"
#include "cli/forms_games.h"
#include "core/debloat.h"
#include "core/gaming.h"

namespace sorvel::cli {

nlohmann::json row(const cmd::Preinstalled&, Context& c) {
  return {{"event", "preinstalled"}, {"report", {{"apps", debloat::preinstalled(c.env)}}}};
}

nlohmann::json row(const cmd::PreinstalledRemove& o, Context& c) {
  return {{"event", "debloat_report"}, {"report", {{"outcomes", debloat::remove(c.env, o.ids)}}}};
}

nlohmann::json row(const cmd::PreinstalledRestore& o, Context& c) {
  return {{"event", "debloat_report"}, {"report", {{"outcomes", debloat::restore(c.env, o.ids)}}}};
}

nlohmann::json row(const cmd::Games&, Context& c) {
  return {{"event", "games"}, {"report", gaming::games(c.env)}};
}

nlohmann::json row(const cmd::GameModeStart& o, Context& c) {
  return {{"event", "game_mode_report"}, {"report", gaming::start(c.env, o.pid, !o.no_power, !o.no_priority)}};
}

nlohmann::json row(const cmd::GameModeStop&, Context& c) {
  return {{"event", "game_mode_report"}, {"report", gaming::stop(c.env)}};
}

nlohmann::json row(const cmd::GameModeStatus&, Context& c) {
  return {{"event", "game_mode_status"}, {"status", gaming::status(c.env)}};
}

}  // namespace sorvel::cli
