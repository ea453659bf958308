#include "core/base/walk_pool.h"

#include <malloc.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <exception>
#include <stdexcept>
#include <string>
#include <thread>

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_scheduler_observer.h>

namespace sorvel {
namespace {

// Names each pool thread after its slot in the pool.
class Namer final : public tbb::task_scheduler_observer {
 public:
  explicit Namer(tbb::task_arena& arena) : tbb::task_scheduler_observer(arena) { observe(true); }
  void on_scheduler_entry(bool is_worker) override {
    if (!is_worker) return;
    const int index = tbb::this_task_arena::current_thread_index();
    if (index < 0) return;
    const std::string name = "sorvel-walk-" + std::to_string(index);
    pthread_setname_np(pthread_self(), name.c_str());
  }
};

// Walks allocate and free small blocks on every pool thread. glibc gives each
// thread a heap that it grows and trims in small steps, each step a
// mprotect/madvise call that stalls every other thread's page faults; with
// some room kept at the top of each heap, the pool runs without them.
void keep_heap_room() {
  mallopt(M_TOP_PAD, 16 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

struct Pool {
  explicit Pool(unsigned threads)
      : control(tbb::global_control::max_allowed_parallelism,
                std::max<std::size_t>(threads + 1,
                                      tbb::global_control::active_value(
                                          tbb::global_control::max_allowed_parallelism))),
        arena(static_cast<int>(threads), 0),
        namer(arena) {
    arena.initialize();
  }
  // TBB otherwise runs no more workers than there are processors.
  tbb::global_control control;
  tbb::task_arena arena;
  Namer namer;
};

}  // namespace

unsigned available_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  const int n = CPU_COUNT(&set);
  return n > 0 ? static_cast<unsigned>(n) : 0;
}

unsigned walk_pool_size(unsigned processors) {
  if (processors == 0) return 16;
  return std::clamp(processors, 4u, 8u) * 4;
}

unsigned walk_workers(unsigned processors) {
  const unsigned pool = walk_pool_size(processors);
  return processors == 0 ? pool / 2 : std::min(pool, processors * 2);
}

tbb::task_arena& walk_pool() {
  // Never destroyed: pool threads may still be parked when the process exits.
  static Pool* pool = [] {
    try {
      keep_heap_room();
      return new Pool(walk_pool_size(available_processors()));
    } catch (...) {
      throw std::runtime_error("walk thread pool");
    }
  }();
  return pool->arena;
}

tbb::task_arena& walk_arena() {
  walk_pool();  // its parallelism limit first
  struct Arena {
    explicit Arena(unsigned slots) : arena(static_cast<int>(slots), 0), namer(arena) { arena.initialize(); }
    tbb::task_arena arena;
    Namer namer;
  };
  // Never destroyed, like the pool.
  static Arena* walks = new Arena(walk_workers(available_processors()));
  return walks->arena;
}

void detail::run_polled(const std::function<void()>& job, const std::function<void()>& tick) {
  using clock = std::chrono::steady_clock;
  tbb::task_arena& pool = walk_pool();
  std::mutex m;
  std::condition_variable ended;
  bool finished = false;
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      pool.execute(job);
    } catch (...) {
      failure = std::current_exception();
    }
    std::lock_guard lock(m);
    finished = true;
    ended.notify_one();
  });
  {
    // Wakes every 20 ms (and at once when the job ends); one tick per
    // period of at least 250 ms.
    std::unique_lock lock(m);
    auto start = clock::now();
    while (!finished) {
      ended.wait_for(lock, std::chrono::milliseconds(20));
      if (finished) break;
      if (clock::now() - start >= std::chrono::milliseconds(250)) {
        lock.unlock();
        tick();
        lock.lock();
        start = clock::now();
      }
    }
  }
  worker.join();
  if (failure) throw std::runtime_error("walk thread panicked");
  tick();
}

}  // namespace sorvel
