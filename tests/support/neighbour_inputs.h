// Searches for each row's nearest neighbour, held as a host holds them, and
// their comparison with the straightforward per-row scan: generated and
// adversarial inputs for the neighbour tests.
#pragma once

#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/kernels/kernels.h"
#include "core/nearest_neighbours.h"
#include "core/work_split.h"

namespace quorlex_test {

// A search with its own storage: matrices column by column.
struct NeighbourInput {
  std::vector<double> X, DB;  // DB may be wider than X; the extra columns must not be read
  std::int32_t rowsX = 0, rowsDB = 0, dimension = 0;
  bool sameArray = false;  // X is DB itself
  std::vector<double> from, to;
  bool earlyAbandon = true, tonormalize = false;
  std::uint64_t k = 1;

  quorlex::NeighbourSearch search() const;
  std::size_t resultSize() const;  // rowsX * (2k + 1)
  std::string describe() const;
};

// X and DB from the kernels' adversarial generator (ties, near-ties, NaN,
// infinities, overflowing squares), or X as DB itself; bounds of every kind.
NeighbourInput smallNeighbourInput(std::mt19937_64& rng);

// Enough rows for many pieces on many threads: windows of a random walk (a
// matrix profile when X is DB), now and then poisoned or nudged by one bit.
NeighbourInput tallNeighbourInput(std::mt19937_64& rng);

// A self-join of `rows` windows of 64 of a random walk, with an exclusion
// zone, early abandoning off: long enough for stop checks.
NeighbourInput bigNeighbourInput(std::int32_t rows = 2000);

// A k for c that tries the lists' edges: 1, small, about as many as the
// rows compared, or more than DB has.
std::uint64_t pickK(std::mt19937_64& rng, const NeighbourInput& c);

// findNearestNeighboursReference's rowsX-by-(2k + 1) result.
std::vector<double> referenceNeighbours(const NeighbourInput& c);

// findNearestNeighboursWith's result, on a result first filled with a
// signalling value, so that a row left unwritten shows.
std::vector<double> runNeighbours(const NeighbourInput& c, const quorlex::NeighbourKernel& kernel,
                                  const quorlex::SplitOptions& split,
                                  const quorlex::StopCheck& stop = quorlex::StopCheck{});

quorlex::SplitOptions onThreads(int count);

// "" when every bit agrees, else the first row and column that differ in
// results of `columns` columns.
std::string neighbourDifference(const std::vector<double>& expected,
                                const std::vector<double>& actual, std::size_t columns = 3);

// Every fast kernel this machine runs, and the reference kernel.
std::vector<quorlex::NeighbourKernel> neighbourKernelsUnderTest();

// A stop check that says stop at its k-th question, and remembers whether
// any question came from another thread than the one that made it.
struct StopAfter {
  explicit StopAfter(long stopAt) : k(stopAt) {}
  const long k;
  std::atomic<long> asked{0};
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> askedElsewhere{false};

  quorlex::StopCheck check() { return quorlex::StopCheck{requested, this}; }
  static bool requested(void* self);
};

}  // namespace quorlex_test
