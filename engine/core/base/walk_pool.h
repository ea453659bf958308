#pragma once
// The walk pool: the one thread pool for folder walks, and the runner that
// keeps the calling thread free to report progress while a job runs on it.
#include <functional>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include <oneapi/tbb/task_arena.h>

#include "core/base/events.h"

namespace sorvel {

// Processors this process may run on (its affinity mask); 0 when unknown.
unsigned available_processors();

// The pool's thread count for `processors` (0: unknown): four per
// processor, at least 16 and at most 32; 16 when unknown.
unsigned walk_pool_size(unsigned processors);

// How many of the pool's threads one parallel walk keeps busy for
// `processors` (0: unknown): two per processor (enough to keep them busy
// while some wait for the disk), at most the pool's size; half the pool
// when unknown.
unsigned walk_workers(unsigned processors);

// The pool, created on first use and kept until the process exits. Its
// threads are named "sorvel-walk-N". Throws std::runtime_error("walk thread
// pool") when it cannot be built.
tbb::task_arena& walk_pool();

// The arena parallel walks run in: as many slots as a walk has workers, so
// the threads behind it number what a walk keeps busy, not the whole pool.
tbb::task_arena& walk_arena();

namespace detail {
// Runs `job` inside the walk pool from one worker thread. Meanwhile the
// calling thread wakes every 20 ms and calls `tick` once per period of at
// least 250 ms; after the job, `tick` once more. A job that throws ends in
// std::runtime_error("walk thread panicked"), without the final tick.
void run_polled(const std::function<void()>& job, const std::function<void()>& tick);
}  // namespace detail

// Runs `job` on the walk pool and returns its value, sending
// `progress.event(task)` to `sink` from the calling thread while it runs
// (every 250 ms) and once when it ends.
template <class P, class F>
auto run_with_progress(std::string_view task, const P& progress, const ProgressSink& sink, F&& job)
    -> std::invoke_result_t<F&> {
  using R = std::invoke_result_t<F&>;
  const auto tick = [&] { sink(progress.event(task)); };
  if constexpr (std::is_void_v<R>) {
    detail::run_polled([&] { job(); }, tick);
  } else {
    std::optional<R> out;
    detail::run_polled([&] { out.emplace(job()); }, tick);
    return std::move(*out);
  }
}

}  // namespace sorvel
