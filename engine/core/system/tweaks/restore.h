#pragma once
// Restore points on the real system: System Restore points on Windows
// (through PowerShell scripts), local Time Machine snapshots of the start-up
// volume on macOS ("/usr/bin/tmutil"), none on Linux. Every answer is a
// record; a failure is a status with a message. The simulated system's
// answers are in sim_system.h.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/system/tweaks/access.h"
#include "core/system/tweaks/reports.h"

namespace sorvel::tweaks {

// The description of the point made before applying tweaks.
inline constexpr std::string_view apply_restore_point_description = "Sorvel: antes de aplicar ajustes";

// The Windows scripts, exactly as run.
std::string_view restore_list_script();
std::string_view restore_enable_script();
// The creation script with the description as a PowerShell literal.
std::string restore_create_script(std::string_view description);

// The restore points printed by the listing script (standard output as
// text): a list of points, or one bare object; anything else gives none.
std::vector<RestorePoint> read_restore_points(std::string_view output);

// Runs a creation or enabling script and reads its answer: "OK" created,
// "RECENT" recent_exists, otherwise disabled, needs_admin or failed with the
// printed text (standard error when standard output is empty) as message.
RestorePointReport run_restore_script(std::string_view script, const CommandRunner& run);

// One trimmed line of tmutil's snapshot listing as a point: the whole line
// as id, created from the date and time in its name when they read; none
// for a line that is no snapshot name.
std::optional<RestorePoint> snapshot_point(std::string_view line);

}  // namespace sorvel::tweaks
