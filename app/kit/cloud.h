#pragma once
// Records of the cloud module: the cloud-synced folders of a home folder,
// the downloaded local copies found in them, per-folder totals, and the
// outcome of freeing local copies. Plain values: any thread may build, copy
// and compare them.
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace sorvel::kit {

// One cloud-synced folder; identified by `root`.
struct CloudProvider {
  QString root;  // absolute path of the synced folder
  QString name;  // display name: "iCloud Drive", "Google Drive", "OneDrive", ...

  const QString& id() const { return root; }
  bool operator==(const CloudProvider&) const = default;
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

}  // namespace sorvel::kit
