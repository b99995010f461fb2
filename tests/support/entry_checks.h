// The checks of an entry point's call (tests/support/entry_call.h) as
// GoogleTest expectations, for the gateway tests and the Windows test hosts.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "stand_in_host.h"
#include "tests/support/entry_call.h"

namespace quorlex_test {

// The call ended in the host's error operation with `id` and `message`,
// leaving nothing behind.
inline void expectCallError(const EntryOutcome& outcome, const std::string& id,
                            const std::string& message) {
  EXPECT_EQ("", errorDifference(outcome, id, message.c_str()));
}

// A normal return of a rows-by-cols matrix: its values, column by column,
// or nullptr when there is none.
inline const double* expectResultMatrix(const EntryOutcome& outcome, std::size_t rows,
                                        std::size_t cols) {
  const std::string difference = resultDifference(outcome, rows, cols);
  EXPECT_EQ("", difference);
  return difference.empty() ? mxGetPr(outcome.result.get()) : nullptr;
}

}  // namespace quorlex_test
