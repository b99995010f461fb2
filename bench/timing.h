// What the benchmarks time with: one run's seconds on the steady clock, the
// median of several, and the clock rate.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <vector>

namespace quorlex_bench {

inline double secondsOf(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The processor time the whole process spent in `run`, every thread's: on a
// shared machine, unlike the wall clock, it leaves out the time the threads
// waited for a core.
inline double processorSecondsOf(const std::function<void()>& run) {
  const std::clock_t start = std::clock();
  run();
  return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// About one cycle per iteration: a chain of dependent additions the compiler
// must keep. This VM has no performance counters, so the clock is had this
// way, over the processor time (other processes' load does not slow it, turbo
// makes it approximate).
inline double cyclesPerSecond() {
  const std::uint64_t iterations = 1000000000;
  std::uint64_t x = 0;
  const double seconds = processorSecondsOf([&] {
    for (std::uint64_t i = 0; i < iterations; ++i) {
      x += i;
      __asm__ volatile("" : "+r"(x));
    }
  });
  return static_cast<double>(iterations) / seconds;
}

}  // namespace quorlex_bench
