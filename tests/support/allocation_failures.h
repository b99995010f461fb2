// Every allocation of a call failed in turn, through the failing allocator
// (tests/support/failing_allocator.cpp, linked into the test binary).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>

#include "tests/support/failing_allocator.h"

namespace quorlex_test {

// Runs `run(0)`, which makes the call with no allocation failing and returns
// the allocations it made, then `run(k)` for each of them, failing the
// k-th; each checks its own outcome.
template <typename Run>
void forEachFailingAllocation(const Run& run) {
  const long total = run(0);
  ASSERT_GT(total, 0) << "a call that allocates nothing has nothing to fail";
  for (long k = 1; k <= total; ++k) {
    SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(total));
    run(k);
  }
}

// `call` run once with no failure, then once for each of its allocations
// failing: every failed run must throw std::bad_alloc, and every run leave
// no block behind.
inline void expectEveryFailureReleasesEverything(const std::function<void()>& call) {
  forEachFailingAllocation([&](long k) {
    bool threw = false;
    const AllocationCount count = countAllocations(k, [&] {
      try {
        call();
      } catch (const std::bad_alloc&) {
        threw = true;
      }
    });
    EXPECT_EQ(k != 0, threw);
    EXPECT_EQ(0, count.leftBehind);
    return count.made;
  });
}

}  // namespace quorlex_test
