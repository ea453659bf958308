/*
 * Parses JSON text into a tree of `Value`s, each remembering the line and column where it starts,
 * then converts that tree into C++ data on request. `parse` runs a recursive-descent `Parser` over
 * the whole text and keeps numbers as their checked source text, so later conversions can
 * range-check them exactly. The `as_*`, `enum_index`, `read_record`, `read_tagged` and
 * `read_pair_tagged` helpers walk the tree; a record is read through the caller's table of `Row`s,
 * whose `read` callbacks run in document order. Every failure throws `ReadError` with a kind and a
 * position: the value at fault for conversions, or the parser's place for syntax errors.
 */
#include "core/base/json_read.h"

#include <locale.h>
#include <stdlib.h>

#include <cerrno>
#include <cmath>
#include <limits>

#include "core/base/text.h"

namespace sorvel::json {
namespace {

// Each `{` or `[` adds one level, starting at 1 for the outermost; `enter` rejects level 128, so
// at most 127 containers may nest, which bounds the parser's recursion.
constexpr std::size_t max_depth = 128;

std::string position_suffix(std::size_t line, std::size_t column) {
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// Reads one document; `pos_` is a byte offset into `s_`, and `line_` and `column_` follow it
// through `advance`, which every step past a byte must use so error positions stay right.
class Parser {
 public:
  Parser(std::string_view text, bool check_utf8) : s_(text), check_utf8_(check_utf8) {}

  Value document() {
    skip_space();
    Value v = value(0);
    skip_space();
    // Only the four JSON whitespace bytes may follow the value; anything else fails as trailing,
    // so "1 2" is rejected.
    if (pos_ < s_.size()) error(ErrorKind::trailing, "trailing characters");
    return v;
  }

 private:
  // Scanning errors point at the parser's current position, not at the start of the value being
  // read.
  [[noreturn]] void error(ErrorKind kind, const std::string& message) { throw ReadError(kind, message, line_, column_); }

  // Reports running out of text as `unexpected_end`, so a cut-off document is told apart from a
  // malformed one; it never returns.
  [[noreturn]] void end_or(const std::string& message) {
    if (pos_ >= s_.size()) error(ErrorKind::unexpected_end, "EOF while parsing a value");
    error(ErrorKind::malformed, message);
  }

  // Columns count bytes, not characters, and restart at 1 after each line feed; a carriage return
  // counts as one column.
  void advance() {
    if (s_[pos_] == '\n') {
      ++line_;
      column_ = 1;
    } else {
      ++column_;
    }
    ++pos_;
  }

  bool at_end() const { return pos_ >= s_.size(); }
  char peek() const { return s_[pos_]; }

  void skip_space() {
    while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) advance();
  }

  void expect(char c, const char* what) {
    if (at_end() || peek() != c) end_or(std::string("expected ") + what);
    advance();
  }

  // The start position is recorded before any byte is consumed, so later conversion errors point
  // at the value's first character.
  Value value(std::size_t depth) {
    if (at_end()) error(ErrorKind::unexpected_end, "EOF while parsing a value");
    Value v;
    v.line = line_;
    v.column = column_;
    switch (peek()) {
      // Only containers raise the depth; scalars are read at the depth of the container holding
      // them.
      case '{': object(v, depth + 1); break;
      case '[': array(v, depth + 1); break;
      case '"':
        v.type = Value::Type::string;
        v.text = string();
        break;
      case 't': literal("true"); v.type = Value::Type::boolean; v.boolean = true; break;
      case 'f': literal("false"); v.type = Value::Type::boolean; break;
      case 'n': literal("null"); break;
      default:
        if (peek() == '-' || (peek() >= '0' && peek() <= '9')) {
          v.type = Value::Type::number;
          v.text = number();
        } else {
          error(ErrorKind::malformed, "expected value");
        }
    }
    return v;
  }

  // Checks the word byte by byte: "tru" at the end of the text fails as `unexpected_end`, "trux"
  // as malformed.
  void literal(std::string_view word) {
    for (const char c : word) {
      if (at_end()) error(ErrorKind::unexpected_end, "EOF while parsing a value");
      if (peek() != c) error(ErrorKind::malformed, "expected ident");
      advance();
    }
  }

  void enter(std::size_t depth) {
    if (depth >= max_depth) error(ErrorKind::too_deep, "recursion limit exceeded");
  }

  void array(Value& v, std::size_t depth) {
    enter(depth);
    v.type = Value::Type::array;
    advance();
    skip_space();
    // An empty array is handled here so "[]" passes, while "[1,]" is caught at the top of the loop
    // as a trailing comma.
    if (!at_end() && peek() == ']') {
      advance();
      return;
    }
    while (true) {
      skip_space();
      if (!at_end() && peek() == ']') error(ErrorKind::malformed, "trailing comma");
      v.items.push_back(value(depth));
      skip_space();
      if (at_end()) error(ErrorKind::unexpected_end, "EOF while parsing a list");
      if (peek() == ']') {
        advance();
        return;
      }
      if (peek() != ',') error(ErrorKind::malformed, "expected `,` or `]`");
      advance();
    }
  }

  void object(Value& v, std::size_t depth) {
    enter(depth);
    v.type = Value::Type::object;
    advance();
    skip_space();
    if (!at_end() && peek() == '}') {
      advance();
      return;
    }
    while (true) {
      skip_space();
      if (at_end()) error(ErrorKind::unexpected_end, "EOF while parsing an object");
      if (peek() == '}') error(ErrorKind::malformed, "trailing comma");
      if (peek() != '"') error(ErrorKind::malformed, "key must be a string");
      std::string key = string();
      skip_space();
      expect(':', "`:`");
      skip_space();
      // All members are kept in document order, repeated keys included; the reading helpers decide
      // what a repeated key means.
      v.members.emplace_back(std::move(key), value(depth));
      skip_space();
      if (at_end()) error(ErrorKind::unexpected_end, "EOF while parsing an object");
      if (peek() == '}') {
        advance();
        return;
      }
      if (peek() != ',') error(ErrorKind::malformed, "expected `,` or `}`");
      advance();
    }
  }

  // Reads exactly four hex digits of either case, most significant first, e.g. "00e9" gives 0xE9.
  unsigned hex4() {
    unsigned code = 0;
    for (int k = 0; k < 4; ++k) {
      if (at_end()) error(ErrorKind::unexpected_end, "EOF while parsing a string");
      const char c = peek();
      unsigned d;
      if (c >= '0' && c <= '9') {
        d = static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        d = static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        d = static_cast<unsigned>(c - 'A' + 10);
      } else {
        error(ErrorKind::malformed, "invalid escape");
      }
      code = code * 16 + d;
      advance();
    }
    return code;
  }

  // Encodes a code point of at most 0x10FFFF as one to four UTF-8 bytes; `unicode_escape` never
  // yields a surrogate, so the output is valid UTF-8.
  static void append_utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // A "\u" escape (the backslash and "u" already read), with a surrogate
  // pair taken as one code point; a lone surrogate fails.
  unsigned unicode_escape() {
    const unsigned first = hex4();
    if (first >= 0xDC00 && first <= 0xDFFF) error(ErrorKind::malformed, "lone trailing surrogate in hex escape");
    if (first < 0xD800 || first > 0xDBFF) return first;
    if (s_.substr(pos_, 2) != "\\u") {
      if (s_.substr(pos_) == "" || s_.substr(pos_) == "\\") error(ErrorKind::unexpected_end, "EOF while parsing a string");
      error(ErrorKind::malformed, "lone leading surrogate in hex escape");
    }
    advance();
    advance();
    const unsigned second = hex4();
    if (second < 0xDC00 || second > 0xDFFF) error(ErrorKind::malformed, "lone leading surrogate in hex escape");
    return 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
  }

  // Unescaped bytes are not copied one at a time: the run from `raw_start` to the parser's
  // position is appended, and UTF-8 checked, by `flush_raw` when an escape or the closing quote
  // ends it.
  std::string string() {
    advance();  // opening quote
    std::string out;
    std::size_t raw_start = pos_;
    std::size_t raw_line = line_, raw_column = column_;
    const auto flush_raw = [&] {
      const auto raw = s_.substr(raw_start, pos_ - raw_start);
      // A bad run is reported at the run's first byte, not at the offending byte or the current
      // position.
      if (check_utf8_ && !text::is_valid_utf8(raw)) {
        throw ReadError(ErrorKind::malformed, "invalid unicode code point", raw_line, raw_column);
      }
      out.append(raw);
    };
    while (true) {
      if (at_end()) error(ErrorKind::unexpected_end, "EOF while parsing a string");
      const char c = peek();
      if (c == '"') {
        flush_raw();
        advance();
        return out;
      }
      // Raw control bytes fail even with UTF-8 checking off; bytes 0x80 and above are compared
      // unsigned, so they never match.
      if (static_cast<unsigned char>(c) < 0x20) {
        error(ErrorKind::malformed, "control character (\\u0000-\\u001F) found while parsing a string");
      }
      if (c != '\\') {
        advance();
        continue;
      }
      flush_raw();
      advance();
      if (at_end()) error(ErrorKind::unexpected_end, "EOF while parsing a string");
      switch (peek()) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u':
          advance();
          append_utf8(out, unicode_escape());
          // `hex4` has already stepped past the escape's digits, so the shared `advance` below is
          // skipped and the next raw run starts here.
          raw_start = pos_;
          raw_line = line_;
          raw_column = column_;
          continue;
        default: error(ErrorKind::malformed, "invalid escape");
      }
      advance();
      raw_start = pos_;
      raw_line = line_;
      raw_column = column_;
    }
  }

