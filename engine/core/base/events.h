#pragma once
// Progress reports of long operations, and the sink they go to.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace sorvel {

struct RuleStarted {
  std::string rule_id;
  std::uint64_t index = 0;
  std::uint64_t total = 0;
};
struct RuleFinished {
  std::string rule_id;
  std::uint64_t index = 0;
  std::uint64_t total = 0;
  std::uint64_t bytes = 0;
  std::uint64_t item_count = 0;
};
struct ItemRemoved {
  std::string rule_id;
  std::string path;
  std::uint64_t bytes = 0;
};
struct ItemFailed {
  std::string rule_id;
  std::string path;
  std::string error;
};
struct ProgressEvent {
  std::string task;
  std::uint64_t done = 0;
  std::optional<std::uint64_t> total;
  std::optional<std::string> detail;
};

using EngineEvent = std::variant<RuleStarted, RuleFinished, ItemRemoved, ItemFailed, ProgressEvent>;

// Called only from the thread that called the operation.
using ProgressSink = std::function<void(EngineEvent)>;

// A sink that drops every event.
void discard_event(EngineEvent);

// Appends the event's compact JSON (keys in declaration order, `event`
// first, no line feed) to `out`.
void write_event(const EngineEvent& event, std::string& out);

}  // namespace sorvel
