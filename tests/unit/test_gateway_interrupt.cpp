// A call stopped by the host's interrupt, through our stand-in host. The
// stand-in has no Ctrl-C, so this program brings its own hostStopCheck: its
// definition takes the place of gateway/host_interrupt.cpp's, which the
// linker then leaves in the gateway's library. Linked with the failing
// allocator, so that each call shows whether it released what it made.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/stop_check.h"
#include "gateway/host_interrupt.h"
#include "stand_in_host.h"
#include "tests/support/bits.h"
#include "tests/support/core_oracle.h"
#include "tests/support/counted_call.h"
#include "tests/support/entry_checks.h"
#include "tests/support/generated_inputs.h"
#include "tests/support/host_inputs.h"
#include "tests/support/nearest_pair_bits.h"
#include "tests/support/tables.h"

namespace {

// The host's interrupt as the tests set it: counts the questions and says
// stop at question `stopAt` (0: never).
struct HostInterrupt {
  long asked = 0;
  long stopAt = 0;
  std::uint64_t workBetweenChecks = quorlex::kWorkBetweenStopChecks;
};
HostInterrupt host;

bool hostAnswers(void* context) {
  HostInterrupt& h = *static_cast<HostInterrupt*>(context);
  return ++h.asked == h.stopAt;
}

}  // namespace

quorlex::StopCheck quorlex::hostStopCheck() {
  return StopCheck{hostAnswers, &host, host.workBetweenChecks};
}

namespace {

using quorlex_test::Array;
using quorlex_test::hostMatrix;
using quorlex_test::Matrix;
using quorlex_test::scalar;

using Outcome = quorlex_test::EntryOutcome;

// Calls mexFunction, its host's interrupt saying stop at question `stopAt`.
Outcome call(const std::vector<const mxArray*>& inputs, long stopAt) {
  host.asked = 0;
  host.stopAt = stopAt;
  return quorlex_test::callCounted(mexFunction, inputs);
}

// The result's four values, when there is one.
std::string bitsOf(const Outcome& outcome) {
  const double* values = quorlex_test::expectResultMatrix(outcome, 4, 1);
  return values != nullptr ? quorlex_test::bitsOf(values, 4) : "no result";
}

// Each question the call asks, answered stop in turn, in all four switch
// settings: the error quorlex:interrupted, no result, nothing left. A call
// whose every question is answered "go on" returns the core's result.
TEST(GatewayInterrupt, EveryStopGivesTheInterruptedErrorAndLeavesNothing) {
  std::mt19937_64 random(10);
  // Enough X rows for the kernels' groups and tiles.
  const Matrix x = quorlex_test::uniformMatrix(random, 30, 9), db = quorlex_test::uniformMatrix(random, 40, 9);
  const Array X = hostMatrix(x), DB = hostMatrix(db), indX = scalar(3);
  const Array on = scalar(0), off = scalar(1);
  host.workBetweenChecks = 1;
  for (const bool earlyAbandon : {true, false})
    for (const bool tonormalize : {true, false}) {
      SCOPED_TRACE(std::string("earlyAbandon ") + (earlyAbandon ? "on" : "off") +
                   ", tonormalize " + (tonormalize ? "on" : "off"));
      const std::vector<const mxArray*> inputs{X.get(), DB.get(), indX.get(),
                                               (earlyAbandon ? on : off).get(),
                                               (tonormalize ? on : off).get()};
      const quorlex::NearestPairResult r =
          quorlex_test::searchWithReference(x, db, 3, earlyAbandon, tonormalize);
      const std::string expected = quorlex_test::bitsOf(quorlex_test::fieldsOf(r));
      EXPECT_EQ(expected, bitsOf(call(inputs, 0)));
      const long questions = host.asked;
      ASSERT_GT(questions, 1);
      for (long k = 1; k <= questions + 1; ++k) {
        SCOPED_TRACE("stop at question " + std::to_string(k) + " of " + std::to_string(questions));
        const Outcome o = call(inputs, k);
        if (k > questions) {
          EXPECT_EQ(expected, bitsOf(o));
          continue;
        }
        quorlex_test::expectCallError(o, "quorlex:interrupted", "the search was interrupted");
        EXPECT_EQ(k, host.asked);
      }
    }
  host.workBetweenChecks = quorlex::kWorkBetweenStopChecks;
}

}  // namespace
