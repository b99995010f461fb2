// What every test that calls an entry point as a host does expects of a call
// that ends in an error, whichever way it was called (in process through
// tests/gateway_call.h, or a loaded Windows module through
// windows/module_call.h): both outcomes have these fields.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace quorlex_test {

// The call ended in the host's error operation with `id` and `message`,
// leaving no output and no host array behind.
template <typename CallOutcome>
void expectHostError(const CallOutcome& outcome, const std::string& id,
                     const std::string& message) {
  EXPECT_EQ(1, outcome.status);
  EXPECT_EQ(id, outcome.id);
  EXPECT_EQ(message, outcome.message);
  EXPECT_EQ(nullptr, outcome.result);
  EXPECT_EQ(0, outcome.newArrays);
}

}  // namespace quorlex_test
