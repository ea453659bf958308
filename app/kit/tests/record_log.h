#pragma once
// The history records a session writes, kept in order for the tests to read.
#include <QStringList>
#include <cstdint>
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
  };
  void record(std::uint64_t freed, std::int64_t removed, const QStringList& ids) override {
    entries.push_back({freed, removed, ids});
  }
  std::vector<Entry> entries;
};

}  // namespace sorvel::kit::testing
