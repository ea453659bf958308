#pragma once
// What the cloud scanner asks of the file system, and nothing more: whether
// something exists at a path, the names in one folder, a walk of a synced
// folder that gives each entry's five values, and the eviction of one local
// copy. A desktop's own cloud facility sits behind this interface; this
// machine's is `LinuxCloudFs` (linux_cloud_fs.h), tests use a fake.
//
// The scanner calls every member on the thread that runs the scan or the
// eviction, never the main thread; an implementation keeps no state between
// calls or guards what it keeps. A walk is used by one thread at a time.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>

namespace sorvel::kit {

// Where a synced file's content is, as the cloud service tells it.
enum class CloudDownloadStatus {
  notDownloaded,  // only in the cloud
  downloaded,     // a local copy, maybe older than the cloud's
  current,        // a local copy, up to date
  other,          // a status this version does not know
};

// The five values read for every entry of a walk; each may be absent.
struct CloudEntryValues {
  std::optional<bool> isRegularFile;
  std::optional<std::uint64_t> allocatedBytes;  // total space the entry takes on disk
  std::optional<bool> ubiquitous;               // synced by a cloud service
  std::optional<CloudDownloadStatus> downloadingStatus;
  std::optional<QDateTime> modified;  // content modification date
  bool operator==(const CloudEntryValues&) const = default;
};

// One recursive walk of a folder, pulled entry by entry: folders (not their
// own root) and hidden entries are given, the contents of packages are not.
class CloudWalk {
 public:
  virtual ~CloudWalk() = default;
  // The path of the next entry; none once the walk is over.
  virtual std::optional<QString> next() = 0;
  // The values of the entry `next` gave last; none when they cannot be read.
  virtual std::optional<CloudEntryValues> values() = 0;
};

class CloudFs {
 public:
  virtual ~CloudFs() = default;
  // Anything exists at `path`.
  virtual bool exists(const QString& path) = 0;
  // The names in `folder`, not recursive, in no particular order; none when
  // the folder is missing or cannot be read.
  virtual std::optional<QStringList> list(const QString& folder) = 0;
  // A walk of `root`; null when it cannot start.
  virtual std::unique_ptr<CloudWalk> walk(const QString& root) = 0;
  // Frees the local copy of the synced file at `path`, keeping it in the
  // cloud; false when the system refuses (not a synced file, in use, not
  // allowed by its service).
  virtual bool evict(const QString& path) = 0;
};

}  // namespace sorvel::kit
