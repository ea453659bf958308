#pragma once
// The strict JSON reader every record the engine reads goes through.
//
// `parse` turns one JSON document into a `Value` tree that keeps object keys
// in document order, repeated keys included, with the line and column of
// every value. Record readers are then written with `read_record`, which
// applies the reading rules: exact keys, unknown keys skipped, a named key
// given twice fails, the first missing required key (in table order) fails,
// the array form of a record, defaults that refuse null, enumerations only by
// their written names (or {"name":null}), integers in range and without
// fraction or exponent, lists read whole or not at all.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sorvel::json {

enum class ErrorKind {
  missing_key,
  duplicate_key,
  unknown_name,
  wrong_type,
  out_of_range,
  array_length,
  trailing,
  unexpected_end,
  malformed,
  too_deep,
};

class ReadError : public std::runtime_error {
 public:
  ReadError(ErrorKind kind, const std::string& message, std::size_t line, std::size_t column);
  ErrorKind kind() const { return kind_; }
  std::size_t line() const { return line_; }
  std::size_t column() const { return column_; }

 private:
  ErrorKind kind_;
  std::size_t line_;
  std::size_t column_;
};

struct Value {
  enum class Type { null, boolean, number, string, array, object };
  Type type = Type::null;
  bool boolean = false;
  // A string's text (escapes resolved), or a number's source text.
  std::string text;
  std::vector<Value> items;                            // array elements
  std::vector<std::pair<std::string, Value>> members;  // object members, in order
  std::size_t line = 1;
  std::size_t column = 1;

  // Declared here and defined where Value is complete: a member list of
  // pairs holding Value may not be instantiated inside Value itself.
  Value();
  Value(const Value&);
  Value(Value&&) noexcept;
  Value& operator=(const Value&);
  Value& operator=(Value&&) noexcept;
  ~Value();

  bool is_null() const { return type == Type::null; }
  // A number written without fraction or exponent.
  bool is_integer() const;
};

// Parses one whole document. Only space, tab, LF and CR count as white
// space (a byte-order mark fails); nesting deeper than 128 fails. With
// `check_utf8`, a string whose bytes are not valid UTF-8 fails (file input).
Value parse(std::string_view text, bool check_utf8 = false);

// Fails with `kind` at the position of `at`.
[[noreturn]] void fail(const Value& at, ErrorKind kind, const std::string& message);
// Fails as a wrong type at `found`, naming what it is and what was expected
// (for example "invalid type: string \"x\", expected u32").
[[noreturn]] void wrong_type(const Value& found, std::string_view expected);

// ---- Value rules -------------------------------------------------------
std::string as_string(const Value& v);
bool as_bool(const Value& v);
double as_number(const Value& v);
std::uint64_t as_u64(const Value& v);
std::uint32_t as_u32(const Value& v);
std::uint16_t as_u16(const Value& v);
std::uint8_t as_u8(const Value& v);
std::int64_t as_i64(const Value& v);
std::int32_t as_i32(const Value& v);

// An enumeration: a string that is exactly one of the names, or an object
// whose only key is one of them with the value null.
template <class E>
using Names = std::initializer_list<std::pair<std::string_view, E>>;

std::size_t enum_index(const Value& v, const std::vector<std::string_view>& names);

template <class E>
E as_enum(const Value& v, Names<E> names) {
  std::vector<std::string_view> n;
  for (const auto& p : names) n.push_back(p.first);
  return (names.begin() + enum_index(v, n))->second;
}

template <class T, class F>
std::vector<T> as_list(const Value& v, F read_element) {
  if (v.type != Value::Type::array) wrong_type(v, "a sequence");
  std::vector<T> out;
  out.reserve(v.items.size());
  for (const auto& e : v.items) out.push_back(read_element(e));
  return out;
}

// ---- Records -----------------------------------------------------------
enum class Presence {
  required,       // absent fails; null fails unless the row takes any value
  optional,       // absent or null gives no value; must be given in array form
  optional_tail,  // optional and may be left off at the end of the array form
  defaulted,      // absent gives the default; null fails; may be left off in array form
};

struct Row {
  std::string_view key;
  Presence presence;
  // Reads the value (never called with null for optional rows).
  std::function<void(const Value&)> read;
  // For `required` rows only: whether null is an accepted value (rows that
  // take any JSON value).
  bool any_value = false;
};

// Reads a record in object form or array form by its table of rows (in
// table order). Rows left absent are simply not read: the caller's
// defaults stand.
void read_record(const Value& v, const std::vector<Row>& rows);

// A record tagged by a key (such as "kind"): finds the tag's value among the
// object's keys (or the first element of the array form) and hands the rest
// to `read_variant` with the variant's name. The caller then calls
// `read_record` on what it is given (the same object, tag skipped as
// unknown, or the array form without its first element).
void read_tagged(const Value& v, std::string_view tag, const std::vector<std::string_view>& variants,
                 const std::function<void(std::string_view variant, const Value& rest)>& read_variant);

// A value tagged by a pair of keys (such as "type" and "data").
void read_pair_tagged(const Value& v, std::string_view tag_key, std::string_view data_key,
                      const std::vector<std::string_view>& variants,
                      const std::function<void(std::string_view variant, const Value& data)>& read_data);

// The two members of a value tagged by a pair of keys: in object form the
// values of `tag_key` and `data_key` wherever they stand (null pointers when
// absent; other keys skipped; either key given twice fails), in array form
// the two elements of [tag, data] (any other length fails). For readers that
// treat an absent data key specially; `read_pair_tagged` is built on it.
struct PairMembers {
  const Value* tag = nullptr;
  const Value* data = nullptr;
};
PairMembers pair_members(const Value& v, std::string_view tag_key, std::string_view data_key);

// An object read as a map from key to value (not a record): every value is
// read, and a key that occurs twice keeps the later value.
template <class T, class F>
std::map<std::string, T> as_map(const Value& v, F read_value) {
  if (v.type != Value::Type::object) wrong_type(v, "a map");
  std::map<std::string, T> out;
  for (const auto& [key, value] : v.members) out.insert_or_assign(key, read_value(value));
  return out;
}

// Convenience: parse then read, for a text or bytes that hold one record.
template <class T, class F>
T read_text(std::string_view text, F read, bool check_utf8 = false) {
  return read(parse(text, check_utf8));
}

}  // namespace sorvel::json
