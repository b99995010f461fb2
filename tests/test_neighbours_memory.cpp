// Each row's nearest neighbour under failing allocations, the workers' too,
// and stopped searches: std::bad_alloc or Interrupted, and no block left
// behind. Its own binary: it replaces the global allocator (which rules out
// the ThreadSanitizer build, whose runtime brings its own).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "tests/failing_allocator.h"
#include "tests/neighbour_cases.h"

namespace {

using namespace quorlex_test;

struct Outcome {
  bool threw;
  long leftBehind;
  long made;
};

Outcome runFailing(long k, const std::function<void()>& call) {
  const long before = quorlex_test::liveBlocks();
  quorlex_test::failAllocation(k);
  bool threw = false;
  try {
    call();
  } catch (const std::bad_alloc&) {
    threw = true;
  }
  const long made = quorlex_test::allocationsMade();
  quorlex_test::failAllocation(0);
  return {threw, quorlex_test::liveBlocks() - before, made};
}

// Every allocation of the search failed in turn, the workers' too: each
// gives std::bad_alloc and leaves no block behind.
TEST(NearestNeighboursMemory, EveryAllocationFailureReleasesEverything) {
  // Small: the reference allocates a result per pair. Three pieces of X rows.
  std::mt19937_64 rng(8);
  NeighbourCase c;
  c.rowsX = 60;
  c.rowsDB = 30;
  c.dimension = 5;
  std::uniform_int_distribution<int> small(-2, 2);
  c.DB.resize(static_cast<std::size_t>(c.rowsDB) * c.dimension);
  for (double& v : c.DB) v = small(rng);
  c.tonormalize = true;
  for (const bool sameArray : {false, true})
    for (const quorlex::NeighbourKernel& kernel : neighbourKernelsUnderTest())
      for (const int t : {1, 3}) {
        c.sameArray = sameArray;
        if (sameArray) c.rowsX = c.rowsDB;
        if (!sameArray) {
          c.rowsX = 60;
          c.X.resize(static_cast<std::size_t>(c.rowsX) * c.dimension);
          for (double& v : c.X) v = small(rng);
        }
        c.from.resize(static_cast<std::size_t>(c.rowsX));
        c.to.resize(static_cast<std::size_t>(c.rowsX));
        for (std::int32_t i = 0; i < c.rowsX; ++i) {
          c.from[i] = i;
          c.to[i] = i + 1.0;
        }
        SCOPED_TRACE(std::string(kernel.name) + ", " + std::to_string(t) + " threads" +
                     (sameArray ? ", X is DB" : ""));
        std::vector<double> out(3 * static_cast<std::size_t>(c.rowsX));
        const auto call = [&] {
          quorlex::findNearestNeighboursWith(kernel, c.search(), onThreads(t), quorlex::StopCheck{},
                                             out.data());
        };
        const Outcome clean = runFailing(0, call);
        ASSERT_FALSE(clean.threw);
        ASSERT_EQ(0, clean.leftBehind);
        ASSERT_GT(clean.made, 0);
        for (long k = 1; k <= clean.made; ++k) {
          const Outcome failed = runFailing(k, call);
          EXPECT_TRUE(failed.threw) << "allocation " << k << " of " << clean.made;
          EXPECT_EQ(0, failed.leftBehind) << "allocation " << k << " of " << clean.made;
        }
      }
}

TEST(NearestNeighboursMemory, AStopCheckThatFiresInterruptsAndReleasesEverything) {
  const NeighbourCase c = bigNeighbourCase();
  const quorlex::NeighbourKernel kernel = quorlex::selectNeighbourKernel(c.rowsDB, c.dimension);
  for (const int t : {1, 4})
    for (const long k : {1L, 2L, 3L, 10L}) {
      SCOPED_TRACE(std::to_string(t) + " threads, stop at check " + std::to_string(k));
      StopAfter stop(k);
      quorlex::SplitOptions split = onThreads(t);
      split.pollMicroseconds = 0;
      const long before = quorlex_test::liveBlocks();
      EXPECT_THROW(runNeighbours(c, kernel, split, stop.check()),
                   quorlex::Interrupted);
      EXPECT_EQ(before, quorlex_test::liveBlocks());
      EXPECT_FALSE(stop.askedElsewhere);
      EXPECT_GE(stop.asked.load(), k);
    }
}

}  // namespace
