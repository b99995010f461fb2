// One call of a module's entry point as a host makes it, through our
// stand-in host, and what the call left behind; shared by every test that
// calls one: the gateway tests and fuzzers in process, and the Windows test
// hosts on a module loaded at run time. The checks return what is wrong, or
// "", so that a GoogleTest expectation and a fuzzer's abort both use them.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "stand_in_host.h"

namespace quorlex_test {

struct ArrayDeleter {
  void operator()(mxArray* array) const { mxDestroyArray(array); }
};
using Array = std::unique_ptr<mxArray, ArrayDeleter>;

struct EntryOutcome {
  int status = 0;  // 1: the call ended in the host's error operation
  std::string id;
  std::string message;
  Array result;                // what the first slot received
  Array more[2];               // what the second and third slots received
  bool otherSlotsSet = false;  // any slot after the first written
  long newArrays = 0;          // host arrays created and not destroyed
  long matrixCalls = 0;        // host matrix operations called
  long allocations = 0;        // module allocations during the call, where counted
  long blocksLeft = 0;         // module allocations not released, where counted
};

// Calls `entry` with `inputs` and `nlhs` (at most 3) output slots;
// `around(call)` runs the call itself, so that what it allocates can be
// counted without the outcome's own strings.
template <typename Around>
EntryOutcome callEntryPoint(StandInEntryPoint entry, const std::vector<const mxArray*>& inputs,
                            int nlhs, Around around) {
  mxArray* slots[3] = {nullptr, nullptr, nullptr};
  const long arraysBefore = standInLiveArrays();
  const long callsBefore = standInMatrixCalls();
  int status = 0;
  around([&] {
    status = standInCallMex(entry, nlhs, slots, static_cast<int>(inputs.size()),
                            const_cast<const mxArray**>(inputs.data()));
  });
  EntryOutcome outcome;
  outcome.matrixCalls = standInMatrixCalls() - callsBefore;
  outcome.newArrays = standInLiveArrays() - arraysBefore;
  outcome.status = status;
  outcome.id = standInLastErrorId();
  outcome.message = standInLastErrorMessage();
  outcome.result.reset(slots[0]);
  outcome.more[0].reset(slots[1]);
  outcome.more[1].reset(slots[2]);
  outcome.otherSlotsSet = slots[1] != nullptr || slots[2] != nullptr;
  return outcome;
}

inline EntryOutcome callEntryPoint(StandInEntryPoint entry,
                                   const std::vector<const mxArray*>& inputs, int nlhs = 1) {
  return callEntryPoint(entry, inputs, nlhs, [](const auto& call) { call(); });
}

// "" when the call ended in the host's error operation with `id` and
// `message` (null: any message, only not none), leaving nothing behind: no
// output, no host array, no block of the module.
inline std::string errorDifference(const EntryOutcome& outcome, const std::string& id,
                                   const char* message) {
  if (outcome.status != 1)
    return "no error, expected " + id + (message != nullptr ? ": " + std::string(message) : "");
  const bool messageWrong =
      message != nullptr ? outcome.message != message : outcome.message.empty();
  if (outcome.id != id || messageWrong)
    return "error " + outcome.id + ": \"" + outcome.message + "\", expected " + id +
           (message != nullptr ? ": \"" + std::string(message) + "\"" : " with a message");
  if (outcome.result != nullptr || outcome.otherSlotsSet)
    return "error " + id + ", but an output was set";
  if (outcome.newArrays != 0)
    return "error " + id + ", but " + std::to_string(outcome.newArrays) + " host arrays left";
  if (outcome.blocksLeft != 0)
    return "error " + id + ", but " + std::to_string(outcome.blocksLeft) + " module blocks left";
  return "";
}

// The array in slot `slot` (from 0) after the call, or nullptr.
inline const mxArray* slotOf(const EntryOutcome& outcome, int slot) {
  return slot == 0 ? outcome.result.get() : outcome.more[slot - 1].get();
}

// "" when the call returned normally: a new rows-by-cols real double matrix
// in each of the first `count` slots (1 to 3) only, nothing else the call
// made left behind.
inline std::string resultsDifference(const EntryOutcome& outcome, int count, std::size_t rows,
                                     std::size_t cols) {
  if (outcome.status != 0) return "error " + outcome.id + ": " + outcome.message;
  for (int slot = 0; slot < 3; ++slot) {
    const mxArray* result = slotOf(outcome, slot);
    const std::string which = "slot " + std::to_string(slot + 1);
    if (slot >= count) {
      if (result != nullptr) return which + " written";
      continue;
    }
    if (result == nullptr) return "no output in " + which;
    if (!mxIsDouble(result) || mxIsComplex(result) || mxIsSparse(result) ||
        mxGetM(result) != rows || mxGetN(result) != cols)
      return "the output in " + which + " is not a " + std::to_string(rows) + "-by-" +
             std::to_string(cols) + " real double matrix";
  }
  if (outcome.newArrays != count)
    return std::to_string(outcome.newArrays) + " host arrays made, not the results alone";
  if (outcome.blocksLeft != 0) return std::to_string(outcome.blocksLeft) + " module blocks left";
  return "";
}

// The same with one result, in the first slot.
inline std::string resultDifference(const EntryOutcome& outcome, std::size_t rows,
                                    std::size_t cols) {
  return resultsDifference(outcome, 1, rows, cols);
}

}  // namespace quorlex_test
