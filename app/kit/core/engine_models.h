#pragma once
// Records of the engine's cleanup and health jobs (rules, scan, clean,
// system), and the small types other record families share (`Localized`,
// `CleanFailure`). The application only reads them.
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "kit/core/json_records.h"

namespace sorvel::kit {

// One user-facing text in Spanish and English.
struct Localized {
  QString es;
  QString en;

  // English when the user's first preferred language starts with "en",
  // Spanish otherwise (the list is read anew on every call).
  QString text() const;
  // The same choice for a given list of preferred languages.
  QString textFor(const QStringList& preferredLanguages) const;

  bool operator==(const Localized&) const = default;
};

enum class RuleCategory { systemJunk, browser, developer, ai, trash };
enum class Safety { safe, review };
enum class Disposal { deleteItems, trash };
enum class HealthStatus { excellent, good, fair, attention, critical };

inline constexpr std::array<RuleCategory, 5> allRuleCategories{
    RuleCategory::systemJunk, RuleCategory::browser, RuleCategory::developer, RuleCategory::ai, RuleCategory::trash};
inline constexpr std::array<HealthStatus, 5> allHealthStatuses{
    HealthStatus::excellent, HealthStatus::good, HealthStatus::fair, HealthStatus::attention, HealthStatus::critical};

// Spanish titles.
QString title(RuleCategory category);
QString title(HealthStatus status);

// A place a rule could not look into.
struct Blocked {
  enum class Kind { permissionDenied, symlink };
  Kind kind = Kind::permissionDenied;
  QString path;
  bool operator==(const Blocked&) const = default;
};

// One item (file or folder) a rule would clean; identified by `path`.
struct ScanItem {
  QString path;
  QString name;
  std::uint64_t bytes = 0;
  std::uint64_t files = 0;
  bool isDir = false;
  std::optional<std::uint64_t> modified;

  const QString& id() const { return path; }
  bool operator==(const ScanItem&) const = default;
};

// One catalogue rule's scan result; identified by `ruleId`.
struct RuleReport {
  QString ruleId;
  RuleCategory category = RuleCategory::systemJunk;
  Localized title;
  Localized description;
  Safety safety = Safety::safe;
  bool defaultSelected = false;
  Disposal disposal = Disposal::deleteItems;
  std::uint64_t bytes = 0;
  std::uint64_t files = 0;
  std::int64_t itemCount = 0;
  std::vector<ScanItem> items;
  bool itemsTruncated = false;
  std::vector<QString> runningApps;
  std::optional<Blocked> blocked;

  const QString& id() const { return ruleId; }
  // No running application blocks it and it found something.
  bool isReady() const { return runningApps.empty() && bytes > 0; }
  bool operator==(const RuleReport&) const = default;
};

struct ScanReport {
  QString platform;
  std::uint64_t totalBytes = 0;
  std::uint64_t selectedBytes = 0;
  std::uint64_t durationMs = 0;
  std::vector<RuleReport> rules;

  // The first rule with this id, or none.
  const RuleReport* rule(const QString& ruleId) const;
  // The rules a results page lists: those that found something, and those
  // that found nothing because a folder could not be read.
  std::vector<RuleReport> visibleRules() const;
  bool operator==(const ScanReport&) const = default;
};

struct RuleOutcome {
  QString ruleId;
  std::uint64_t freedBytes = 0;
  std::int64_t removed = 0;
  std::optional<QString> skipped;
  bool operator==(const RuleOutcome&) const = default;
};

// A path the engine could not remove, with its error text.
struct CleanFailure {
  QString path;
  QString error;
  bool operator==(const CleanFailure&) const = default;
};

struct CleanReport {
  bool dryRun = false;
  std::uint64_t freedBytes = 0;
  std::int64_t removed = 0;
  std::vector<RuleOutcome> rules;
  std::vector<CleanFailure> failures;
  std::uint64_t durationMs = 0;
  bool operator==(const CleanReport&) const = default;
};

struct SystemInfo {
  QString osName;
  QString osVersion;
  QString hostName;
  QString cpuBrand;
  std::int64_t cpuCores = 0;
  std::uint64_t memoryTotal = 0;
  std::uint64_t memoryUsed = 0;
  std::uint64_t diskTotal = 0;
  std::uint64_t diskAvailable = 0;
  std::uint64_t uptimeSecs = 0;
  bool operator==(const SystemInfo&) const = default;
};

struct Health {
  HealthStatus status = HealthStatus::excellent;
  std::int64_t score = 0;
  std::vector<QString> reasons;
  bool operator==(const Health&) const = default;
};

// One row of the rule catalogue listing.
struct RuleInfo {
  QString id;
  RuleCategory category = RuleCategory::systemJunk;
  Localized title;
  bool operator==(const RuleInfo&) const = default;
};

template <>
struct EnumTexts<RuleCategory> {
  static constexpr std::array<std::pair<std::string_view, RuleCategory>, 5> names{{
      {"system_junk", RuleCategory::systemJunk},
      {"browser", RuleCategory::browser},
      {"developer", RuleCategory::developer},
      {"ai", RuleCategory::ai},
      {"trash", RuleCategory::trash},
  }};
};
template <>
struct EnumTexts<Safety> {
  static constexpr std::array<std::pair<std::string_view, Safety>, 2> names{{
      {"safe", Safety::safe},
      {"review", Safety::review},
  }};
};
template <>
struct EnumTexts<Disposal> {
  static constexpr std::array<std::pair<std::string_view, Disposal>, 2> names{{
      {"delete", Disposal::deleteItems},
      {"trash", Disposal::trash},
  }};
};
template <>
struct EnumTexts<Blocked::Kind> {
  static constexpr std::array<std::pair<std::string_view, Blocked::Kind>, 2> names{{
      {"permission_denied", Blocked::Kind::permissionDenied},
      {"symlink", Blocked::Kind::symlink},
  }};
};
template <>
struct EnumTexts<HealthStatus> {
  static constexpr std::array<std::pair<std::string_view, HealthStatus>, 5> names{{
      {"excellent", HealthStatus::excellent},
      {"good", HealthStatus::good},
      {"fair", HealthStatus::fair},
      {"attention", HealthStatus::attention},
      {"critical", HealthStatus::critical},
  }};
};

void decodeJson(const Json& v, Localized& out, const JsonPath& at);
void decodeJson(const Json& v, Blocked& out, const JsonPath& at);
void decodeJson(const Json& v, ScanItem& out, const JsonPath& at);
void decodeJson(const Json& v, RuleReport& out, const JsonPath& at);
void decodeJson(const Json& v, ScanReport& out, const JsonPath& at);
void decodeJson(const Json& v, RuleOutcome& out, const JsonPath& at);
void decodeJson(const Json& v, CleanFailure& out, const JsonPath& at);
void decodeJson(const Json& v, CleanReport& out, const JsonPath& at);
void decodeJson(const Json& v, SystemInfo& out, const JsonPath& at);
void decodeJson(const Json& v, Health& out, const JsonPath& at);
void decodeJson(const Json& v, RuleInfo& out, const JsonPath& at);

}  // namespace sorvel::kit
