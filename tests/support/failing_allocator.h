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

}  // namespace quorlex_test
