#pragma once
// The walk pool: the thread pool for work beside folder walks (hashing,
// reading many files), the helper threads of parallel walks, and the runner
// that keeps the calling thread free to report progress while a job runs.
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

// How many threads one parallel walk keeps busy for `processors` (0:
// unknown), its caller included: one per processor, at most the pool's
// size; half the pool when unknown. A walk that reads from the disk takes
// as many as the pool has, since most of them then wait for it.
unsigned walk_workers(unsigned processors);

// The pool, created on first use and kept until the process exits. Its
// threads are named "sorvel-walk-N". A job uses it by running inside it
// (`walk_pool().execute(...)`). Throws std::runtime_error("walk thread
// pool") when it cannot be built.
tbb::task_arena& walk_pool();

namespace detail {
// Runs `task` once on each of up to `wanted` helper threads of parallel
// walks and returns how many took it. Helpers start only when a walk asks
// for them (a small walk costs no threads), fewer than walk_pool_size() of
// them are busy at once across all walks, and each waits for the next walk
// once its task returns. They are named "sorvel-walk-hN". `task` must not
// throw.
std::size_t lend_walk_helpers(std::size_t wanted, const std::function<void()>& task);

// Runs `job` on a thread of its own. Meanwhile the calling thread wakes
// every 20 ms and calls `tick` once per period of at least 250 ms; after the
// job, `tick` once more. A job that throws ends in
// std::runtime_error("walk thread panicked"), without the final tick.
void run_polled(const std::function<void()>& job, const std::function<void()>& tick);
}  // namespace detail

// Runs `job` on a thread of its own and returns its value, sending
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
