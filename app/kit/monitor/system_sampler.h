#pragma once
// Samples the machine on demand, one sample at a time, off the main thread.
//
// A `SystemSource` reads the machine and keeps what it needs between two
// samples (processor ticks, byte counters, per-process times) to turn
// cumulative counters into loads and rates. The `SystemSampler` owns one
// source and calls it only from its own worker thread, one call after the
// other, so two requests never interleave their updates; the snapshot comes
// back by value on the thread of the object the caller names (the main
// thread). The worker thread exists only while samples are asked for.
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <functional>
#include <memory>

#include "kit/monitor/system_snapshot.h"

namespace sorvel::kit {

class SystemSource {
 public:
  virtual ~SystemSource() = default;
  // One reading of the machine. `processes` asks for the two busiest lists,
  // each at most `limit` long; without it they are empty and the next
  // process reading measures from the last one. Never fails: what cannot be
  // read is neutral.
  virtual SystemSnapshot sample(bool processes, int limit) = 0;
};

// This platform's real source (Linux: /proc and /sys; macOS: Mach, IOKit, libproc).
std::unique_ptr<SystemSource> makeSystemSource();

class SystemSampler {
 public:
  explicit SystemSampler(std::unique_ptr<SystemSource> source);
  // Waits for a sample still running; its result is dropped.
  ~SystemSampler();
  SystemSampler(const SystemSampler&) = delete;
  SystemSampler& operator=(const SystemSampler&) = delete;

  // Queues one sample and returns at once. `done` runs on `context`'s
  // thread with the snapshot, unless `context` has been destroyed by then.
  void sample(bool processes, int limit, QObject* context, std::function<void(SystemSnapshot)> done);

 private:
  std::shared_ptr<SystemSource> source_;
  QObject relay_;  // lives on the creating thread; outlives every queued sample
  QThreadPool worker_;
};

}  // namespace sorvel::kit
