/*
 * A `GamesReport` gives what is running, the game libraries, the network-priority list and the
 * current session, if any. A `GameModeReport` gives the session after a start or stop, together
 * with one `GameModeStep` per step taken. Each record compares by value through defaulted
 * equality. The `EnumTexts` specializations pair each nested enum with its JSON text, such as
 * "needs_admin" for `needsAdmin`, and the decoders are declared at the end.
 */
#pragma once
// Records of the engine's game jobs: running games, game libraries and the
// game-mode session, and the steps of starting or stopping game mode.
#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "kit/core/json_records.h"

namespace sorvel::kit {

struct RunningGame {
  enum class Source { known, library, category };
  std::int32_t pid = 0;
  QString name;
  QString process;
  std::optional<QString> exe;
  // A `RunningGame` built without a source reads as `known`.
  Source source = Source::known;

  // The process id serves as the game's identity, so a relaunched game, which gets a new pid,
  // counts as a different one.
  std::int32_t id() const { return pid; }
  bool operator==(const RunningGame&) const = default;
};

struct GameSession {
  RunningGame game;
  std::uint64_t startedAt = 0;  // seconds since 1970, UTC
  std::optional<QString> previousPower;
  bool gamemodeRegistered = false;

  QDateTime started() const;
  bool operator==(const GameSession&) const = default;
};

struct GamesReport {
  std::vector<RunningGame> running;
  std::vector<QString> libraries;
  std::vector<QString> networkPriority;
  std::optional<GameSession> session;
  bool operator==(const GamesReport&) const = default;
};

struct GameModeStep {
  enum class Status { done, skipped, unsupported, needsAdmin, failed };
  QString id;  // "game", "power", "priority" or "gamemode"
  // A step built without a status reads as `failed`, not as `done`.
  Status status = Status::failed;
  std::optional<QString> detail;
  bool operator==(const GameModeStep&) const = default;
};

struct GameModeReport {
  std::optional<GameSession> session;
  std::vector<GameModeStep> steps;
  bool operator==(const GameModeReport&) const = default;
};

template <>
struct EnumTexts<RunningGame::Source> {
  using E = RunningGame::Source;
  static constexpr std::array<std::pair<std::string_view, E>, 3> names{{
      {"known", E::known},
      {"library", E::library},
      {"category", E::category},
  }};
};
template <>
struct EnumTexts<GameModeStep::Status> {
  using E = GameModeStep::Status;
  static constexpr std::array<std::pair<std::string_view, E>, 5> names{{
      {"done", E::done},
      {"skipped", E::skipped},
      {"unsupported", E::unsupported},
      {"needs_admin", E::needsAdmin},
      {"failed", E::failed},
  }};
};

void decodeJson(const Json& v, RunningGame& out, const JsonPath& at);
void decodeJson(const Json& v, GameSession& out, const JsonPath& at);
void decodeJson(const Json& v, GamesReport& out, const JsonPath& at);
void decodeJson(const Json& v, GameModeStep& out, const JsonPath& at);
void decodeJson(const Json& v, GameModeReport& out, const JsonPath& at);

}  // namespace sorvel::kit
