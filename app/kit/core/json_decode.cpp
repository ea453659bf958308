#include "kit/core/json_decode.h"

#include <limits>

namespace sorvel::kit {

std::string JsonPath::text() const {
  std::vector<const JsonPath*> chain;
  for (const JsonPath* p = this; p != nullptr && p->parent_ != nullptr; p = p->parent_) chain.push_back(p);
  std::string out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if ((*it)->isIndex_) {
      out += '[' + std::to_string((*it)->index_) + ']';
    } else {
      if (!out.empty()) out += '.';
      out += (*it)->key_;
    }
  }
  return out.empty() ? std::string("(line)") : out;
}

JsonDecodeError::JsonDecodeError(const JsonPath& at, const std::string& problem)
    : std::runtime_error(at.text() + ": " + problem) {}

void expectObject(const Json& v, const JsonPath& at) {
  if (!v.is_object()) throw JsonDecodeError(at, "expected an object");
}

void decodeJson(const Json& v, QString& out, const JsonPath& at) {
  if (!v.is_string()) throw JsonDecodeError(at, "expected a text");
  out = QString::fromStdString(v.get_ref<const std::string&>());
}

void decodeJson(const Json& v, bool& out, const JsonPath& at) {
  if (!v.is_boolean()) throw JsonDecodeError(at, "expected true or false");
  out = v.get<bool>();
}

void decodeJson(const Json& v, std::uint64_t& out, const JsonPath& at) {
  // The parser keeps whole numbers as integers and everything written with
  // a fraction or an exponent (or too large for 64 bits) as a float.
  if (v.is_number_unsigned()) {
    out = v.get<std::uint64_t>();
    return;
  }
  if (v.is_number_integer()) throw JsonDecodeError(at, "negative number for an unsigned value");
  throw JsonDecodeError(at, "expected a whole number");
}

void decodeJson(const Json& v, std::int64_t& out, const JsonPath& at) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      throw JsonDecodeError(at, "number out of range");
    }
    out = static_cast<std::int64_t>(u);
    return;
  }
  if (v.is_number_integer()) {
    out = v.get<std::int64_t>();
    return;
  }
  throw JsonDecodeError(at, "expected a whole number");
}

void decodeJson(const Json& v, std::uint32_t& out, const JsonPath& at) {
  std::uint64_t wide = 0;
  decodeJson(v, wide, at);
  if (wide > std::numeric_limits<std::uint32_t>::max()) throw JsonDecodeError(at, "number out of range");
  out = static_cast<std::uint32_t>(wide);
}

void decodeJson(const Json& v, std::int32_t& out, const JsonPath& at) {
  std::int64_t wide = 0;
  decodeJson(v, wide, at);
  if (wide < std::numeric_limits<std::int32_t>::min() || wide > std::numeric_limits<std::int32_t>::max()) {
    throw JsonDecodeError(at, "number out of range");
  }
  out = static_cast<std::int32_t>(wide);
}

}  // namespace sorvel::kit
