#pragma once
// JSON forms of the application and startup records in result lines. Keys
// are the field names; every key is written, an absent value as null.
#include <nlohmann/json.hpp>

#include "core/inventory/apps.h"
#include "core/inventory/startup.h"

namespace sorvel::apps {
void to_json(nlohmann::json& j, const Leftover& leftover);
void to_json(nlohmann::json& j, const AppInfo& app);
void to_json(nlohmann::json& j, const AppsReport& report);
void to_json(nlohmann::json& j, const UninstallReport& report);
}  // namespace sorvel::apps

namespace sorvel::startup {
void to_json(nlohmann::json& j, const StartupItem& item);
void to_json(nlohmann::json& j, const StartupReport& report);
void to_json(nlohmann::json& j, const StartupRemoveReport& report);
}  // namespace sorvel::startup
