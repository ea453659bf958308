/*
 * Declares the plain records that the engine's disk, application and startup answers decode into,
 * along with the decodeJson overloads that fill them. Every record compares by value through a
 * defaulted operator==, so whole reports compare field by field, nested lists and children
 * included. Records shown in lists give an `id`: a file's path, a duplicate group's hash, or a
 * tree node's path joined with its name. Byte counts are unsigned 64-bit, and file times are
 * optional whole seconds since 1970.
 */
#pragma once
// Records of the engine's disk jobs (size tree, large files, duplicates,
// Trash moves) and of its application and startup inventories.
#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "kit/core/engine_models.h"
#include "kit/core/json_records.h"

namespace sorvel::kit {

// ---- Disk findings ---------------------------------------------------------

// One node of the size tree.
struct LensNode {
  QString name;
  QString path;
  std::uint64_t bytes = 0;
  std::uint64_t files = 0;
  bool isDir = false;
  // Nested nodes of the same type; equality compares the whole subtree.
  std::vector<LensNode> children;
  // Only on the node that folds a folder's remaining children.
  std::optional<std::int64_t> otherCount;
  bool unreadable = false;

  // The folded node carries its folder's path, so the name keeps them apart.
  QString id() const { return path + QLatin1Char('#') + name; }
  // A node is the folded one exactly when `otherCount` is set, whatever its value, zero included.
  bool isOther() const { return otherCount.has_value(); }
  bool operator==(const LensNode&) const = default;
};

struct LensReport {
  LensNode root;
  std::uint64_t totalFiles = 0;
  // Signed, unlike the other counts of the report.
  std::int64_t unreadableCount = 0;
  std::uint64_t durationMs = 0;
  bool operator==(const LensReport&) const = default;
};

struct LargeFile {
  enum class Kind { video, image, audio, archive, diskImage, installer, document, other };

  QString path;
  QString name;
  std::uint64_t bytes = 0;
  std::optional<std::uint64_t> modified;  // seconds since 1970, UTC
  std::optional<std::uint64_t> accessed;  // seconds since 1970, UTC
  // Stays `other` until decoded.
  Kind kind = Kind::other;
  bool isPackage = false;

  // Paths double as ids, so two entries for one path share an id.
  const QString& id() const { return path; }
  // The later of `modified` and `accessed`, when either is known.
  std::optional<QDateTime> lastUsed() const;
  bool operator==(const LargeFile&) const = default;
};

// Every kind once, in the enum's order, for code that walks all kinds.
inline constexpr std::array<LargeFile::Kind, 8> allLargeFileKinds{
    LargeFile::Kind::video,     LargeFile::Kind::image,     LargeFile::Kind::audio,    LargeFile::Kind::archive,
    LargeFile::Kind::diskImage, LargeFile::Kind::installer, LargeFile::Kind::document, LargeFile::Kind::other};

struct LargeFilesReport {
  std::vector<LargeFile> files;
  // Decoded separately from `files` and not derived from that list here.
  std::int64_t totalCount = 0;
  std::uint64_t totalBytes = 0;
  bool operator==(const LargeFilesReport&) const = default;
};

struct DupFile {
  QString path;
  QString name;
  std::optional<std::uint64_t> modified;
  bool inDownloads = false;
  bool keep = false;

  const QString& id() const { return path; }
  bool operator==(const DupFile&) const = default;
};

struct DupGroup {
  std::uint64_t bytes = 0;
  QString hash;
  // Read from the engine as it is; nothing here computes it from `bytes` and the file count.
  std::uint64_t wasted = 0;
  std::vector<DupFile> files;

  // Groups are told apart by content hash, so two groups with the same hash share an id.
  const QString& id() const { return hash; }
  bool operator==(const DupGroup&) const = default;
};

struct DuplicatesReport {
  std::vector<DupGroup> groups;
  std::int64_t groupCount = 0;
  std::uint64_t wastedBytes = 0;
  bool operator==(const DuplicatesReport&) const = default;
};

struct TrashReport {
  std::vector<QString> removed;
  std::vector<CleanFailure> failures;
  std::uint64_t freedBytes = 0;
  bool operator==(const TrashReport&) const = default;
};

// ---- Applications and startup items ---------------------------------------

// A file or folder an application left behind.
struct Leftover {
  QString path;
  QString kind;
  std::uint64_t bytes = 0;
  QString matchedBy;

