/*
 * Decodes the game-job records from the engine's JSON, one overload per record. Each overload
 * checks for an object and reads snake_case keys into the matching members. The reports and the
 * session hold nested `RunningGame`, `GameSession` and `GameModeStep` values, which are read by
 * their own overloads here. `GameSession` also turns its stored start second into a `QDateTime`.
 */
#include "kit/core/gaming.h"

#include "kit/core/json_decode.h"

namespace sorvel::kit {

QDateTime GameSession::started() const {
  // The result carries the UTC time spec, so code that shows local time has to convert it.
  return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(startedAt), Qt::UTC);
}

void decodeJson(const Json& v, RunningGame& out, const JsonPath& at) {
  expectObject(v, at);
  required(v, "pid", out.pid, at);
  required(v, "name", out.name, at);
  required(v, "process", out.process, at);
  optional(v, "exe", out.exe, at);
  required(v, "source", out.source, at);
}

void decodeJson(const Json& v, GameSession& out, const JsonPath& at) {
  expectObject(v, at);
  required(v, "game", out.game, at);
  required(v, "started_at", out.startedAt, at);
  // Only `previous_power` is optional in a session. Its `game` is a full `RunningGame` with every
  // required field.
  optional(v, "previous_power", out.previousPower, at);
  required(v, "gamemode_registered", out.gamemodeRegistered, at);
}

void decodeJson(const Json& v, GamesReport& out, const JsonPath& at) {
  expectObject(v, at);
  required(v, "running", out.running, at);
  required(v, "libraries", out.libraries, at);
  required(v, "network_priority", out.networkPriority, at);
  optional(v, "session", out.session, at);
}

void decodeJson(const Json& v, GameModeStep& out, const JsonPath& at) {
  expectObject(v, at);
  required(v, "id", out.id, at);
  required(v, "status", out.status, at);
  optional(v, "detail", out.detail, at);
}

void decodeJson(const Json& v, GameModeReport& out, const JsonPath& at) {
  expectObject(v, at);
  optional(v, "session", out.session, at);
  required(v, "steps", out.steps, at);
}

}  // namespace sorvel::kit
