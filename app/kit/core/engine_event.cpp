/*
 * Turns the engine's named output lines into typed EngineEvent values and tallies removals. The
 * byte form parses the line without throwing, then the Json form reads a "progress" line as a Walk
 * and any other name as a RuleLine, mapping each known name to its variant. Any decode error or
 * unknown name yields nothing rather than failing the call.
 */
#include "kit/core/engine_event.h"

#include "kit/core/json_decode.h"

namespace sorvel::kit {
namespace {

// The record of a "progress" line.
struct Walk {
  QString task;
  std::uint64_t done = 0;
  std::optional<std::uint64_t> total;
  std::optional<QString> detail;
};

// The record of every other progress line.
struct RuleLine {
  QString ruleId;
  std::optional<std::int64_t> index;
  std::optional<std::int64_t> total;
  std::optional<std::uint64_t> bytes;
  std::optional<QString> path;
  std::optional<QString> error;
};

Walk readWalk(const Json& v) {
  const JsonPath at;
  expectObject(v, at);
  Walk w;
  required(v, "task", w.task, at);
  required(v, "done", w.done, at);
  optional(v, "total", w.total, at);
  optional(v, "detail", w.detail, at);
  return w;
}

RuleLine readRuleLine(const Json& v) {
  const JsonPath at;
  expectObject(v, at);
  RuleLine r;
  required(v, "rule_id", r.ruleId, at);
  optional(v, "index", r.index, at);
  optional(v, "total", r.total, at);
  optional(v, "bytes", r.bytes, at);
  optional(v, "path", r.path, at);
  optional(v, "error", r.error, at);
  return r;
}

}  // namespace

std::optional<EngineEvent> EngineEvent::fromLine(std::string_view name, const Json& line) {
  try {
    if (name == "progress") {
      Walk w = readWalk(line);
      return EngineEvent{Progress{std::move(w.task), w.done, w.total, std::move(w.detail)}};
    }
    // Read before the name is checked, so every non-progress kind needs "rule_id"; without it the
    // decode throws and the line gives nothing.
    RuleLine r = readRuleLine(line);
    // Absent index, total and bytes become 0, and absent path or error an empty string.
    if (name == "rule_started") return EngineEvent{RuleStarted{r.ruleId, r.index.value_or(0), r.total.value_or(0)}};
    if (name == "rule_finished") {
      return EngineEvent{RuleFinished{r.ruleId, r.index.value_or(0), r.total.value_or(0), r.bytes.value_or(0)}};
    }
    if (name == "item_removed") return EngineEvent{ItemRemoved{r.ruleId, r.path.value_or(QString()), r.bytes.value_or(0)}};
    if (name == "item_failed") {
      return EngineEvent{ItemFailed{r.ruleId, r.path.value_or(QString()), r.error.value_or(QString())}};
    }
  } catch (const JsonDecodeError&) {
  }
  return std::nullopt;
}

std::optional<EngineEvent> EngineEvent::fromLine(std::string_view name, std::string_view bytes) {
  // Parsed with exceptions off: malformed bytes give a discarded value, so a broken line is
  // dropped instead of throwing.
  const Json line = Json::parse(bytes, nullptr, false);
  if (line.is_discarded()) return std::nullopt;
  return fromLine(name, line);
}

// Only item_removed counts: events of 100 and 50 bytes leave bytes 150 and items 2.
bool RemovalTally::add(const EngineEvent& event) {
  const auto* removed = std::get_if<EngineEvent::ItemRemoved>(&event.value);
  if (removed == nullptr) return false;
  bytes += removed->bytes;
  ++items;
  return true;
}

}  // namespace sorvel::kit
