#pragma once
// The simulated machine of a test home: every read, write, relaunch and
// restore-point request of a run under --home goes to a `SimState` kept in
// "sim-system.json" in the engine's data folder, saved after each change.
// It answers for every kind of setting, Windows kinds included, whatever
// the run's platform. Whoever prepares a test home may seed the file
// (values, administrator-only locations) and read it afterwards.
#include <filesystem>
#include <string>

#include "core/system/tweaks/access.h"
#include "core/system/tweaks/sim_state.h"

namespace sorvel::tweaks {

// The compact JSON text of a location ("kind" first, then its fields in
// declaration order), the key of its value in the simulated state.
std::string location_key(const Location& location);

// The file text of a state: two-space indentation, keys in declaration
// order, values by ascending key, no line feed after the final brace.
std::string sim_state_text(const SimState& state);

class SimSystem final : public SystemAccess {
 public:
  // Reads the file; a missing, unreadable or malformed one gives an empty
  // state (the file is left as it is until the first change rewrites it).
  static SimSystem open(const std::filesystem::path& path);

  // Writes the state to its file; failures are ignored (the change then
  // lasts for this run only).
  void save() const;

  // A stored value, or: registry and defaults absent; launchd and autostart
  // enabled; service, scheduled task, power setting and GNOME key not
  // applicable until seeded.
  ReadResult read(const Location& location) const override;
  // Refused for administrator-only locations; not applicable for unseeded
  // services, tasks, power settings and GNOME keys; else stored and saved.
  WriteResult write(const Location& location, const Observed& value) override;
  void relaunch(RelaunchApp app) override;
  // Appends a point with id "<count + 1>" and no date.
  RestorePointReport create_restore_point(std::string_view description) override;
  RestorePointList restore_points() const override;
  RestorePointReport enable_restore_points() const override;

  const SimState& state() const { return state_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  SimSystem(SimState state, std::filesystem::path path) : state_(std::move(state)), path_(std::move(path)) {}

  SimState state_;
  std::filesystem::path path_;
};

}  // namespace sorvel::tweaks
