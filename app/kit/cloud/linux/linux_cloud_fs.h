#pragma once
// The cloud file system of a Linux desktop. Linux has no facility for
// cloud placeholders, so a file says its cloud state in one extended
// attribute, "user.sorvel.cloud": absent, the file is not synced; empty,
// synced without a status; otherwise the status itself ("not_downloaded",
// "downloaded", "current", anything else unknown). A home whose files carry
// no such attribute offers nothing to free, and no plain file is ever
// changed.
//
// Walks list every folder with getdents64 and read each entry with statx,
// never following a link below the root and never opening a file; hidden
// entries are given; document packages (".pages", ".logicx", ".utm", …)
// are given but not entered. The attribute is read for regular files only.
// Allocated bytes are 512-byte blocks × 512, the modification date is the
// file's mtime.
//
// Eviction frees a file's blocks and keeps its length, its mtime and its
// place: only a regular file, opened without following a link and without
// blocking, that carries the attribute with a status other than
// "not_downloaded". Its whole content is punched out and it is marked
// "not_downloaded". Anything else is refused as the system would refuse it.
//
// Stateless: any thread may use one instance.
#include <QByteArray>

#include "kit/cloud/cloud_fs.h"

namespace sorvel::kit {

class LinuxCloudFs : public CloudFs {
 public:
  // The attribute that carries a file's cloud state.
  static inline const QByteArray attribute = QByteArrayLiteral("user.sorvel.cloud");

  bool exists(const QString& path) override;
  std::optional<QStringList> list(const QString& folder) override;
  std::unique_ptr<CloudWalk> walk(const QString& root) override;
  bool evict(const QString& path) override;

  // The status a value of the attribute stands for; none for the empty value.
  static std::optional<CloudDownloadStatus> statusOf(const QByteArray& value);
  // A folder with this name is a document package: listed, never entered.
  static bool isPackageName(const QString& name);
};

}  // namespace sorvel::kit
