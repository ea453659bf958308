#pragma once
// JSON forms of the rule, scan and clean records in result lines. Keys are
// the field names; every key is written, an absent value as null.
#include <nlohmann/json.hpp>

#include "core/cleanup/clean.h"
#include "core/cleanup/collect.h"
#include "core/base/localized.h"
#include "core/cleanup/rules.h"
#include "core/cleanup/scan.h"

namespace sorvel {
void to_json(nlohmann::json& j, const Localized& text);
}  // namespace sorvel

namespace sorvel::rules {
void to_json(nlohmann::json& j, const Targets& targets);
void to_json(nlohmann::json& j, const Rule& rule);
}  // namespace sorvel::rules

namespace sorvel::collect {
void to_json(nlohmann::json& j, const Blocked& blocked);
}  // namespace sorvel::collect

namespace sorvel::scan {
void to_json(nlohmann::json& j, const Item& item);
void to_json(nlohmann::json& j, const RuleReport& report);
void to_json(nlohmann::json& j, const ScanReport& report);
}  // namespace sorvel::scan

namespace sorvel::clean {
void to_json(nlohmann::json& j, const RuleOutcome& outcome);
void to_json(nlohmann::json& j, const Failure& failure);
void to_json(nlohmann::json& j, const CleanReport& report);
}  // namespace sorvel::clean