  bool digit() const { return !at_end() && peek() >= '0' && peek() <= '9'; }

  void digits() {
    if (!digit()) end_or("invalid number");
    while (digit()) advance();
  }

  // The number's source text, checked against the JSON grammar.
  std::string number() {
    const std::size_t start = pos_;
    if (peek() == '-') advance();
    // A leading zero may not be followed by another digit, so "0" and "0.5" pass while "01" fails;
    // "-" alone and "1." fail in `digits` because a digit must follow.
    if (!at_end() && peek() == '0') {
      advance();
      if (digit()) error(ErrorKind::malformed, "invalid number");
    } else {
      digits();
    }
    if (!at_end() && peek() == '.') {
      advance();
      digits();
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      advance();
      if (!at_end() && (peek() == '+' || peek() == '-')) advance();
      digits();
    }
    // The text is returned unconverted; `as_number` and `integer` convert it later.
    return std::string(s_.substr(start, pos_ - start));
  }

  std::string_view s_;
  bool check_utf8_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
  std::size_t column_ = 1;
};

// Names the found value in wrong-type messages, e.g. integer `42`, floating point `1.5` or string
// "a".
std::string describe(const Value& v) {
  switch (v.type) {
    case Value::Type::null: return "null";
    case Value::Type::boolean: return std::string("boolean `") + (v.boolean ? "true" : "false") + "`";
    case Value::Type::number: return (v.is_integer() ? "integer `" : "floating point `") + v.text + "`";
    case Value::Type::string: return "string \"" + v.text + "\"";
    case Value::Type::array: return "sequence";
    case Value::Type::object: return "map";
  }
  return "value";
}

// Builds the allowed-names part of a message: none gives "there are no variants", one "expected
// `a`", two "expected `a` or `b`", three or more "expected one of `a`, `b`, `c`".
std::string quoted_list(const std::vector<std::string_view>& names) {
  if (names.empty()) return "there are no variants";
  std::string out = names.size() > 2 ? "expected one of " : "expected ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out.append(names.size() == 2 ? " or " : ", ");
    out.append(1, '`').append(names[i]).append(1, '`');
  }
  return out;
}

