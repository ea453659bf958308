#pragma once
// JSON forms of the machine, system-information and health records. Keys are
// the field names; absent optional values are written as null.
#include <nlohmann/json.hpp>

#include "core/system/machine.h"
#include "core/system/system.h"

namespace sorvel::machine {
void to_json(nlohmann::json& j, const Gpu& gpu);
void to_json(nlohmann::json& j, const Machine& machine);
}  // namespace sorvel::machine

namespace sorvel::system {
void to_json(nlohmann::json& j, const SystemInfo& info);
void to_json(nlohmann::json& j, const Health& health);
}  // namespace sorvel::system
