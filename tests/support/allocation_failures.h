// Every allocation of a call failed in turn, through the failing allocator
// (tests/failing_allocator.cpp, linked into the test binary).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <new>

#include "tests/support/failing_allocator.h"

namespace quorlex_test {

struct Outcome {
  bool threw;       // std::bad_alloc came out
  long leftBehind;  // blocks the call obtained and did not release
  long made;        // allocations the call asked for
};

inline Outcome runFailing(long k, const std::function<void()>& call) {
  const long before = liveBlocks();
  failAllocation(k);
  bool threw = false;
  try {
    call();
  } catch (const std::bad_alloc&) {
    threw = true;
  }
  const long made = allocationsMade();
  failAllocation(0);
  return {threw, liveBlocks() - before, made};
}

// Runs `call` once with no failure to count its allocations, then once for
// each k failing the k-th: every run must throw std::bad_alloc and leave no
// block behind.
inline void expectEveryFailureReleasesEverything(const std::function<void()>& call) {
  const Outcome clean = runFailing(0, call);
  const long total = clean.made;
  ASSERT_FALSE(clean.threw);
  ASSERT_EQ(0, clean.leftBehind);
  ASSERT_GT(total, 0);
  for (long k = 1; k <= total; ++k) {
    const Outcome failed = runFailing(k, call);
    EXPECT_TRUE(failed.threw) << "allocation " << k << " of " << total;
    EXPECT_EQ(0, failed.leftBehind) << "allocation " << k << " of " << total;
  }
}

}  // namespace quorlex_test
