#pragma once
// The typed form of the engine's progress lines.
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "kit/core/json_records.h"

namespace sorvel::kit {

struct EngineEvent {
  struct RuleStarted {
    QString ruleId;
    std::int64_t index = 0;
    std::int64_t total = 0;
    bool operator==(const RuleStarted&) const = default;
  };
  struct RuleFinished {
    QString ruleId;
    std::int64_t index = 0;
    std::int64_t total = 0;
    std::uint64_t bytes = 0;
    bool operator==(const RuleFinished&) const = default;
  };
  struct ItemRemoved {
    QString ruleId;
    QString path;
    std::uint64_t bytes = 0;
    bool operator==(const ItemRemoved&) const = default;
  };
  struct ItemFailed {
    QString ruleId;
    QString path;
    QString error;
    bool operator==(const ItemFailed&) const = default;
  };
  struct Progress {
    QString task;
    std::uint64_t done = 0;
    std::optional<std::uint64_t> total;  // absent while unknown
    std::optional<QString> detail;
    bool operator==(const Progress&) const = default;
  };

  std::variant<RuleStarted, RuleFinished, ItemRemoved, ItemFailed, Progress> value;

  bool operator==(const EngineEvent&) const = default;

  // Maps one output line (its `event` name and the parsed line) to an
  // event; nothing for an unknown name or a line that does not fit its kind.
  static std::optional<EngineEvent> fromLine(std::string_view name, const Json& line);
  // The same from the line's bytes.
  static std::optional<EngineEvent> fromLine(std::string_view name, std::string_view bytes);
};

// What a job that removes items one at a time (a clean, a move to the
// Trash) told it removed, one `item_removed` event each: what its record
// holds while it runs, and counts when it ends without its report, an
// engine that failed or was ended half-way (a stopped one writes its
// report).
struct RemovalTally {
  std::uint64_t bytes = 0;
  std::int64_t items = 0;

  // Counts `event` when it tells of a removed item; true when it did.
  bool add(const EngineEvent& event);
};

}  // namespace sorvel::kit

Q_DECLARE_METATYPE(sorvel::kit::EngineEvent)
