// An entry point's call in process (tests/support/entry_call.h) with the
// failing allocator (linked into the test binary) counting what the module
// allocates and releases, and failing one allocation when asked.
#pragma once

#include <vector>

#include "stand_in_host.h"
#include "tests/support/entry_call.h"
#include "tests/support/failing_allocator.h"

namespace quorlex_test {

// Calls `entry` once, failing its `failAt`-th allocation (0: none).
inline EntryOutcome callCounted(StandInEntryPoint entry, const std::vector<const mxArray*>& inputs,
                                int nlhs = 1, long failAt = 0) {
  AllocationCount count{0, 0};
  EntryOutcome outcome = callEntryPoint(entry, inputs, nlhs, [&](const auto& call) {
    count = countAllocations(failAt, call);
  });
  outcome.allocations = count.made;
  outcome.blocksLeft = count.leftBehind;
  return outcome;
}

}  // namespace quorlex_test