  const QString& id() const { return path; }
  // Tied to the application by its identity (a macOS bundle id, a Linux
  // application id) rather than by its name.
  bool isCertain() const { return matchedBy == QLatin1String("bundle_id") || matchedBy == QLatin1String("app_id"); }
  bool operator==(const Leftover&) const = default;
};

struct AppInfo {
  QString id;
  QString name;
  std::optional<QString> bundleId;
  std::optional<QString> version;
  std::optional<QString> publisher;
  QString path;
  std::uint64_t bytes = 0;
  bool isRunning = false;
  bool isSystem = false;
  bool removable = false;
  std::vector<Leftover> leftovers;
  std::uint64_t leftoversBytes = 0;
  bool operator==(const AppInfo&) const = default;
};

struct AppsReport {
  std::vector<AppInfo> apps;
  std::uint64_t totalBytes = 0;
  bool operator==(const AppsReport&) const = default;
};

struct UninstallReport {
  QString status;
  std::optional<QString> reason;
  std::vector<QString> removed;
  std::vector<CleanFailure> failures;
  std::uint64_t freedBytes = 0;
  bool operator==(const UninstallReport&) const = default;
};

struct StartupItem {
  QString id;
  QString name;
  std::optional<QString> label;
  std::optional<QString> program;
  std::optional<QString> path;
  QString location;
  bool removable = false;
  bool needsAdmin = false;
  // Flags the engine may leave out stay none, so "unknown" stays distinct from false.
  std::optional<bool> runAtLoad;
  std::optional<bool> keepAlive;
  std::optional<QString> ownerApp;
  std::optional<bool> enabled;
  std::optional<bool> toggleable;
  bool operator==(const StartupItem&) const = default;
};

struct StartupReport {
  std::vector<StartupItem> items;
  bool operator==(const StartupReport&) const = default;
};

struct StartupRemoveReport {
  QString id;
  QString status;
  std::optional<QString> reason;
  std::optional<QString> error;
  bool operator==(const StartupRemoveReport&) const = default;
};

// Maps the engine's kind texts to `Kind`, with each of the eight kinds listed once; "disk_image"
// is the one text that differs from its enumerator's name.
template <>
struct EnumTexts<LargeFile::Kind> {
  using K = LargeFile::Kind;
  static constexpr std::array<std::pair<std::string_view, K>, 8> names{{
      {"video", K::video},
      {"image", K::image},
      {"audio", K::audio},
      {"archive", K::archive},
      {"disk_image", K::diskImage},
      {"installer", K::installer},
      {"document", K::document},
      {"other", K::other},
  }};
};

// One overload per record, each reading a JSON object into `out`; `at` names the place in the
// document for the json helpers.
void decodeJson(const Json& v, LensNode& out, const JsonPath& at);
void decodeJson(const Json& v, LensReport& out, const JsonPath& at);
void decodeJson(const Json& v, LargeFile& out, const JsonPath& at);
void decodeJson(const Json& v, LargeFilesReport& out, const JsonPath& at);
void decodeJson(const Json& v, DupFile& out, const JsonPath& at);
void decodeJson(const Json& v, DupGroup& out, const JsonPath& at);
void decodeJson(const Json& v, DuplicatesReport& out, const JsonPath& at);
void decodeJson(const Json& v, TrashReport& out, const JsonPath& at);
void decodeJson(const Json& v, Leftover& out, const JsonPath& at);
void decodeJson(const Json& v, AppInfo& out, const JsonPath& at);
void decodeJson(const Json& v, AppsReport& out, const JsonPath& at);
void decodeJson(const Json& v, UninstallReport& out, const JsonPath& at);
void decodeJson(const Json& v, StartupItem& out, const JsonPath& at);
void decodeJson(const Json& v, StartupReport& out, const JsonPath& at);
void decodeJson(const Json& v, StartupRemoveReport& out, const JsonPath& at);

}  // namespace sorvel::kit
