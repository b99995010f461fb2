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

#include "core/filter/product_filter.h"
#include "tests/support/allocation_failures.h"
#include "tests/support/failing_allocator.h"
#include "tests/support/neighbour_inputs.h"

namespace {

using namespace quorlex_test;

// Every allocation of the search failed in turn, the workers' too, with one
// neighbour and with the lists of k: each gives std::bad_alloc and leaves
// no block behind.
TEST(NearestNeighboursMemory, EveryAllocationFailureReleasesEverything) {
  // Small: the reference allocates a result per pair. Three pieces of X rows.
  std::mt19937_64 rng(8);
  NeighbourInput c;
  c.rowsX = 60;
  c.rowsDB = 30;
  c.dimension = 5;
  std::uniform_int_distribution<int> small(-2, 2);
  c.DB.resize(static_cast<std::size_t>(c.rowsDB) * c.dimension);
  for (double& v : c.DB) v = small(rng);
  c.tonormalize = true;
  for (const bool sameArray : {false, true})
    for (const quorlex::NeighbourKernel& kernel : neighbourKernelsUnderTest())
      for (const int t : {1, 3})
        for (const std::uint64_t k : {1, 4}) {
          c.sameArray = sameArray;
          c.k = k;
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
                       (sameArray ? ", X is DB" : "") + ", k " + std::to_string(k));
          std::vector<double> out(c.resultSize());
          const auto call = [&] {
            quorlex::findNearestNeighboursWith(kernel, c.search(), onThreads(t),
                                               quorlex::StopCheck{}, out.data());
          };
          expectEveryFailureReleasesEverything(call);
        }
}

// The product filter the same way: its packed panels, candidates and lists
// fail in turn; and a stop while its kernel runs.
TEST(NearestNeighboursMemory, TheFilterReleasesEverythingOnFailureAndStop) {
  std::mt19937_64 rng(9);
  NeighbourInput c;
  c.rowsX = 50;
  c.rowsDB = 30;
  c.dimension = 6;
  std::uniform_int_distribution<int> small(-2, 2);
  for (std::vector<double>* m : {&c.X, &c.DB}) {
    m->resize(static_cast<std::size_t>(m == &c.X ? c.rowsX : c.rowsDB) * c.dimension);
    for (double& v : *m) v = small(rng);
  }
  c.earlyAbandon = false;
  c.from = {2.0};
  c.to = {5.0};
  for (const quorlex::FilterKernel& kernel : quorlex::supportedFilterKernels())
    for (const int t : {1, 3})
      for (const std::uint64_t k : {1, 4}) {
        c.k = k;
        SCOPED_TRACE(std::string(kernel.name) + ", " + std::to_string(t) + " threads, k " +
                     std::to_string(k));
        std::vector<double> out(c.resultSize());
        expectEveryFailureReleasesEverything([&] {
          quorlex::findNearestNeighboursFiltered(kernel, c.search(), onThreads(t),
                                                 quorlex::StopCheck{}, out.data());
        });
      }
  NeighbourInput big = bigNeighbourInput(4000);
  std::vector<double> out(big.resultSize());
  for (const quorlex::FilterKernel& kernel : quorlex::supportedFilterKernels())
    for (const int t : {1, 4}) {
      StopAfter stop(2);
      quorlex::SplitOptions split = onThreads(t);
      split.pollMicroseconds = 0;
      const long before = quorlex_test::liveBlocks();
      EXPECT_THROW(quorlex::findNearestNeighboursFiltered(kernel, big.search(), split,
                                                          stop.check(), out.data()),
                   quorlex::Interrupted)
          << kernel.name << ", " << t << " threads";
      EXPECT_EQ(before, quorlex_test::liveBlocks());
    }
}

// On the calling thread alone the checks come with the work, every few DB
// rows; with workers the calling thread asks as fast as it can while they
// run, which takes some 0.1 s here (more under wine): a few checks only.
TEST(NearestNeighboursMemory, AStopCheckThatFiresInterruptsAndReleasesEverything) {
  struct Run {
    int threads;
    long stopAt;
  };
  const Run runs[] = {{1, 1}, {1, 2}, {1, 3}, {1, 10}, {1, 100}, {4, 1}, {4, 2}, {4, 3}};
  NeighbourInput c = bigNeighbourInput(4000);
  const quorlex::NeighbourKernel kernel = quorlex::selectNeighbourKernel(c.rowsDB, c.dimension);
  for (const bool earlyAbandon : {false, true})
    for (const std::uint64_t k : {1, 10})
      for (const Run& run : runs) {
        c.earlyAbandon = earlyAbandon;
        c.k = k;
        SCOPED_TRACE(std::to_string(run.threads) + " threads, stop at check " +
                     std::to_string(run.stopAt) + (earlyAbandon ? ", early abandoning" : "") +
                     ", k " + std::to_string(k));
        StopAfter stop(run.stopAt);
        quorlex::SplitOptions split = onThreads(run.threads);
        split.pollMicroseconds = 0;
        const long before = quorlex_test::liveBlocks();
        EXPECT_THROW(runNeighbours(c, kernel, split, stop.check()), quorlex::Interrupted);
        EXPECT_EQ(before, quorlex_test::liveBlocks());
        EXPECT_FALSE(stop.askedElsewhere);
        EXPECT_EQ(run.stopAt, stop.asked.load()) << "asked again after it said stop";
      }
}

}  // namespace