// The index of a variant named by a JSON string (string form only).
std::size_t variant_index(const Value& v, const std::vector<std::string_view>& names) {
  if (v.type != Value::Type::string) wrong_type(v, "a variant name");
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == v.text) return i;
  }
  // `fail` always throws, so control never runs past the loop without a result.
  fail(v, ErrorKind::unknown_name, "unknown variant `" + v.text + "`, " + quoted_list(names));
}

// An integer's sign and magnitude; fails unless `v` is a JSON integer.
std::pair<bool, std::uint64_t> integer(const Value& v, std::string_view expected) {
  if (v.type != Value::Type::number || !v.is_integer()) wrong_type(v, expected);
  const bool negative = v.text[0] == '-';
  std::uint64_t magnitude = 0;
  for (std::size_t i = negative ? 1 : 0; i < v.text.size(); ++i) {
    const auto d = static_cast<std::uint64_t>(v.text[i] - '0');
    // Overflow is caught before it happens: for "18446744073709551616" the last step has magnitude
    // 1844674407370955161 and d = 6, bound (2^64 − 1 − 6) / 10 = 1844674407370955160, so it fails,
    // while "...615" gives bound 1844674407370955161 and passes.
    if (magnitude > (std::numeric_limits<std::uint64_t>::max() - d) / 10) {
      fail(v, ErrorKind::out_of_range, "invalid value: integer `" + v.text + "`, expected " + std::string(expected));
    }
    magnitude = magnitude * 10 + d;
  }
  // "-0" comes back as non-negative zero, so unsigned conversions accept it.
  return {negative && magnitude != 0, magnitude};
}

