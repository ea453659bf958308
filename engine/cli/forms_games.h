#pragma once
// JSON forms of the preinstalled-application and game records. Keys are the
// field names; absent optional values are null, except a debloat outcome's
// "error" and a step's "detail", which are left out when absent.
#include <nlohmann/json.hpp>

#include "core/inventory/debloat.h"
#include "core/inventory/gaming.h"

namespace sorvel::debloat {
void to_json(nlohmann::json& j, const PreinstalledApp& app);
void to_json(nlohmann::json& j, const DebloatOutcome& outcome);
}  // namespace sorvel::debloat

namespace sorvel::gaming {
void to_json(nlohmann::json& j, const RunningGame& game);
void to_json(nlohmann::json& j, const GameSession& session);
void to_json(nlohmann::json& j, const Step& step);
void to_json(nlohmann::json& j, const GameModeReport& report);
void to_json(nlohmann::json& j, const GameModeStatus& status);
void to_json(nlohmann::json& j, const GamesReport& report);
}  // namespace sorvel::gaming
