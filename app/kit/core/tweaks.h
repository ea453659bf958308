/*
 * Declares the records that the engine's tweak and preinstalled-application jobs answer with, and
 * the decodeJson overloads that fill them. Each enumeration has an EnumTexts specialization that
 * pairs every value with the engine's text for it. Records nest: a TweakListing holds a Machine
 * and its TweakStatus rows, a TweakReport holds an optional RestorePointReport and its
 * TweakOutcome entries, and a RestorePointList holds RestorePoints. Every record declares a
 * defaulted operator==, which compares all of its fields.
 */
#pragma once
// Records of the engine's tweak jobs (listing with the machine, apply, undo,
// login-item toggle, journal, restore points) and of its preinstalled
// applications.
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "kit/core/engine_models.h"
#include "kit/core/json_records.h"

namespace sorvel::kit {

enum class TweakCategory { performance, gaming, network, privacy, interface, power, services, startup };
enum class TweakImpact { low, medium, high };
enum class TweakState { applied, partial, notApplied, notApplicable, unknown };

// Lists the eight categories in declaration order; keep it in step with TweakCategory and
// EnumTexts<TweakCategory> when a category is added.
inline constexpr std::array<TweakCategory, 8> allTweakCategories{
    TweakCategory::performance, TweakCategory::gaming, TweakCategory::network,  TweakCategory::privacy,
    TweakCategory::interface,   TweakCategory::power,  TweakCategory::services, TweakCategory::startup};

// What a tweak needs to take effect. The declaration order is the order of
// need (none < relaunch < logoff < restart), so the built-in comparisons of
// the enumeration compare needs.
enum class TweakReboot { none, relaunch, logoff, restart };

// One row of the tweak listing.
struct TweakStatus {
  QString id;
  // These defaults (performance, low, none, unknown) are what a row holds before decoding fills
  // it.
  TweakCategory category = TweakCategory::performance;
  Localized title;
  Localized description;
  TweakImpact impact = TweakImpact::low;
  TweakReboot reboot = TweakReboot::none;
  bool recommended = false;
  TweakState state = TweakState::unknown;
  bool undoable = false;
  bool needsAdmin = false;
  std::optional<QString> misfit;  // the engine's Spanish reason when it does not fit

  // Recommended, fits this machine, and not applied yet.
  bool suggested() const {
    // Only applied and notApplicable rule a row out by state. For example, recommended true, no
    // misfit and state partial gives true, and so does state unknown. Any misfit text, even with
    // state notApplied, gives false.
    return recommended && !misfit && state != TweakState::applied && state != TweakState::notApplicable;
  }
  bool operator==(const TweakStatus&) const = default;
};

struct Machine {
  enum class Chassis { laptop, desktop, unknown };
  struct Gpu {
    QString vendor;
    QString name;
    bool operator==(const Gpu&) const = default;
  };

