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
#include "tests/support/tables.h"
#include "tests/support/core_oracle.h"
#include "tests/support/failing_allocator.h"
#include "tests/support/host_inputs.h"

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

struct Outcome {
  int status;        // 1: the call ended in the host's error operation
  std::string id;
  std::string message;
  std::string bits;  // the result's four values, when there is one
  long arraysLeft;   // host arrays made by the call, its result included
  long blocksLeft;   // module allocations not released
};

Outcome call(const std::vector<const mxArray*>& inputs, long stopAt) {
  host.asked = 0;
  host.stopAt = stopAt;
  mxArray* slots[1] = {nullptr};
  const long arrays = standInLiveArrays();
  const long blocks = quorlex_test::liveBlocks();
  Outcome o;
  o.status = standInCallMex(mexFunction, 1, slots, static_cast<int>(inputs.size()),
                            const_cast<const mxArray**>(inputs.data()));
  o.blocksLeft = quorlex_test::liveBlocks() - blocks;
  o.arraysLeft = standInLiveArrays() - arrays;
  o.id = standInLastErrorId();
  o.message = standInLastErrorMessage();
  const Array result(slots[0]);
  if (result != nullptr)
    for (int k = 0; k < 4; ++k) o.bits += quorlex_test::bitsOf(mxGetPr(result.get())[k]) + " ";
  return o;
}

Matrix randomMatrix(std::mt19937_64& random, int rows, int cols) {
  std::uniform_real_distribution<double> value(-4.0, 4.0);
  Matrix m{rows, cols, {}};
  for (int k = 0; k < rows * cols; ++k) m.rowMajor.push_back(value(random));
  return m;
}

// Each question the call asks, answered stop in turn, in all four switch
// settings: the error quorlex:interrupted, no result, nothing left. A call
// whose every question is answered "go on" returns the core's result.
TEST(GatewayInterrupt, EveryStopGivesTheInterruptedErrorAndLeavesNothing) {
  std::mt19937_64 random(10);
  // Enough X rows for the kernels' groups and tiles.
  const Matrix x = randomMatrix(random, 30, 9), db = randomMatrix(random, 40, 9);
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
      std::string expected;
      for (const double v : {r.posX, r.posDB, r.dist, r.operations})
        expected += quorlex_test::bitsOf(v) + " ";
      const Outcome clean = call(inputs, 0);
      ASSERT_EQ(0, clean.status) << clean.id << ": " << clean.message;
      EXPECT_EQ(expected, clean.bits);
      const long questions = host.asked;
      ASSERT_GT(questions, 1);
      for (long k = 1; k <= questions + 1; ++k) {
        SCOPED_TRACE("stop at question " + std::to_string(k) + " of " + std::to_string(questions));
        const Outcome o = call(inputs, k);
        EXPECT_EQ(0, o.blocksLeft);
        if (k > questions) {
          EXPECT_EQ(0, o.status);
          EXPECT_EQ(expected, o.bits);
          continue;
        }
        EXPECT_EQ(1, o.status);
        EXPECT_EQ("quorlex:interrupted", o.id);
        EXPECT_EQ("the search was interrupted", o.message);
        EXPECT_EQ("", o.bits);
        EXPECT_EQ(0, o.arraysLeft);
        EXPECT_EQ(k, host.asked);
      }
    }
  host.workBetweenChecks = quorlex::kWorkBetweenStopChecks;
}

}  // namespace
