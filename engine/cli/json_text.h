#pragma once
// Compact JSON text written to a file descriptor as it is made, for result
// lines too big to be built as a JSON value first. Every piece reads as
// nlohmann::json writes it on the result line: the same escapes, the same
// replacement of invalid UTF-8, numbers in decimal.
#include <cstdint>
#include <string>
#include <string_view>

namespace sorvel::cli {

class JsonText {
 public:
  // Text goes to `fd` in blocks of about 64 KiB; what is left when `end` is called.
  explicit JsonText(int fd);
  JsonText(const JsonText&) = delete;
  JsonText& operator=(const JsonText&) = delete;

  // Punctuation and other text written as it is.
  JsonText& raw(std::string_view text);
  // `"name":`; the name must need no escape.
  JsonText& key(std::string_view name);
  JsonText& string(std::string_view text);
  JsonText& number(std::uint64_t n);
  JsonText& boolean(bool b);
  JsonText& null();
  // Writes what is gathered.
  void end();

 private:
  void spill();

  int fd_;
  std::string buf_;
};

}  // namespace sorvel::cli
