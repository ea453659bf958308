#pragma once
// What the JSON forms of result lines share.
#include <nlohmann/json.hpp>

#include <optional>

namespace sorvel::cli {

// An optional value's JSON form, or null when it is absent.
template <class T>
nlohmann::json or_null(const std::optional<T>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace sorvel::cli
