/*
 * Tests the sorvel JSON reader. parse turns text into a Value tree that keeps member order,
 * repeated keys and the line and column of each node. The as_* converters, read_record,
 * read_tagged, read_pair_tagged, as_enum, as_map and as_list then turn those Values into typed
 * results. Each failure surfaces as a ReadError whose kind() the tests compare and whose message
 * ends with the failing node's position. error_of captures that kind from any call, so most tests
 * are tables of text and expected kind run in a loop; read_file is checked against raw bytes on
 * disk.
 */
#include "core/base/json_read.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

namespace {

namespace json = sorvel::json;
using json::ErrorKind;
using json::Presence;
using json::Value;

// The kind of the error `f` throws; fails the test when it does not throw.
template <class F>
std::optional<ErrorKind> error_of(F f, std::string* message = nullptr) {
  // Only ReadError is caught; any other exception escapes to gtest and fails the test as an error
  // rather than a mismatch.
  try {
    f();
  } catch (const json::ReadError& e) {
    // The message is copied only on a throw, so a caller reusing one string across calls keeps the
    // previous text when a call succeeds.
    if (message) *message = e.what();
    return e.kind();
  }
  // Reached only when f returns normally; callers expect success by comparing the result against
  // std::nullopt.
  return std::nullopt;
}

std::optional<ErrorKind> parse_error(std::string_view text, bool check_utf8 = false) {
  // The text is captured by reference, which is fine because the lambda runs and ends inside
  // error_of before this returns.
  return error_of([&] { json::parse(text, check_utf8); });
}

TEST(JsonParse, KeepsOrderRepeatedKeysEscapesAndPositions) {
  // The raw text mixes \n, \r\n and \t between tokens, so the positions checked below also show
  // how each kind of white space moves line and column.
  const Value v = json::parse("{\"b\": [1, -2.5e3],\n  \"a\": \"x\\u00e9\\ud83d\\ude00\\n\\\"\",\r\n\t\"b\": null}");
  // The repeated key "b" is kept as a separate member, not merged, so three members come back in
  // source order.
  ASSERT_EQ(v.members.size(), 3u);
  EXPECT_EQ(v.members[0].first, "b");
  EXPECT_EQ(v.members[1].first, "a");
  EXPECT_EQ(v.members[2].first, "b");
  // Numbers keep their source text, so "-2.5e3" is not normalised; is_integer is false once a
  // fraction or exponent appears.
  EXPECT_EQ(v.members[0].second.items[1].text, "-2.5e3");
  EXPECT_FALSE(v.members[0].second.items[1].is_integer());
  EXPECT_TRUE(v.members[0].second.items[0].is_integer());
  EXPECT_EQ(v.members[1].second.text, "x\xC3\xA9\xF0\x9F\x98\x80\n\"");
  EXPECT_TRUE(v.members[2].second.is_null());
  // Lines and columns are 1-based and point at a value's first byte.
  EXPECT_EQ(std::make_pair(v.line, v.column), std::make_pair(std::size_t{1}, std::size_t{1}));
  // Trace: after the first line's bytes, the characters before the '-' take columns 1 to 10, so
  // the value starts at column 11.
  EXPECT_EQ(std::make_pair(v.members[0].second.items[1].line, v.members[0].second.items[1].column),
            std::make_pair(std::size_t{1}, std::size_t{11}));
  EXPECT_EQ(std::make_pair(v.members[1].second.line, v.members[1].second.column),
            std::make_pair(std::size_t{2}, std::size_t{8}));
  EXPECT_EQ(std::make_pair(v.members[2].second.line, v.members[2].second.column),
            std::make_pair(std::size_t{3}, std::size_t{7}));
  // White space around the document is fine.
  EXPECT_NO_THROW(json::parse(" \r\n\t[]\n\n  "));
}

TEST(JsonParse, FailureKinds) {
  // unexpected_end is kept for text that stops while a value could still be completed; malformed
  // means a byte no continuation could accept; trailing means a full value was followed by more
  // non-space text, which is why "truex" is trailing but "nul!" is malformed.
  const std::pair<std::string, ErrorKind> cases[] = {
      {"", ErrorKind::unexpected_end},
      {" \n ", ErrorKind::unexpected_end},
      {"[1, 2", ErrorKind::unexpected_end},
      {"{\"a\"", ErrorKind::unexpected_end},
      {"{\"a\":", ErrorKind::unexpected_end},
      {"\"abc", ErrorKind::unexpected_end},
      {"tru", ErrorKind::unexpected_end},
      {"-", ErrorKind::unexpected_end},
      {"1.", ErrorKind::unexpected_end},
      {"\"\\ud800\\", ErrorKind::unexpected_end},
      {"\xEF\xBB\xBF{}", ErrorKind::malformed},
      {"\f1", ErrorKind::malformed},
      {"{} {}", ErrorKind::trailing},
      {"1 2", ErrorKind::trailing},
      {"truex", ErrorKind::trailing},
      {"[1,]", ErrorKind::malformed},
      {"[,1]", ErrorKind::malformed},
      {"{\"a\":1,}", ErrorKind::malformed},
      {"{\"a\" 1}", ErrorKind::malformed},
      {"{\"a\":1 \"b\":2}", ErrorKind::malformed},
      {"[1 2]", ErrorKind::malformed},
      {"{a:1}", ErrorKind::malformed},
      {"\"\\x\"", ErrorKind::malformed},
      {"\"\\u12g4\"", ErrorKind::malformed},
      {"\"\\ud800\"", ErrorKind::malformed},
      {"\"\\udc00\"", ErrorKind::malformed},
      {"\"\\ud800\\u0041\"", ErrorKind::malformed},
      {"\"a\tb\"", ErrorKind::malformed},
      {"01", ErrorKind::malformed},
      {"-a", ErrorKind::malformed},
      {".5", ErrorKind::malformed},
      {"1.e5", ErrorKind::malformed},
      {"+1", ErrorKind::malformed},
      {"nul!", ErrorKind::malformed},
      {"'a'", ErrorKind::malformed},
  };
  // The text is streamed after a failed check so the failing case is named in the output.
  for (const auto& [text, kind] : cases) EXPECT_EQ(parse_error(text), kind) << text;
}

// Depth counts arrays and objects alike: 127 nested levels parse and the 128th open bracket fails.
TEST(JsonParse, NestingFailsAtTheLevel128) {
  // n opening brackets followed by n closing ones, a complete document nested n deep.
  const auto nested = [](std::size_t n) { return std::string(n, '[') + std::string(n, ']'); };
  EXPECT_EQ(parse_error(nested(127)), std::nullopt);
  EXPECT_EQ(parse_error(nested(128)), ErrorKind::too_deep);
  // An unclosed run of 100000 brackets reports too_deep, not unexpected_end, because the depth
  // limit trips before the end of the text is reached.
  EXPECT_EQ(parse_error(std::string(100000, '[')), ErrorKind::too_deep);
  std::string objects;
  for (int i = 0; i < 128; ++i) objects += "{\"a\":";
  // 128 nested objects, each holding the next under "a", trip the same limit as arrays.
  EXPECT_EQ(parse_error(objects + "1" + std::string(128, '}')), ErrorKind::too_deep);
}

TEST(JsonParse, Utf8IsCheckedOnlyWhenAsked) {
  // With check_utf8 set, invalid bytes are rejected in string values and, as the next case shows,
  // in object keys too.
  EXPECT_EQ(parse_error("[\"ok\", \"caf\xE9\"]", true), ErrorKind::malformed);
  EXPECT_EQ(parse_error("{\"caf\xE9\": 1}", true), ErrorKind::malformed);
  // Without the flag the same bytes pass through into the Value untouched.
  EXPECT_EQ(parse_error("[\"caf\xE9\"]", false), std::nullopt);
  EXPECT_EQ(json::parse("\"caf\xC3\xA9\\n\"", true).text, "caf\xC3\xA9\n");
}

TEST(JsonParse, ErrorsCarryTheirPosition) {
  std::string message;
  const auto kind = error_of([] { json::parse("{\n  \"a\": [1,\n   x]}"); }, &message);
  EXPECT_EQ(kind, ErrorKind::malformed);
  EXPECT_NE(message.find(" at line 3 column 4"), std::string::npos) << message;
}

// A row of the integer table: text to parse, a converter to apply, and the error kind it must
// throw, or nullopt for success.
struct IntCase {
  std::string text;
  std::function<void(const Value&)> read;
  std::optional<ErrorKind> error;
};

// Integer converters accept only number text without fraction or exponent ("1.0" and "1e0" are
// wrong_type) and then check the exact range of the target type, so values past 64 bits still
// yield out_of_range rather than a wrap.
TEST(JsonValues, IntegersAreExactAndInRange) {
  const auto u32 = [](const Value& v) { json::as_u32(v); };
  const auto u64 = [](const Value& v) { json::as_u64(v); };
  const auto i64 = [](const Value& v) { json::as_i64(v); };
  const IntCase cases[] = {
      {"4294967295", u32, std::nullopt},
      {"4294967296", u32, ErrorKind::out_of_range},
      {"-1", u32, ErrorKind::out_of_range},
      {"1.0", u32, ErrorKind::wrong_type},
      {"1e0", u32, ErrorKind::wrong_type},
      {"\"1\"", u32, ErrorKind::wrong_type},
      {"null", u32, ErrorKind::wrong_type},
      {"18446744073709551615", u64, std::nullopt},
      {"18446744073709551616", u64, ErrorKind::out_of_range},
      {"99999999999999999999999", u64, ErrorKind::out_of_range},
      {"-9223372036854775808", i64, std::nullopt},
      {"-9223372036854775809", i64, ErrorKind::out_of_range},
      {"9223372036854775808", i64, ErrorKind::out_of_range},
      {"256", [](const Value& v) { json::as_u8(v); }, ErrorKind::out_of_range},
      {"65536", [](const Value& v) { json::as_u16(v); }, ErrorKind::out_of_range},
      {"-2147483649", [](const Value& v) { json::as_i32(v); }, ErrorKind::out_of_range},
      {"true", [](const Value& v) { json::as_number(v); }, ErrorKind::wrong_type},
      {"1e400", [](const Value& v) { json::as_number(v); }, ErrorKind::out_of_range},
      {"1", [](const Value& v) { json::as_string(v); }, ErrorKind::wrong_type},
      {"0", [](const Value& v) { json::as_bool(v); }, ErrorKind::wrong_type},
  };
  for (const auto& c : cases) {
    const Value v = json::parse(c.text);
    EXPECT_EQ(error_of([&] { c.read(v); }), c.error) << c.text;
  }
  EXPECT_EQ(json::as_u64(json::parse("18446744073709551615")), 18446744073709551615ull);
  EXPECT_EQ(json::as_i64(json::parse("-9223372036854775808")), INT64_MIN);
  EXPECT_EQ(json::as_i32(json::parse("-2147483648")), INT32_MIN);
  // "-0" is an integer equal to zero, so even an unsigned read accepts it.
  EXPECT_EQ(json::as_u32(json::parse("-0")), 0u);
  EXPECT_EQ(json::as_number(json::parse("1")), 1.0);
  EXPECT_EQ(json::as_number(json::parse("-2.5e3")), -2500.0);
  // as_number treats overflow ("1e400") as out_of_range but lets underflow round to 0.0, whether
  // written with an exponent or as 400 zeros after the point.
  EXPECT_EQ(json::as_number(json::parse("1e-400")), 0.0);
  EXPECT_EQ(json::as_number(json::parse("0." + std::string(400, '0') + "1")), 0.0);

  std::string message;
  error_of([] { json::as_u32(json::parse("\n  4294967296")); }, &message);
  EXPECT_EQ(message, "invalid value: integer `4294967296`, expected u32 at line 2 column 3");
  error_of([] { json::as_u32(json::parse("\"x\"")); }, &message);
  EXPECT_EQ(message, "invalid type: string \"x\", expected u32 at line 1 column 1");
}

// A record with one row of each kind.
struct Item {
  std::string id;
  std::uint64_t size = 0;
  std::optional<std::string> note;
  std::vector<std::string> tags{"default"};
  std::optional<bool> tail;
  std::optional<std::string> any;
};

Item read_item(const Value& v) {
  Item item;
  // Rows are matched by key in object form and by position in array form. Keys are compared
  // exactly, so "ID" is an unknown key and is skipped. An optional row takes null as absent; a
  // defaulted row rejects null.
  json::read_record(v, {
                           {"id", Presence::required, [&](const Value& x) { item.id = json::as_string(x); }},
                           {"size", Presence::required, [&](const Value& x) { item.size = json::as_u64(x); }},
                           {"note", Presence::optional, [&](const Value& x) { item.note = json::as_string(x); }},
                           {"tags", Presence::defaulted,
                            [&](const Value& x) { item.tags = json::as_list<std::string>(x, json::as_string); }},
                           {"tail", Presence::optional_tail, [&](const Value& x) { item.tail = json::as_bool(x); }},
                       });
  return item;
}

// Compares the five fields that read_item sets.
bool operator==(const Item& a, const Item& b) {
  return a.id == b.id && a.size == b.size && a.note == b.note && a.tags == b.tags && a.tail == b.tail;
}

TEST(JsonRecords, ObjectAndArrayFormsReadAlike) {
  // full uses every row; bare is what only id and size produce, with tags left at its default.
  const Item full{"a", 7, "n", {"x", "y"}, true, std::nullopt};
  const Item bare{"a", 7, std::nullopt, {"default"}, std::nullopt, std::nullopt};
  // In array form note must still be present (["a",7] is too short), while tags and tail may be
  // cut off the end.
  const std::pair<std::string, Item> cases[] = {
      {R"({"id":"a","size":7,"note":"n","tags":["x","y"],"tail":true})", full},
      {R"({"tail":true,"tags":["x","y"],"note":"n","size":7,"id":"a"})", full},
      {R"(["a",7,"n",["x","y"],true])", full},
      {R"({"id":"a","size":7})", bare},
      {R"({"id":"a","size":7,"note":null,"tail":null})", bare},
      {R"(["a",7,null])", bare},
      {R"(["a",7,null,["default"]])", bare},
      // Unknown keys are skipped however often they occur and whatever they hold.
      {R"({"x":1,"id":"a","x":{"deep":[1,{"y":null}]},"size":7,"ID":5,"x":"again"})", bare},
  };
  for (const auto& [text, want] : cases) {
    EXPECT_TRUE(read_item(json::parse(text)) == want) << text;
  }
}

TEST(JsonRecords, FailureKinds) {
  // A repeated known key is a duplicate_key even when both copies are null, while a repeated
  // unknown key is skipped. An array longer than the row count fails as array_length.
  const std::pair<std::string, ErrorKind> cases[] = {
      {R"({"size":7,"id":"a","id":"a"})", ErrorKind::duplicate_key},
      {R"({"id":"a","size":7,"note":null,"note":null})", ErrorKind::duplicate_key},
      {R"({"size":7})", ErrorKind::missing_key},
      {R"({"id":null,"size":7})", ErrorKind::wrong_type},
      {R"({"id":"a","size":7,"tags":null})", ErrorKind::wrong_type},
      {R"({"id":"a","size":7,"tags":["x",1]})", ErrorKind::wrong_type},
      {R"({"id":"a","size":1.0})", ErrorKind::wrong_type},
      {R"({"id":"a","size":-1})", ErrorKind::out_of_range},
      {R"(["a",7])", ErrorKind::array_length},
      {R"(["a",7,null,[],true,1])", ErrorKind::array_length},
      {R"(["a",7,null,null])", ErrorKind::wrong_type},
      {R"("a")", ErrorKind::wrong_type},
      {R"(null)", ErrorKind::wrong_type},
  };
  for (const auto& [text, kind] : cases) {
    const Value v = json::parse(text);
    EXPECT_EQ(error_of([&] { read_item(v); }), kind) << text;
  }
  std::string message;
  error_of([] { read_item(json::parse("{}")); }, &message);
  // A missing key is reported at the object's own position, since no member node exists for it.
  EXPECT_EQ(message, "missing field `id` at line 1 column 1");
  error_of([] { read_item(json::parse("{\"id\":\"a\",\n\"id\":\"a\"}")); }, &message);
  EXPECT_EQ(message, "duplicate field `id` at line 2 column 6");
}

TEST(JsonRecords, AnyValueRowTakesNullAndListsFailWhole) {
  std::optional<Value> got;
  const auto read = [&](const Value& v) {
    // The fourth field marks a row that hands any value, null included, to its reader; absence
    // still counts as missing_key.
    json::read_record(v, {{"value", Presence::required, [&](const Value& x) { got = x; }, true}});
  };
  read(json::parse(R"({"value":null})"));
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(got->is_null());
  EXPECT_EQ(error_of([&] { read(json::parse("{}")); }), ErrorKind::missing_key);

  std::vector<Item> items{Item{}};
  // The second element lacks size, so the whole call throws and the assignment never happens.
  EXPECT_EQ(error_of([&] { items = json::as_list<Item>(json::parse(R"([{"id":"a","size":1},{"id":"b"}])"), read_item); }),
            ErrorKind::missing_key);
  EXPECT_EQ(items.size(), 1u);  // untouched: no partial list
  // Anything but an array, null included, is wrong_type for a list.
  EXPECT_EQ(error_of([] { json::as_list<Item>(json::parse("null"), read_item); }), ErrorKind::wrong_type);
  EXPECT_TRUE(json::as_list<Item>(json::parse("[]"), read_item).empty());
}

enum class Reboot { none, restart, logout };
// Name table for as_enum; its order is the order the error message lists the accepted names in.
const json::Names<Reboot> reboot_names = {{"none", Reboot::none}, {"restart", Reboot::restart}, {"logout", Reboot::logout}};

TEST(JsonEnums, NamesOrObjectWithNullOnly) {
  // An enum reads from a bare name or from an object with exactly one key whose value is null;
  // names match case-sensitively.
  EXPECT_EQ(json::as_enum(json::parse(R"("restart")"), reboot_names), Reboot::restart);
  EXPECT_EQ(json::as_enum(json::parse(R"({"logout":null})"), reboot_names), Reboot::logout);
  const std::pair<std::string, ErrorKind> cases[] = {
      {R"("Restart")", ErrorKind::unknown_name},
      {R"({"RESTART":null})", ErrorKind::unknown_name},
      {R"({"restart":1})", ErrorKind::wrong_type},
      {R"({})", ErrorKind::wrong_type},
      {R"({"restart":null,"none":null})", ErrorKind::wrong_type},
      {R"(1)", ErrorKind::wrong_type},
      {R"(null)", ErrorKind::wrong_type},
      {R"(["restart"])", ErrorKind::wrong_type},
  };
  for (const auto& [text, kind] : cases) {
    const Value v = json::parse(text);
    EXPECT_EQ(error_of([&] { json::as_enum(v, reboot_names); }), kind) << text;
  }
  std::string message;
  error_of([] { json::as_enum(json::parse(R"("x")"), reboot_names); }, &message);
  // The message lists every accepted name in table order, in backquotes.
  EXPECT_EQ(message, "unknown variant `x`, expected one of `none`, `restart`, `logout` at line 1 column 1");
}

// A location tagged by "kind": "service" {name} or "power" {subgroup, setting}.
std::string read_location(const Value& v) {
  std::string out;
  // The callback sees only the members other than the tag, so read_record below never meets "kind"
  // and skips unrelated keys such as "value".
  json::read_tagged(v, "kind", {"service", "power"}, [&](std::string_view variant, const Value& rest) {
    out = std::string(variant);
    if (variant == "service") {
      json::read_record(rest, {{"name", Presence::required, [&](const Value& x) { out += ":" + json::as_string(x); }}});
    } else {
      json::read_record(rest, {
                                  {"subgroup", Presence::required, [&](const Value& x) { out += ":" + json::as_string(x); }},
                                  {"setting", Presence::required, [&](const Value& x) { out += ":" + json::as_string(x); }},
                              });
    }
  });
  // The result is the variant name followed by each field, joined with ':'.
  return out;
}

TEST(JsonTagged, TagAnywhereAndArrayForm) {
  const std::pair<std::string, std::string> reads[] = {
      {R"({"kind":"service","name":"x"})", "service:x"},
      {R"({"name":"x","value":1,"kind":"service"})", "service:x"},
      {R"(["power","a","b"])", "power:a:b"},
  };
  for (const auto& [text, want] : reads) EXPECT_EQ(read_location(json::parse(text)), want) << text;
  // In array form the length must be exactly one tag plus the variant's fields: ["power","a"] and
  // [] both fail as array_length.
  const std::pair<std::string, ErrorKind> fails[] = {
      {R"({"name":"x"})", ErrorKind::missing_key},
      {R"({"kind":"service"})", ErrorKind::missing_key},
      {R"({"kind":"service","name":"x","kind":"service"})", ErrorKind::duplicate_key},
      {R"({"kind":"Service","name":"x"})", ErrorKind::unknown_name},
      {R"({"kind":1,"name":"x"})", ErrorKind::wrong_type},
      {R"(["power","a"])", ErrorKind::array_length},
      {R"(["power","a","b","c"])", ErrorKind::array_length},
      {R"([])", ErrorKind::array_length},
      {R"("service")", ErrorKind::wrong_type},
  };
  for (const auto& [text, kind] : fails) {
    const Value v = json::parse(text);
    EXPECT_EQ(error_of([&] { read_location(v); }), kind) << text;
  }
}

// A registry value tagged by "type" and "data".
std::string read_reg(const Value& v) {
  std::string out;
  json::read_pair_tagged(v, "type", "data", {"dword", "string"}, [&](std::string_view variant, const Value& data) {
    // The data is read according to the variant: dword through as_u32, so its range rules apply,
    // and everything else as a string.
    out = std::string(variant) + ":" + (variant == "dword" ? std::to_string(json::as_u32(data)) : json::as_string(data));
  });
  return out;
}

TEST(JsonTagged, PairOfKeysInEitherOrder) {
  const std::pair<std::string, std::string> reads[] = {
      {R"({"type":"dword","data":4294967295})", "dword:4294967295"},
      {R"({"data":"s","other":[1],"type":"string"})", "string:s"},
      {R"(["dword",5])", "dword:5"},
  };
  for (const auto& [text, want] : reads) EXPECT_EQ(read_reg(json::parse(text)), want) << text;
  // A repeated tag or data key is a duplicate_key wherever it appears; a tag not in the list is
  // unknown_name.
  const std::pair<std::string, ErrorKind> fails[] = {
      {R"({"type":"dword","data":4294967296})", ErrorKind::out_of_range},
      {R"({"type":"dword","data":1.0})", ErrorKind::wrong_type},
      {R"({"data":1})", ErrorKind::missing_key},
      {R"({"type":"dword"})", ErrorKind::missing_key},
      {R"({"type":"dword","data":1,"type":"dword"})", ErrorKind::duplicate_key},
      {R"({"data":1,"type":"dword","data":1})", ErrorKind::duplicate_key},
      {R"({"type":"qword","data":1})", ErrorKind::unknown_name},
      {R"(["dword",1,2])", ErrorKind::array_length},
      {R"(["dword"])", ErrorKind::array_length},
  };
  for (const auto& [text, kind] : fails) {
    const Value v = json::parse(text);
    EXPECT_EQ(error_of([&] { read_reg(v); }), kind) << text;
  }
  // An absent data key is visible to readers that allow it.
  const auto pair = json::pair_members(json::parse(R"({"state":"absent"})"), "state", "value");
  ASSERT_NE(pair.tag, nullptr);
  EXPECT_EQ(pair.data, nullptr);
}

TEST(JsonMaps, RepeatedKeyKeepsTheLaterValue) {
  // Repeated keys overwrite, so "b" ends as 3 and the result is keyed in std::map order.
  const auto m = json::as_map<std::uint32_t>(json::parse(R"({"b":1,"a":2,"b":3})"), json::as_u32);
  EXPECT_EQ(m, (std::map<std::string, std::uint32_t>{{"a", 2}, {"b", 3}}));
  // Each value is still converted, so an earlier invalid "b" fails even though a later valid one
  // would replace it.
  EXPECT_EQ(error_of([] { json::as_map<std::uint32_t>(json::parse(R"({"b":"x","b":3})"), json::as_u32); }),
            ErrorKind::wrong_type);
  EXPECT_EQ(error_of([] { json::as_map<std::uint32_t>(json::parse("[]"), json::as_u32); }), ErrorKind::wrong_type);
}

TEST(JsonFiles, ReadsWholeBytesOrNothing) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(testing::TempDir()) / "sorvel-json-file";
  fs::create_directories(dir);
  // The explicit length of 12 keeps the embedded NUL and stops before the trailing 'x'; the file
  // holds exactly these bytes.
  const std::string bytes("{\"a\":\"\xFF\"}\n\0x", 12);
  std::ofstream(dir / "f.json", std::ios::binary) << bytes;
  // read_file returns the bytes as they are: no UTF-8 check, and nothing stops at the NUL.
  EXPECT_EQ(json::read_file(dir / "f.json"), bytes);
  EXPECT_EQ(json::read_file(dir / "missing.json"), std::nullopt);
  // A folder, like a missing path, yields nullopt rather than an error.
  EXPECT_EQ(json::read_file(dir), std::nullopt);
  fs::remove_all(dir);
}

}  // namespace