  QString osName;
  // build and model can be left empty by decoding; every other field is read as required.
  std::optional<std::uint32_t> build;
  std::optional<QString> model;
  // unknown is both the default and one of the engine's texts, so an unset chassis cannot be told
  // apart from a reported unknown one.
  Chassis chassis = Chassis::unknown;
  bool hasBattery = false;
  QString cpuVendor;
  QString cpuName;
  std::int64_t cores = 0;
  std::int64_t threads = 0;
  std::vector<Gpu> gpus;
  std::uint64_t memoryBytes = 0;
  QString bootDisk;
  bool operator==(const Machine&) const = default;
};

// The result line of the tweak listing, read from the line itself.
struct TweakListing {
  Machine machine;
  std::vector<TweakStatus> tweaks;
  bool operator==(const TweakListing&) const = default;
};

struct TweakOutcome {
  enum class Status { applied, undone, alreadyApplied, notApplicable, needsAdmin, failed, notInJournal, unknownTweak };
  QString id;
  // Defaults to failed, so an outcome that has not been filled never reads as a success.
  Status status = Status::failed;
  std::optional<QString> error;
  // Has three states: absent, true or false.
  std::optional<bool> drifted;
  bool operator==(const TweakOutcome&) const = default;
};

struct RestorePointReport {
  enum class Status { created, recentExists, disabled, needsAdmin, unsupported, failed };
  QString kind;
  // Defaults to failed, as TweakOutcome's status does.
  Status status = Status::failed;
  std::optional<QString> message;
  bool operator==(const RestorePointReport&) const = default;
};

struct TweakReport {
  // Stays empty when the report has no restore_point key.
  std::optional<RestorePointReport> restorePoint;
  std::vector<TweakOutcome> outcomes;
  TweakReboot reboot = TweakReboot::none;
  bool operator==(const TweakReport&) const = default;
};

struct RestorePoint {
  QString id;
  QString description;
  std::optional<QString> created;
  bool operator==(const RestorePoint&) const = default;
};

struct RestorePointList {
  QString kind;
  bool supported = false;
  std::vector<RestorePoint> points;
  bool operator==(const RestorePointList&) const = default;
};

struct TweakJournalEntry {
  QString tweakId;
  std::uint64_t appliedAt = 0;  // seconds since 1970
  bool operator==(const TweakJournalEntry&) const = default;
};

// ---- Preinstalled applications --------------------------------------------

struct PreinstalledApp {
  QString id;
  Localized title;
  Localized note;
  bool recommended = false;
  bool installed = false;
  bool removedBySorvel = false;
  // bytes and path are the two optional keys of an application, read with optional.
  std::optional<std::uint64_t> bytes;
  std::optional<QString> path;
  QString reinstallUrl;
  bool operator==(const PreinstalledApp&) const = default;
};

struct DebloatOutcome {
  enum class Status { removed, restored, storeOpened, notFound, failed };
  QString id;
  // Defaults to failed, like the other outcome statuses.
  Status status = Status::failed;
  std::optional<QString> error;
  bool operator==(const DebloatOutcome&) const = default;
};

// Each table pairs an engine text with a value, in declaration order. The array size must equal
// the number of pairs written: here 8 for eight categories.
template <>
struct EnumTexts<TweakCategory> {
  using E = TweakCategory;
  static constexpr std::array<std::pair<std::string_view, E>, 8> names{{
      {"performance", E::performance},
      {"gaming", E::gaming},
      {"network", E::network},
      {"privacy", E::privacy},
      {"interface", E::interface},
      {"power", E::power},
      {"services", E::services},
      {"startup", E::startup},
  }};
};
template <>
struct EnumTexts<TweakImpact> {
  using E = TweakImpact;
  static constexpr std::array<std::pair<std::string_view, E>, 3> names{{
      {"low", E::low},
      {"medium", E::medium},
      {"high", E::high},
  }};
};
template <>
struct EnumTexts<TweakReboot> {
  using E = TweakReboot;
  static constexpr std::array<std::pair<std::string_view, E>, 4> names{{
      {"none", E::none},
      {"relaunch", E::relaunch},
      {"logoff", E::logoff},
      {"restart", E::restart},
  }};
};
template <>
struct EnumTexts<TweakState> {
  using E = TweakState;
  // Texts differ from the names where the engine uses snake_case, for example not_applied for
  // notApplied and not_applicable for notApplicable.
  static constexpr std::array<std::pair<std::string_view, E>, 5> names{{
      {"applied", E::applied},
      {"partial", E::partial},
      {"not_applied", E::notApplied},
      {"not_applicable", E::notApplicable},
      {"unknown", E::unknown},
  }};
};
template <>
struct EnumTexts<Machine::Chassis> {
  using E = Machine::Chassis;
  static constexpr std::array<std::pair<std::string_view, E>, 3> names{{
      {"laptop", E::laptop},
      {"desktop", E::desktop},
      {"unknown", E::unknown},
  }};
};
template <>
struct EnumTexts<TweakOutcome::Status> {
  using E = TweakOutcome::Status;
  // Eight statuses, so the size is 8; already_applied, not_in_journal and unknown_tweak are the
  // snake_case forms.
  static constexpr std::array<std::pair<std::string_view, E>, 8> names{{
      {"applied", E::applied},
      {"undone", E::undone},
      {"already_applied", E::alreadyApplied},
      {"not_applicable", E::notApplicable},
      {"needs_admin", E::needsAdmin},
      {"failed", E::failed},
      {"not_in_journal", E::notInJournal},
      {"unknown_tweak", E::unknownTweak},
  }};
};
template <>
struct EnumTexts<RestorePointReport::Status> {
  using E = RestorePointReport::Status;
  static constexpr std::array<std::pair<std::string_view, E>, 6> names{{
      {"created", E::created},
      {"recent_exists", E::recentExists},
      {"disabled", E::disabled},
      {"needs_admin", E::needsAdmin},
      {"unsupported", E::unsupported},
      {"failed", E::failed},
  }};
};
template <>
struct EnumTexts<DebloatOutcome::Status> {
  using E = DebloatOutcome::Status;
  static constexpr std::array<std::pair<std::string_view, E>, 5> names{{
      {"removed", E::removed},
      {"restored", E::restored},
      {"store_opened", E::storeOpened},
      {"not_found", E::notFound},
      {"failed", E::failed},
  }};
};

// One overload per record, defined in tweaks.cpp; nested records are read through these same
// overloads.
void decodeJson(const Json& v, TweakStatus& out, const JsonPath& at);
void decodeJson(const Json& v, Machine::Gpu& out, const JsonPath& at);
void decodeJson(const Json& v, Machine& out, const JsonPath& at);
void decodeJson(const Json& v, TweakListing& out, const JsonPath& at);
void decodeJson(const Json& v, TweakOutcome& out, const JsonPath& at);
void decodeJson(const Json& v, RestorePointReport& out, const JsonPath& at);
void decodeJson(const Json& v, TweakReport& out, const JsonPath& at);
void decodeJson(const Json& v, RestorePoint& out, const JsonPath& at);
void decodeJson(const Json& v, RestorePointList& out, const JsonPath& at);
void decodeJson(const Json& v, TweakJournalEntry& out, const JsonPath& at);
void decodeJson(const Json& v, PreinstalledApp& out, const JsonPath& at);
void decodeJson(const Json& v, DebloatOutcome& out, const JsonPath& at);

}  // namespace sorvel::kit
