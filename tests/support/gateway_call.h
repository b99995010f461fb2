// One call of a module's entry point through our stand-in host, as a host
// makes it, and what the call left behind. For test binaries linked with
// the failing allocator.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "stand_in_host.h"
#include "tests/support/failing_allocator.h"
#include "tests/support/forced_threads.h"
#include "tests/support/host_error.h"
#include "tests/support/host_inputs.h"

namespace quorlex_test {

struct Outcome {
  int status = 0;  // 1: the call ended in the host's error operation
  std::string id;
  std::string message;
  Array result;                // what the first slot received
  bool otherSlotsSet = false;  // any slot after the first written
  long newArrays = 0;          // host arrays created and not destroyed
  long allocations = 0;        // module allocations during the call
  long blocksLeft = 0;         // module allocations not released
  long matrixCalls = 0;        // host matrix operations called
};

// Calls `entry` once, failing its `failAt`-th allocation (0: none).
inline Outcome callEntry(StandInEntryPoint entry, const std::vector<const mxArray*>& inputs,
                         int nlhs = 1, long failAt = 0) {
  mxArray* slots[3] = {nullptr, nullptr, nullptr};
  const long arraysBefore = standInLiveArrays();
  const long callsBefore = standInMatrixCalls();
  const long blocksBefore = liveBlocks();
  failAllocation(failAt);
  const int status = standInCallMex(entry, nlhs, slots, static_cast<int>(inputs.size()),
                                    const_cast<const mxArray**>(inputs.data()));
  const long allocations = allocationsMade();
  const long blocksLeft = liveBlocks() - blocksBefore;
  failAllocation(0);
  Outcome outcome;
  outcome.matrixCalls = standInMatrixCalls() - callsBefore;
  outcome.newArrays = standInLiveArrays() - arraysBefore;
  outcome.status = status;
  outcome.id = standInLastErrorId();
  outcome.message = standInLastErrorMessage();
  outcome.result.reset(slots[0]);
  outcome.otherSlotsSet = slots[1] != nullptr || slots[2] != nullptr;
  outcome.allocations = allocations;
  outcome.blocksLeft = blocksLeft;
  return outcome;
}

// A normal return: a new rows-by-cols real double matrix in the first slot
// only, everything else the call made released. Its values, column by
// column, or nullptr when there is none.
inline const double* expectResultMatrix(const Outcome& outcome, std::size_t rows,
                                        std::size_t cols) {
  EXPECT_EQ(0, outcome.status) << outcome.id << ": " << outcome.message;
  EXPECT_EQ(0, outcome.blocksLeft);
  EXPECT_FALSE(outcome.otherSlotsSet);
  if (outcome.status != 0 || outcome.result == nullptr) return nullptr;
  const mxArray* result = outcome.result.get();
  EXPECT_EQ(1, outcome.newArrays);
  EXPECT_TRUE(mxIsDouble(result) && !mxIsComplex(result) && !mxIsSparse(result));
  EXPECT_EQ(rows, mxGetM(result));
  EXPECT_EQ(cols, mxGetN(result));
  if (mxGetM(result) != rows || mxGetN(result) != cols) return nullptr;
  return mxGetPr(result);
}

// The call ended in the host's error operation with `id` and `message`,
// leaving nothing behind: no output, no host array, no block of the module.
inline void expectCallError(const Outcome& outcome, const std::string& id,
                            const std::string& message) {
  expectHostError(outcome, id, message);
  EXPECT_FALSE(outcome.otherSlotsSet);
  EXPECT_EQ(0, outcome.blocksLeft);
}

}  // namespace quorlex_test
