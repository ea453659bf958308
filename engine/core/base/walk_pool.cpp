#include "core/base/walk_pool.h"

#include <malloc.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <exception>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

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
  return processors == 0 ? pool / 2 : std::min(pool, processors);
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

namespace {

// The helper threads of parallel walks. A walk asks for helpers as its
// queue of folders grows; a helper waiting from an earlier walk takes the
// task, else a new thread starts, up to the limit.
class Helpers {
 public:
  explicit Helpers(std::size_t most) : most_(most) {}

  std::size_t lend(std::size_t wanted, const std::function<void()>& task) {
    std::lock_guard lock(m_);
    std::size_t given = 0;
    while (given < wanted && busy_ < most_) {
      if (busy_ == threads_) {
        try {
          std::thread([this] { serve(); }).detach();
        } catch (...) {
          break;  // the walk goes on without this helper
        }
        ++threads_;
      }
      tasks_.push_back(task);
      ++busy_;
      ++given;
      waiting_.notify_one();
    }
    return given;
  }

 private:
  void serve() {
    const std::string name = "sorvel-walk-h" + std::to_string(++named_);
    pthread_setname_np(pthread_self(), name.c_str());
    std::unique_lock lock(m_);
    for (;;) {
      waiting_.wait(lock, [this] { return !tasks_.empty(); });
      std::function<void()> task = std::move(tasks_.back());
      tasks_.pop_back();
      lock.unlock();
      task();
      task = nullptr;
      lock.lock();
      --busy_;
    }
  }

  const std::size_t most_;
  std::mutex m_;
  std::condition_variable waiting_;
  std::vector<std::function<void()>> tasks_;
  std::size_t busy_ = 0;     // tasks given and not yet returned
  std::size_t threads_ = 0;  // threads started
  std::atomic<unsigned> named_{0};
};

}  // namespace

std::size_t detail::lend_walk_helpers(std::size_t wanted, const std::function<void()>& task) {
  if (wanted == 0) return 0;
  // Never destroyed: helpers may still be waiting when the process exits.
  static Helpers* helpers = new Helpers(walk_pool_size(available_processors()) - 1);
  return helpers->lend(wanted, task);
}

void detail::run_polled(const std::function<void()>& job, const std::function<void()>& tick) {
  using clock = std::chrono::steady_clock;
  std::mutex m;
  std::condition_variable ended;
  bool finished = false;
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      job();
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
