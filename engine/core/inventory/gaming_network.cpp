// Per-game network priority: the generated "qos:" tweak and the games whose
// tweak is applied.
#include "core/inventory/gaming.h"
#include "core/base/text.h"
#include "core/system/tweaks/data_dir.h"
#include "core/system/tweaks/journal.h"

namespace sorvel::gaming {
namespace {
// Every generated network tweak id starts with this prefix, which is how `network_priority` picks
// them out of the journal.
constexpr std::string_view qos_prefix = "qos:";
}  // namespace

tweaks::Tweak network_priority_tweak(std::string_view process, std::string_view name) {
  tweaks::Tweak t;
  // The id lower-cases the process, so "Game.exe" gives "qos:game.exe" and `network_priority`
  // returns "game.exe". The registry key keeps the original case.
  t.id = std::string(qos_prefix) + text::lower(process);
  t.platform = Platform::windows;
  t.category = tweaks::TweakCategory::network;
  t.title = Localized{"Prioridad de red para " + std::string(name), "Network priority for " + std::string(name)};
  t.description = Localized{
      "Marca el tráfico del juego como interactivo para que el router lo envíe primero, si lo respeta.",
      "Tags the game's traffic as interactive so the router sends it first, if it honors the tag."};
  t.impact = tweaks::Impact::low;
  t.reboot = tweaks::Reboot::restart;
  t.recommended = false;
  const std::string key = "SOFTWARE\\Policies\\Microsoft\\Windows\\QoS\\Sorvel - " + std::string(process);
  // Every value is written as a registry string. A "*" entry applies to any port, address or
  // protocol.
  const std::pair<const char*, std::string> values[] = {
      {"Version", "1.0"},      {"Application Name", std::string(process)},
      {"Protocol", "*"},       {"Local Port", "*"},
      {"Local IP", "*"},       {"Local IP Prefix Length", "*"},
      {"Remote Port", "*"},    {"Remote IP", "*"},
      {"Remote IP Prefix Length", "*"}, {"DSCP Value", "46"},
      {"Throttle Rate", "-1"},
  };
  for (const auto& [value_name, data] : values)
    t.actions.push_back(tweaks::action::Registry{tweaks::Hive::HKLM, key, value_name, tweaks::reg::String{data}});
  return t;
}

std::vector<std::string> network_priority(const Env& env) {
  const auto journal = tweaks::Journal::load(tweaks::data_dir(env) / tweaks::journal_file_name);
  std::vector<std::string> out;
  for (const auto& e : journal.entries)
    if (e.tweak_id.rfind(qos_prefix, 0) == 0) out.push_back(e.tweak_id.substr(qos_prefix.size()));
  return out;
}

}  // namespace sorvel::gaming
