#pragma once
// The history records a session writes, kept in order for the tests to read;
// or kept in a history store, as the app model keeps them.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "kit/core/history.h"

namespace sorvel::kit::testing {

class RecordLog : public ModelContextProvider {
 public:
  struct Entry {
    std::uint64_t freed;
    std::int64_t removed;
    QStringList ids;
    bool operator==(const Entry&) const = default;
    friend void PrintTo(const Entry& e, std::ostream* os) {
      *os << "{" << e.freed << " B, " << e.removed << ", " << e.ids.join(QLatin1Char(',')).toStdString() << "}";
    }
  };
  void record(std::uint64_t freed, std::int64_t removed, const QStringList& ids) override {
    entries.push_back({freed, removed, ids});
  }
  std::vector<Entry> entries;
};

// Writes into the history store at `path` as the app model does: a record
// when its job has ended, and the record of a job that removes items one at
// a time as the job goes.
class StoreRecorder : public ModelContextProvider {
 public:
  explicit StoreRecorder(QString path) : path_(std::move(path)), store_(HistoryStore::open(path_)) {}

  void record(std::uint64_t freed, std::int64_t removed, const QStringList& ids) override {
    store_->insert(CleanupRecord::make(freed, removed, ids));
    store_->save();
  }
  std::unique_ptr<RunningRecord> begin(QStringList ids) override { return store_->begin(std::move(ids)); }

  bool isOpen() const { return store_ != nullptr; }
  // The records on disk, newest first, as another reader of the store (the
  // next start, after the application died) finds them.
  std::vector<RecordLog::Entry> stored() const {
    std::vector<RecordLog::Entry> out;
    const auto reader = HistoryStore::open(path_);
    if (!reader) return out;
    for (const CleanupRecord& r : reader->records())
      out.push_back({static_cast<std::uint64_t>(r.freedBytes), r.removed, r.ruleIDs});
    return out;
  }

 private:
  QString path_;
  std::unique_ptr<HistoryStore> store_;
};

}  // namespace sorvel::kit::testing
