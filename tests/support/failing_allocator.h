// A global operator new that can be told to fail its k-th allocation, and
// counts the blocks that are still live, on every thread. Link it into a test
// binary of its own.
#pragma once

namespace quorlex_test {

// From now on, the k-th allocation (1-based) throws std::bad_alloc; 0 never fails.
void failAllocation(long k);
// Allocations made since the last failAllocation call.
long allocationsMade();
// Blocks obtained and not yet released.
long liveBlocks();

struct AllocationCount {
  long made;        // allocations asked for
  long leftBehind;  // blocks obtained and not released
};

// Runs `call` with its `failAt`-th allocation failing (0: none).
template <typename Call>
AllocationCount countAllocations(long failAt, const Call& call) {
  const long before = liveBlocks();
  failAllocation(failAt);
  try {
    call();
  } catch (...) {
    failAllocation(0);
    throw;
  }
  const long made = allocationsMade();
  failAllocation(0);
  return {made, liveBlocks() - before};
}

}  // namespace quorlex_test