std::uint64_t unsigned_in(const Value& v, std::uint64_t max, std::string_view expected) {
  const auto [negative, magnitude] = integer(v, expected);
  if (negative || magnitude > max) {
    fail(v, ErrorKind::out_of_range, "invalid value: integer `" + v.text + "`, expected " + std::string(expected));
  }
  return magnitude;
}

std::int64_t signed_in(const Value& v, std::int64_t min, std::int64_t max, std::string_view expected) {
  const auto [negative, magnitude] = integer(v, expected);
  // The largest negative magnitude is computed as -(min + 1) + 1 so nothing overflows: for i64
  // that is 2^63, one more than the largest positive value.
  const auto limit = negative ? static_cast<std::uint64_t>(-(min + 1)) + 1 : static_cast<std::uint64_t>(max);
  if (magnitude > limit) {
    fail(v, ErrorKind::out_of_range, "invalid value: integer `" + v.text + "`, expected " + std::string(expected));
  }
  if (!negative) return static_cast<std::int64_t>(magnitude);
  // Subtracting one before negating keeps a magnitude of 2^63 in range: -(2^63 − 1) − 1 is the i64
  // minimum.
  return magnitude == 0 ? 0 : -static_cast<std::int64_t>(magnitude - 1) - 1;
}

// Reads one row's value (present in the document) by its presence rule.
void read_row(const Row& row, const Value& value) {
  // A null skips an optional row's `read` entirely; a required row with `any_value` set gets the
  // null passed to `read`; every other row fails on null.
  if (value.is_null()) {
    if (row.presence == Presence::optional || row.presence == Presence::optional_tail) return;
    if (row.presence != Presence::required || !row.any_value) {
      wrong_type(value, "a value for field `" + std::string(row.key) + "`");
    }
  }
  row.read(value);
}

}  // namespace

ReadError::ReadError(ErrorKind kind, const std::string& message, std::size_t line, std::size_t column)
    : std::runtime_error(message + position_suffix(line, column)), kind_(kind), line_(line), column_(column) {}

Value::Value() = default;
Value::Value(const Value&) = default;
Value::Value(Value&&) noexcept = default;
Value& Value::operator=(const Value&) = default;
Value& Value::operator=(Value&&) noexcept = default;
Value::~Value() = default;

// Integers are judged by text alone: "1e3" and "2.0" are floating point and fail every integer
// conversion as the wrong type.
bool Value::is_integer() const {
  return type == Type::number && text.find_first_of(".eE") == std::string::npos;
}

// With `check_utf8` off, raw string bytes are copied whatever they are; escapes still yield valid
// UTF-8.
Value parse(std::string_view text, bool check_utf8) { return Parser(text, check_utf8).document(); }

void fail(const Value& at, ErrorKind kind, const std::string& message) {
  throw ReadError(kind, message, at.line, at.column);
}

void wrong_type(const Value& found, std::string_view expected) {
  fail(found, ErrorKind::wrong_type, "invalid type: " + describe(found) + ", expected " + std::string(expected));
}

