#pragma once
// The cloud module's work: finding the cloud-synced folders of a home
// folder, walking them for the downloaded local copies, and freeing chosen
// copies (the file stays in the cloud and comes back when it is opened).
// It never calls the engine: it goes through a `CloudFs` (cloud_fs.h).
//
// The records are plain values: any thread may build, copy and compare
// them. `CloudScanner::scan` and `evict` block on the file system: callers
// run them off the main thread.
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "kit/cloud/cloud_fs.h"

namespace sorvel::kit {

// One cloud-synced folder; identified by `root`.
struct CloudProvider {
  QString root;  // absolute path of the synced folder
  QString name;  // display name: "iCloud Drive", "Google Drive", "OneDrive", ...

  const QString& id() const { return root; }
  bool operator==(const CloudProvider&) const = default;

  // The synced folders of `home` (a path without a trailing slash): iCloud
  // Drive's "Library/Mobile Documents" first when anything is there, then
  // every entry of "Library/CloudStorage" not starting with ".", by name
  // (code points of the NFC forms, case-sensitive, no locale). A folder that
  // cannot be listed gives no providers; nothing here is an error.
  static std::vector<CloudProvider> all(const QString& home, CloudFs& fs);
  // The display name of a "Library/CloudStorage" entry: its first non-empty
  // piece between "-" characters (the whole name when there is none), as
  // the table of known services spells it, else as it is.
  static QString nameForFolder(const QString& folder);
};

// One downloaded copy that can be freed; identified by `path`.
struct CloudFile {
  QString path;
  std::uint64_t bytes = 0;  // space the copy takes on disk (allocated, not its length)
  QString providerID;       // the `root` of the provider that holds it
  std::optional<QDateTime> modified;

  const QString& id() const { return path; }
  // The last component of the path.
  QString name() const;
  bool operator==(const CloudFile&) const = default;
};

// What one scan found in one provider, whatever the files' sizes;
// identified by the provider's root.
struct CloudSummary {
  CloudProvider provider;
  std::uint64_t localBytes = 0;     // allocated bytes of every local copy
  std::int64_t localFiles = 0;      // local copies
  std::int64_t cloudOnlyFiles = 0;  // synced files with no local copy

  const QString& id() const { return provider.root; }
  bool operator==(const CloudSummary&) const = default;
};

struct CloudReport {
  std::vector<CloudSummary> summaries;  // one per provider, in the providers' order
  std::vector<CloudFile> files;         // the listed local copies

  // Everything downloaded: the summaries' local bytes, not only the listed files.
  std::uint64_t localBytes() const;
  bool operator==(const CloudReport&) const = default;
};

struct CloudEvictResult {
  std::uint64_t freedBytes = 0;   // the scanned sizes of the freed files
  std::vector<QString> freed;     // paths freed, in the order tried
  std::vector<QString> failures;  // paths the system refused, in the order tried
  bool operator==(const CloudEvictResult&) const = default;
};

namespace CloudScanner {

// Called for every entry before its values are read; true stops the walk.
using CancelProbe = std::function<bool()>;
// The running count of regular files over the whole scan, at every
// multiple of 500, and the display name of the provider being walked.
using Progress = std::function<void(std::int64_t filesSeen, const QString& provider)>;

// A local copy: a synced file whose content takes space on this disk. A
// plain file is neither a local copy nor cloud-only.
bool isLocalCopy(bool ubiquitous, std::optional<CloudDownloadStatus> status, std::uint64_t allocated);

// Walks each provider in order and returns one summary per provider (zeros
// for a folder that cannot be walked, and for every provider once stopped)
// and the local copies of at least `minBytes`, largest first, equal sizes in
// the order found. Never fails; both callbacks run on the calling thread.
CloudReport scan(CloudFs& fs, const std::vector<CloudProvider>& providers, std::uint64_t minBytes,
                 const CancelProbe& isCancelled = {}, const Progress& progress = {});

// After each file freed: the bytes and the files freed so far.
using Freed = std::function<void(std::uint64_t freedBytes, std::int64_t freedFiles)>;

// Tries every file once, in order; a refusal only lands in `failures`.
// Freed bytes are the scanned sizes, not measured again. Once `isStopped`
// answers true (asked before each file) the files left are not tried and
// count nowhere. Both callbacks run on the calling thread.
CloudEvictResult evict(CloudFs& fs, const std::vector<CloudFile>& files, const CancelProbe& isStopped = {},
                       const Freed& freed = {});

}  // namespace CloudScanner

}  // namespace sorvel::kit
