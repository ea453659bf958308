#pragma once
// An in-memory cloud file system for the scanner and session tests: folders
// to list, trees to walk in a fixed order, paths whose eviction is refused,
// and a gate that can hold a walk or an eviction until the test opens it.
#include <QHash>
#include <QSet>
#include <condition_variable>
#include <mutex>

#include "kit/cloud/cloud_fs.h"

namespace sorvel::kit::testing {

struct FakeEntry {
  QString path;
  std::optional<CloudEntryValues> values;  // none: the values cannot be read
};

// A synced file with its local copy (or, with 0 bytes, without one).
inline FakeEntry localCopy(QString path, std::uint64_t bytes,
                           std::optional<CloudDownloadStatus> status = CloudDownloadStatus::current,
                           std::optional<QDateTime> modified = std::nullopt) {
  return {std::move(path), CloudEntryValues{true, bytes, true, status, std::move(modified)}};
}
inline FakeEntry cloudOnly(QString path) {
  return {std::move(path), CloudEntryValues{true, 0, true, CloudDownloadStatus::notDownloaded, std::nullopt}};
}
inline FakeEntry plainFile(QString path, std::uint64_t bytes) {
  return {std::move(path), CloudEntryValues{true, bytes, false, std::nullopt, std::nullopt}};
}
inline FakeEntry folder(QString path) {
  return {std::move(path), CloudEntryValues{false, 4096, false, std::nullopt, std::nullopt}};
}

// Closed, it holds whoever passes until it is opened.
class Gate {
 public:
  void close() {
    std::lock_guard lock(mutex_);
    open_ = false;
  }
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  void pass() {
    std::unique_lock lock(mutex_);
    waiting_ += 1;
    changed_.wait(lock, [&] { return open_; });
    waiting_ -= 1;
  }
  int waiting() {
    std::lock_guard lock(mutex_);
    return waiting_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = true;
  int waiting_ = 0;
};

class FakeCloudFs : public CloudFs {
 public:
  QSet<QString> existing;
  QHash<QString, QStringList> folders;
  QHash<QString, std::vector<FakeEntry>> trees;
  QSet<QString> refused;
  // Walks pass this gate before giving the entry at `holdAt` (of any tree).
  Gate walkGate;
  std::size_t holdAt = 0;
  // Every eviction passes this gate first, but the first `evictsUngated`.
  Gate evictGate;
  std::size_t evictsUngated = 0;

  bool exists(const QString& path) override { return existing.contains(path); }
  std::optional<QStringList> list(const QString& folder) override {
    if (!folders.contains(folder)) return std::nullopt;
    return folders.value(folder);
  }
  std::unique_ptr<CloudWalk> walk(const QString& root) override {
    if (!trees.contains(root)) return nullptr;
    return std::make_unique<Walk>(trees.value(root), *this);
  }
  bool evict(const QString& path) override {
    if (static_cast<std::size_t>(tried().size()) >= evictsUngated) evictGate.pass();
    std::lock_guard lock(mutex_);
    tried_ << path;
    return !refused.contains(path);
  }
  QStringList tried() {
    std::lock_guard lock(mutex_);
    return tried_;
  }
  int walksTaken() {
    std::lock_guard lock(mutex_);
    return entriesTaken_;
  }

 private:
  class Walk : public CloudWalk {
   public:
    Walk(std::vector<FakeEntry> entries, FakeCloudFs& fs) : entries_(std::move(entries)), fs_(fs) {}
    std::optional<QString> next() override {
      if (at_ == fs_.holdAt) fs_.walkGate.pass();
      if (at_ >= entries_.size()) return std::nullopt;
      {
        std::lock_guard lock(fs_.mutex_);
        fs_.entriesTaken_ += 1;
      }
      return entries_[at_++].path;
    }
    std::optional<CloudEntryValues> values() override { return entries_[at_ - 1].values; }

   private:
    std::vector<FakeEntry> entries_;
    FakeCloudFs& fs_;
    std::size_t at_ = 0;
  };

  std::mutex mutex_;
  QStringList tried_;
  int entriesTaken_ = 0;
};

}  // namespace sorvel::kit::testing
