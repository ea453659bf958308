#pragma once
// Writing JSON lines on standard output: progress lines as they come, and the
// one result line that ends every run.
#include <nlohmann/json.hpp>

#include <functional>
#include <string_view>

#include "cli/json_text.h"
#include "core/base/events.h"

namespace sorvel::cli {

// Writes `bytes` to `fd` with write(2) directly: nothing buffered to flush,
// interrupted writes retried, errors (a closed pipe, a full device) dropped.
void write_fd(int fd, std::string_view bytes);

// Writes `value` compactly (object keys in ascending byte order at every
// depth) and a line feed, then flushes. Write errors are ignored.
void emit_result_line(const nlohmann::json& value);

// A result object written as it is made: "event" and, under `key`, the
// value that `write` writes.
struct StreamedResult {
  std::string_view event;
  std::string_view key;
  std::function<void(JsonText&)> write;
};

// Writes the streamed object (its two keys in ascending byte order, as every
// result line's) and a line feed.
void emit_result_line(const StreamedResult& result);

// The engine's progress sink: one compact line per event, flushed.
void emit_event_line(EngineEvent event);

}  // namespace sorvel::cli
