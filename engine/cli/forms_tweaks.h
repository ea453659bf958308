#pragma once
// JSON forms of the tweak, journal and restore-point records in result
// lines. Keys are the field names (in ascending byte order, as every result
// line has them); the keys that are left out when they have no value:
// a listing row's "misfit", an outcome's "error" and "drifted" (written only
// as true), a report's "restore_point" and a restore-point report's "message".
#include <nlohmann/json.hpp>

#include "core/system/tweaks/journal.h"
#include "core/system/tweaks/reports.h"

namespace sorvel::tweaks {

void to_json(nlohmann::json& j, const Tweak& tweak);
void to_json(nlohmann::json& j, const TweakStatus& status);
void to_json(nlohmann::json& j, const TweakOutcome& outcome);
void to_json(nlohmann::json& j, const RestorePointReport& report);
void to_json(nlohmann::json& j, const TweakReport& report);
void to_json(nlohmann::json& j, const RestorePoint& point);
void to_json(nlohmann::json& j, const RestorePointList& list);
void to_json(nlohmann::json& j, const Journal& journal);

}  // namespace sorvel::tweaks
