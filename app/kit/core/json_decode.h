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
#include <QString>

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace sorvel::kit {

using Json = nlohmann::json;

// Where in a document a value sits: a chain of keys and indices, built on
// the stack while decoding and turned into text only for an error.
class JsonPath {
 public:
  JsonPath() = default;
  JsonPath(const JsonPath& parent, std::string_view key) : parent_(&parent), key_(key) {}
  JsonPath(const JsonPath& parent, std::size_t index) : parent_(&parent), index_(index), isIndex_(true) {}
  std::string text() const;

 private:
  const JsonPath* parent_ = nullptr;
  std::string_view key_;
  std::size_t index_ = 0;
  bool isIndex_ = false;
};

class JsonDecodeError : public std::runtime_error {
 public:
  JsonDecodeError(const JsonPath& at, const std::string& problem);
};

// The texts of an enumeration, in declaration order. Each enumeration the
// engine sends specialises this with a `names` array of (text, value).
template <class E>
struct EnumTexts;

// ---- Values --------------------------------------------------------------
void decodeJson(const Json& v, QString& out, const JsonPath& at);
void decodeJson(const Json& v, bool& out, const JsonPath& at);
void decodeJson(const Json& v, std::uint64_t& out, const JsonPath& at);
void decodeJson(const Json& v, std::int64_t& out, const JsonPath& at);
void decodeJson(const Json& v, std::uint32_t& out, const JsonPath& at);
void decodeJson(const Json& v, std::int32_t& out, const JsonPath& at);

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

// The text of an enumeration value.
template <class E>
  requires std::is_enum_v<E>
std::string_view enumText(E value) {
  for (const auto& [name, v] : EnumTexts<E>::names) {
    if (v == value) return name;
  }
  return {};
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
