#pragma once
// A user-facing text in the two languages every catalogue carries.
#include <string>

namespace sorvel {

struct Localized {
  std::string es;
  std::string en;

  bool operator==(const Localized&) const = default;
};

}  // namespace sorvel

namespace sorvel::json {
struct Value;
// Reads a `Localized` ("es" and "en", both required; other keys skipped).
Localized read_localized(const Value& v);
}  // namespace sorvel::json
