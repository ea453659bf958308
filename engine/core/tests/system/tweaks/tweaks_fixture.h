#pragma once
// A test home with a simulated system: seeding "sim-system.json" and
// "machine.json", building the run's tweak service on it, and reading back
// what the run left in the simulated system and the journal.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/tests/engine_runner.h"
#include "core/base/file_reader.h"
#include "core/base/json_read.h"
#include "core/system/tweaks/service.h"
#include "core/system/tweaks/sim_system.h"

namespace sorvel::test {

class SimHome {
 public:
  explicit SimHome(Platform platform) : platform_(platform) {}

  const std::filesystem::path& path() const { return home_.path(); }
  std::filesystem::path data() const { return home_.path() / ".sorvel"; }
  Env env() const { return Env::sandboxed(platform_, home_.path()); }

  void seed(const tweaks::SimState& state) const {
    home_.write(".sorvel/sim-system.json", tweaks::sim_state_text(state));
  }
  void machine(const nlohmann::json& facts) const { home_.write(".sorvel/machine.json", facts.dump()); }
  void journal_text(const std::string& text) const { home_.write(".sorvel/tweaks-journal.json", text); }

  tweaks::Tweaks service() const { return tweaks::Tweaks::for_env(env()); }

  // The simulated state as the file holds it now (empty when missing).
  tweaks::SimState state() const {
    const auto bytes = reader::read_file(data() / "sim-system.json", reader::state_file_limit);
    return bytes ? tweaks::read_sim_state(*bytes) : tweaks::SimState{};
  }
  // A stored value, none when the location was never written or seeded.
  std::optional<tweaks::Observed> value(const tweaks::Location& location) const {
    const tweaks::SimState s = state();
    const auto it = s.values.find(tweaks::location_key(location));
    if (it == s.values.end()) return std::nullopt;
    return it->second;
  }
  tweaks::Journal journal() const { return tweaks::Journal::load(data() / "tweaks-journal.json"); }

 private:
  Platform platform_;
  TestHome home_;
};

// A value as a location holds it once written.
inline tweaks::Observed present(const nlohmann::json& v) { return tweaks::Observed::present(v); }

// A sink that keeps the progress events it is given.
struct EventLog {
  std::vector<ProgressEvent> events;
  ProgressSink sink() {
    return [this](EngineEvent e) { events.push_back(std::get<ProgressEvent>(std::move(e))); };
  }
  std::vector<std::string> details() const {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e.detail.value_or(""));
    return out;
  }
};

}  // namespace sorvel::test
