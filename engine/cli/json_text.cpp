/*
 * JsonText gathers JSON text in a buffer and writes it to a file descriptor in blocks of about 64
 * KiB; callers chain raw, key, string, number, boolean and null, then call end to flush whatever
 * is left. Only raw and string check the block size, so keys, numbers, booleans and nulls stay in
 * the buffer until the next such call or end.
 */
#include "cli/json_text.h"

#include <nlohmann/json.hpp>

#include <charconv>

#include "cli/output.h"
#include "core/base/text.h"

namespace sorvel::cli {
namespace {

constexpr std::size_t kBlock = 64 * 1024;

// Whether the text goes out as it is: valid UTF-8 with nothing to escape.
bool plain(std::string_view text) {
  bool ascii = true;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    // Control bytes, quotes and backslashes must be escaped, so any of them sends the text through
    // the library.
    if (b < 0x20 || b == '"' || b == '\\') return false;
    if (b >= 0x80) ascii = false;
  }
  // Pure ASCII skips the UTF-8 check; any byte at or above 0x80 requires the whole text to be
  // valid UTF-8.
  return ascii || text::is_valid_utf8(text);
}

}  // namespace

// The reserve covers one block plus slack, so crossing the spill threshold usually needs no
// reallocation.
JsonText::JsonText(int fd) : fd_(fd) { buf_.reserve(kBlock + 4096); }

JsonText& JsonText::raw(std::string_view text) {
  buf_ += text;
  spill();
  return *this;
}

JsonText& JsonText::key(std::string_view name) {
  buf_ += '"';
  // The name is written without escaping, so keys must already be plain JSON text.
  buf_ += name;
  buf_ += "\":";
  return *this;
}

JsonText& JsonText::string(std::string_view text) {
  if (plain(text)) {
    buf_ += '"';
    buf_ += text;
    buf_ += '"';
  } else {
    // Rare: whatever needs escaping or mending is written by the library itself.
    buf_ += nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  spill();
  return *this;
}

JsonText& JsonText::number(std::uint64_t n) {
  // 24 characters hold the 20 digits of the largest 64-bit unsigned value, so to_chars cannot run
  // out of room.
  char digits[24];
  const auto r = std::to_chars(digits, digits + sizeof digits, n);
  buf_.append(digits, r.ptr);
  return *this;
}

JsonText& JsonText::boolean(bool b) {
  buf_ += b ? "true" : "false";
  return *this;
}

JsonText& JsonText::null() {
  buf_ += "null";
  return *this;
}

void JsonText::spill() {
  // A buffer below one block is kept; once it reaches 64 KiB it is written whole and emptied.
  if (buf_.size() < kBlock) return;
  write_fd(fd_, buf_);
  buf_.clear();
}

void JsonText::end() {
  // Writes whatever remains, even when empty; without this call the buffer's tail is never
  // written.
  write_fd(fd_, buf_);
  buf_.clear();
}

}  // namespace sorvel::cli
