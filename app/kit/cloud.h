#pragma once
// Records of the cloud module: the cloud-synced folders of a home folder,
// the downloaded copies found in them, and the outcome of freeing copies.
// Plain values, built by the application itself (the engine is not asked).
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace sorvel::kit {

// One cloud-synced folder; identified by `root`.
struct CloudProvider {
  QString root;
  QString name;
  bool operator==(const CloudProvider&) const = default;
};

// One downloaded copy that can be freed; identified by `path`.
struct CloudFile {
  QString path;
  std::uint64_t bytes = 0;  // allocated on disk
  QString providerID;       // the provider's root
  std::optional<QDateTime> modified;
  bool operator==(const CloudFile&) const = default;
};

struct CloudSummary {
  CloudProvider provider;
  std::uint64_t localBytes = 0;
  std::int64_t localFiles = 0;
  std::int64_t cloudOnlyFiles = 0;
  bool operator==(const CloudSummary&) const = default;
};

struct CloudReport {
  std::vector<CloudSummary> summaries;  // one per provider scanned
  std::vector<CloudFile> files;         // largest first
  bool operator==(const CloudReport&) const = default;
};

struct CloudEvictResult {
  std::uint64_t freedBytes = 0;
  QStringList freed;
  QStringList failures;
  bool operator==(const CloudEvictResult&) const = default;
};

}  // namespace sorvel::kit
