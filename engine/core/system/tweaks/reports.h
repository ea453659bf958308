#pragma once
// The records the tweak operations return: the listing rows, the outcome of
// apply and undo, and restore points.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/system/tweaks/model.h"

namespace sorvel::tweaks {

enum class TweakState { applied, partial, not_applied, not_applicable, unknown };

std::string_view name(TweakState v);

// One row of the tweak listing: a catalogue tweak and its live status.
struct TweakStatus {
  Tweak tweak;
  TweakState state = TweakState::unknown;
  bool undoable = false;     // the journal holds an entry for it
  bool needs_admin = false;  // it touches a service, task, power setting or HKLM value
  std::optional<std::string> misfit;  // why it does not fit this machine
  bool operator==(const TweakStatus&) const = default;
};

// What happened to one tweak in an apply or undo.
struct TweakOutcome {
  enum class Status { applied, already_applied, undone, not_applicable, needs_admin, failed, not_in_journal, unknown_tweak };
  std::string id;
  Status status = Status::failed;
  std::optional<std::string> error;
  bool drifted = false;  // undo: someone else changed a setting after the tweak wrote it
  bool operator==(const TweakOutcome&) const = default;
};

std::string_view name(TweakOutcome::Status v);

enum class RestoreKind : std::uint8_t { system_restore, apfs_snapshot, simulated, none };

std::string_view name(RestoreKind v);

// The outcome of creating or enabling restore points.
struct RestorePointReport {
  enum class Status : std::uint8_t { created, recent_exists, disabled, needs_admin, unsupported, failed };
  RestoreKind kind = RestoreKind::none;
  Status status = Status::unsupported;
  std::optional<std::string> message;
  bool operator==(const RestorePointReport&) const = default;
};

std::string_view name(RestorePointReport::Status v);

// The result of apply and undo.
struct TweakReport {
  std::optional<RestorePointReport> restore_point;  // only when one was asked for
  std::vector<TweakOutcome> outcomes;               // in processing order
  Reboot reboot = Reboot::none;                     // the highest among the tweaks changed
  bool operator==(const TweakReport&) const = default;
};

// One restore point or local snapshot.
struct RestorePoint {
  std::string id;
  std::string description;
  std::optional<std::string> created;
  bool operator==(const RestorePoint&) const = default;
};

struct RestorePointList {
  RestoreKind kind = RestoreKind::none;
  bool supported = false;
  std::vector<RestorePoint> points;
  bool operator==(const RestorePointList&) const = default;
};

// Reads a restore point ("id" and "description" required, "created"
// optional); fails with json::ReadError.
RestorePoint read_restore_point(const json::Value& v);

// Its JSON form, keys in declaration order, "created" null when unknown.
nlohmann::ordered_json to_json(const RestorePoint& p);

}  // namespace sorvel::tweaks
