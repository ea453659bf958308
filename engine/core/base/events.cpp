/*
 * Turns each engine event into a one-line JSON object whose first key, `event`, names its kind,
 * followed by that kind's fields in declaration order; `ordered_json` keeps keys in the order they
 * are inserted. `write_event` adds the result to the caller's buffer, and `discard_event` ignores
 * whatever it is given.
 */
#include "core/base/events.h"

#include <nlohmann/json.hpp>

namespace sorvel {
namespace {

using ordered = nlohmann::ordered_json;

ordered to_json(const EngineEvent& event) {
  return std::visit(
      [](const auto& e) -> ordered {
        using T = std::decay_t<decltype(e)>;
        ordered j;
        if constexpr (std::is_same_v<T, RuleStarted>) {
          j["event"] = "rule_started";
          j["rule_id"] = e.rule_id;
          j["index"] = e.index;
          j["total"] = e.total;
        } else if constexpr (std::is_same_v<T, RuleFinished>) {
          j["event"] = "rule_finished";
          j["rule_id"] = e.rule_id;
          j["index"] = e.index;
          j["total"] = e.total;
          j["bytes"] = e.bytes;
          j["item_count"] = e.item_count;
        } else if constexpr (std::is_same_v<T, ItemRemoved>) {
          j["event"] = "item_removed";
          j["rule_id"] = e.rule_id;
          j["path"] = e.path;
          j["bytes"] = e.bytes;
        } else if constexpr (std::is_same_v<T, ItemFailed>) {
          j["event"] = "item_failed";
          j["rule_id"] = e.rule_id;
          j["path"] = e.path;
          j["error"] = e.error;
        } else {
          j["event"] = "progress";
          j["task"] = e.task;
          j["done"] = e.done;
          // Unset optional fields are written as null rather than left out, so every progress
          // object carries the same keys.
          j["total"] = e.total ? ordered(*e.total) : ordered(nullptr);
          j["detail"] = e.detail ? ordered(*e.detail) : ordered(nullptr);
        }
        return j;
      },
      event);
}

}  // namespace

void discard_event(EngineEvent) {}

void write_event(const EngineEvent& event, std::string& out) {
  // An indent of -1 gives compact output, and invalid UTF-8 in ids, paths or messages becomes
  // U+FFFD instead of throwing.
  out += to_json(event).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace sorvel
