#pragma once
// What the window benchmarks' frame timings share: processor time on one of
// the kernel's clocks, and the median of a run of frames.
#include <algorithm>
#include <ctime>
#include <vector>

namespace sorvel::bench {

// Milliseconds of processor time on `clock` (CLOCK_THREAD_CPUTIME_ID: this
// thread's; CLOCK_PROCESS_CPUTIME_ID: all the process's threads').
inline double cpuMilliseconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace sorvel::bench