std::string as_string(const Value& v) {
  if (v.type != Value::Type::string) wrong_type(v, "a string");
  return v.text;
}

bool as_bool(const Value& v) {
  if (v.type != Value::Type::boolean) wrong_type(v, "a boolean");
  return v.boolean;
}

double as_number(const Value& v) {
  if (v.type != Value::Type::number) wrong_type(v, "a number");
  // Read in the C locale whatever the process's locale is; a value too large
  // for a double is out of range, one too small to tell from zero is zero.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  // The text already follows the JSON number grammar, so strtod consumes all of it; "1e400", for
  // example, becomes infinity and fails below.
  const double d = strtod_l(v.text.c_str(), nullptr, c_locale);
  if (!std::isfinite(d)) fail(v, ErrorKind::out_of_range, "number out of range");
  return d;
}

// The narrower types are range-checked at full width first, so their casts never drop bits: "256"
// fails as u8 rather than wrapping to 0.
std::uint64_t as_u64(const Value& v) { return unsigned_in(v, std::numeric_limits<std::uint64_t>::max(), "u64"); }
std::uint32_t as_u32(const Value& v) {
  return static_cast<std::uint32_t>(unsigned_in(v, std::numeric_limits<std::uint32_t>::max(), "u32"));
}
std::uint16_t as_u16(const Value& v) {
  return static_cast<std::uint16_t>(unsigned_in(v, std::numeric_limits<std::uint16_t>::max(), "u16"));
}
std::uint8_t as_u8(const Value& v) {
  return static_cast<std::uint8_t>(unsigned_in(v, std::numeric_limits<std::uint8_t>::max(), "u8"));
}
std::int64_t as_i64(const Value& v) {
  return signed_in(v, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(), "i64");
}
std::int32_t as_i32(const Value& v) {
  return static_cast<std::int32_t>(
      signed_in(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), "i32"));
}

// Takes a variant either as a string or as a one-key map whose value is null, e.g. {"fast": null};
// an unknown name, a non-null value and a second key are checked in that order, each reported at
// the value concerned.
std::size_t enum_index(const Value& v, const std::vector<std::string_view>& names) {
  if (v.type == Value::Type::object) {
    if (v.members.empty()) fail(v, ErrorKind::wrong_type, "invalid type: empty map, expected a variant name");
    const auto& [key, content] = v.members.front();
    std::size_t index = names.size();
    for (std::size_t i = 0; i < names.size(); ++i) {
      // The loop does not stop at a match, so with repeated names the last one wins.
      if (names[i] == key) index = i;
    }
    if (index == names.size()) fail(content, ErrorKind::unknown_name, "unknown variant `" + key + "`, " + quoted_list(names));
    if (!content.is_null()) wrong_type(content, "unit variant");
    if (v.members.size() > 1) {
      fail(v.members[1].second, ErrorKind::wrong_type, "invalid type: map with more than one key, expected a variant name");
    }
    return index;
  }
  return variant_index(v, names);
}

// In object form, keys no row names are skipped, a row's key seen twice fails at the second value,
// and every required row must appear; rows are read in document order, not table order.
void read_record(const Value& v, const std::vector<Row>& rows) {
  if (v.type == Value::Type::object) {
    std::vector<bool> seen(rows.size(), false);
    for (const auto& [key, value] : v.members) {
      std::size_t r = 0;
      while (r < rows.size() && rows[r].key != key) ++r;
      if (r == rows.size()) continue;  // unknown keys are skipped
      if (seen[r]) fail(value, ErrorKind::duplicate_key, "duplicate field `" + key + "`");
      seen[r] = true;
      read_row(rows[r], value);
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
      if (!seen[r] && rows[r].presence == Presence::required) {
        fail(v, ErrorKind::missing_key, "missing field `" + std::string(rows[r].key) + "`");
      }
    }
    return;
  }
  if (v.type != Value::Type::array) wrong_type(v, "a record");
  // Rows with a default, and optional rows that may be left off, may be
  // missing at the end; every row before the last other one must be given.
  std::size_t needed = 0;
  // Example: presences required, optional, optional_tail give needed = 2, so arrays of 2 or 3
  // items pass and others fail with "expected a record with 2 to 3 elements".
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (rows[r].presence == Presence::required || rows[r].presence == Presence::optional) needed = r + 1;
  }
  if (v.items.size() < needed || v.items.size() > rows.size()) {
    const std::string expected = needed == rows.size() ? std::to_string(needed)
                                                       : std::to_string(needed) + " to " + std::to_string(rows.size());
    fail(v, ErrorKind::array_length,
         "invalid length " + std::to_string(v.items.size()) + ", expected a record with " + expected + " elements");
  }
  // Items match rows by position; rows past the array's end are never read.
  for (std::size_t i = 0; i < v.items.size(); ++i) read_row(rows[i], v.items[i]);
}

