#pragma once
// The simulated machine of a test home, kept in "sim-system.json" in the
// engine's data folder: the settings it knows, the locations reserved to
// administrators, the restore points made and the relaunch requests.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/system/tweaks/model.h"
#include "core/system/tweaks/reports.h"

namespace sorvel::tweaks {

inline constexpr std::string_view sim_system_file_name = "sim-system.json";

struct SimState {
  // Keyed by the compact JSON text of a location; ordered by key bytes.
  std::map<std::string, Observed> values;
  std::vector<std::string> admin_only;  // location texts whose writes need an administrator
  std::vector<RestorePoint> restore_points;  // oldest first
  std::vector<RelaunchApp> relaunched;       // every request, in order, repeats included
  bool operator==(const SimState&) const = default;
};

// Reads the bytes of "sim-system.json": every key defaults to empty (and
// refuses null); a key repeated inside "values" keeps its later value, and
// the keys there are not checked. Fails with json::ReadError.
SimState read_sim_state(std::string_view bytes);

}  // namespace sorvel::tweaks
