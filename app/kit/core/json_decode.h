#pragma once
// The kit's one strict JSON decoder for the engine's records.
//
// Rules: a required key must be present and not null; an optional key may be
// absent or null (both read as no value); keys a record does not name are
// skipped; a value of the wrong JSON type fails; unsigned fields take only
// whole non-negative numbers, signed fields only whole numbers in range (a
// number written with a fraction or an exponent never counts as whole);
// enumerations only by their exact texts. Any failure fails the whole
// decode with a `JsonDecodeError` that names where it happened.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "kit/core/json_records.h"

namespace sorvel::kit {

template <class E>
  requires std::is_enum_v<E>
void decodeJson(const Json& v, E& out, const JsonPath& at) {
  if (!v.is_string()) throw JsonDecodeError(at, "expected a text");
  const auto& text = v.get_ref<const std::string&>();
  for (const auto& [name, value] : EnumTexts<E>::names) {
    if (text == name) {
      out = value;
      return;
    }
  }
  throw JsonDecodeError(at, "unknown value \"" + text + "\"");
}

template <class T>
void decodeJson(const Json& v, std::vector<T>& out, const JsonPath& at) {
  if (!v.is_array()) throw JsonDecodeError(at, "expected a list");
  out.clear();
  out.reserve(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    T element{};
    decodeJson(v[i], element, JsonPath(at, i));
    out.push_back(std::move(element));
  }
}

// ---- Records -------------------------------------------------------------
// Fails unless `v` is an object.
void expectObject(const Json& v, const JsonPath& at);

// A required member: present and not null.
template <class T>
void required(const Json& object, std::string_view key, T& out, const JsonPath& at) {
  const auto it = object.find(key);
  const JsonPath here(at, key);
  if (it == object.end() || it->is_null()) throw JsonDecodeError(here, "missing");
  decodeJson(*it, out, here);
}

// An optional member: absent or null leaves no value.
template <class T>
void optional(const Json& object, std::string_view key, std::optional<T>& out, const JsonPath& at) {
  out.reset();
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return;
  T value{};
  decodeJson(*it, value, JsonPath(at, key));
  out = std::move(value);
}

// Parses one JSON text and decodes it as T. Throws `JsonDecodeError` (also
// for text that is not JSON).
template <class T>
T decodeJsonText(std::string_view text) {
  Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded()) throw JsonDecodeError(JsonPath(), "not JSON");
  T out{};
  decodeJson(doc, out, JsonPath());
  return out;
}

}  // namespace sorvel::kit