// In object form the whole object, tag included, goes to `read_variant`, so its reader also sees
// the tag key; in array form the first item is the name and the rest follow.
void read_tagged(const Value& v, std::string_view tag, const std::vector<std::string_view>& variants,
                 const std::function<void(std::string_view variant, const Value& rest)>& read_variant) {
  if (v.type == Value::Type::object) {
    const Value* tag_value = nullptr;
    for (const auto& [key, value] : v.members) {
      if (key != tag) continue;
      if (tag_value != nullptr) fail(value, ErrorKind::duplicate_key, "duplicate field `" + key + "`");
      tag_value = &value;
    }
    // A missing or repeated tag fails before its name is checked.
    if (tag_value == nullptr) fail(v, ErrorKind::missing_key, "missing field `" + std::string(tag) + "`");
    read_variant(variants[variant_index(*tag_value, variants)], v);
    return;
  }
  if (v.type != Value::Type::array) wrong_type(v, "a tagged record");
  if (v.items.empty()) fail(v, ErrorKind::array_length, "invalid length 0, expected a variant name and its values");
  const std::string_view variant = variants[variant_index(v.items.front(), variants)];
  // The remaining items are copied into a new array placed at the outer array's position, so
  // ["move", 1, 2] passes [1, 2] and length errors point at the original array.
  Value rest;
  rest.type = Value::Type::array;
  rest.line = v.line;
  rest.column = v.column;
  rest.items.assign(v.items.begin() + 1, v.items.end());
  read_variant(variant, rest);
}

// Finds a pair's name and data either as a two-item array or as two named keys of an object,
// ignoring other keys; a key not found leaves its pointer null. The pointers refer into `v`, so
// they stay valid only while `v` is alive and unchanged.
PairMembers pair_members(const Value& v, std::string_view tag_key, std::string_view data_key) {
  if (v.type == Value::Type::array) {
    if (v.items.size() != 2) {
      fail(v, ErrorKind::array_length,
           "invalid length " + std::to_string(v.items.size()) + ", expected a variant name and its data");
    }
    return {&v.items[0], &v.items[1]};
  }
  if (v.type != Value::Type::object) wrong_type(v, "a tagged value");
  PairMembers found;
  for (const auto& [key, value] : v.members) {
    const Value** slot = key == tag_key ? &found.tag : key == data_key ? &found.data : nullptr;
    if (slot == nullptr) continue;
    if (*slot != nullptr) fail(value, ErrorKind::duplicate_key, "duplicate field `" + key + "`");
    *slot = &value;
  }
  return found;
}

void read_pair_tagged(const Value& v, std::string_view tag_key, std::string_view data_key,
                      const std::vector<std::string_view>& variants,
                      const std::function<void(std::string_view variant, const Value& data)>& read_data) {
  const PairMembers pair = pair_members(v, tag_key, data_key);
  // Checks run in this order: missing tag, unknown variant name, missing data; an unknown name is
  // therefore reported even when the data is also absent.
  if (pair.tag == nullptr) fail(v, ErrorKind::missing_key, "missing field `" + std::string(tag_key) + "`");
  const std::string_view variant = variants[variant_index(*pair.tag, variants)];
  if (pair.data == nullptr) fail(v, ErrorKind::missing_key, "missing field `" + std::string(data_key) + "`");
  read_data(variant, *pair.data);
}

}  // namespace sorvel::json
