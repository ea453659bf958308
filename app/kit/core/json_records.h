#pragma once
// What a header of engine records needs to declare their decoders: the JSON
// value type (declared only, so that such a header does not bring in the
// JSON library), where in a document a value sits, the decoding error, the
// texts of enumerations and the decoders of single values. The decoding
// itself, with the rules it follows, is kit/core/json_decode.h, which the
// files that decode include.
#include <QString>

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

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

// The text of an enumeration value.
template <class E>
  requires std::is_enum_v<E>
std::string_view enumText(E value) {
  for (const auto& [name, v] : EnumTexts<E>::names) {
    if (v == value) return name;
  }
  return {};
}

// ---- Values --------------------------------------------------------------
void decodeJson(const Json& v, QString& out, const JsonPath& at);
void decodeJson(const Json& v, bool& out, const JsonPath& at);
void decodeJson(const Json& v, std::uint64_t& out, const JsonPath& at);
void decodeJson(const Json& v, std::int64_t& out, const JsonPath& at);
void decodeJson(const Json& v, std::uint32_t& out, const JsonPath& at);
void decodeJson(const Json& v, std::int32_t& out, const JsonPath& at);

}  // namespace sorvel::kit
