// Each row's nearest neighbour: every kernel on every thread count against
// the straightforward per-row scan, bit for bit, on generated and
// adversarial inputs; threads that cannot be started, and stop checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/kernels/kernels.h"
#include "core/nearest_neighbours.h"
#include "core/work_split.h"
#include "tests/support/bits.h"
#include "tests/support/neighbour_inputs.h"
#include "tests/support/scan_inputs.h"
#include "tests/support/edge_values.h"
#include "tests/support/work_watch.h"

namespace {

using quorlex::NeighbourKernel;
using namespace quorlex_test;

const int kThreadCounts[] = {1, 2, 3, 7, 16};

void expectAllMatch(const NeighbourInput& c, const std::vector<int>& threadCounts, int number,
                    int& failures) {
  const std::vector<double> expected = referenceNeighbours(c);
  for (const NeighbourKernel& kernel : neighbourKernelsUnderTest())
    for (const int t : threadCounts) {
      const std::string diff = neighbourDifference(
          expected, runNeighbours(c, kernel, onThreads(t)), static_cast<std::size_t>(2 * c.k + 1));
      if (diff.empty()) continue;
      ADD_FAILURE() << kernel.name << ", " << t << " threads, case " << number << " ("
                    << c.describe() << "): " << diff;
      ++failures;
    }
}

TEST(NearestNeighbours, TheMachineHasAFastKernel) {
#if defined(__x86_64__) || defined(__i386__)
  EXPECT_FALSE(quorlex::supportedNeighbourKernels().empty()) << "every x86 build keeps SSE2";
#else
  GTEST_SKIP() << "no fast kernel for this processor";
#endif
}

TEST(NearestNeighbours, MatchTheReferenceOnGeneratedInputs) {
  std::mt19937_64 rng(0x6e6e636f7265);
  int failures = 0;
  const std::vector<int> all(std::begin(kThreadCounts), std::end(kThreadCounts));
  for (int n = 0; n < 3000 && failures < 10; ++n)
    expectAllMatch(smallNeighbourInput(rng), n % 10 == 0 ? all : std::vector<int>{1}, n, failures);
}

TEST(NearestNeighbours, MatchTheReferenceOnTallInputsOnEveryThreadCount) {
  std::mt19937_64 rng(20261222);
  int failures = 0;
  const std::vector<int> all(std::begin(kThreadCounts), std::end(kThreadCounts));
  for (int n = 0; n < 40 && failures < 10; ++n)
    expectAllMatch(tallNeighbourInput(rng), all, n, failures);
}

// k > 1: the same generated and adversarial inputs with k from 1 to more
// than DB has, so that lists fill, stay short, and tie at the k-th place.
TEST(NearestNeighbours, TheKNearestMatchTheReferenceOnGeneratedInputs) {
  std::mt19937_64 rng(0x6b6e6e);
  int failures = 0;
  const std::vector<int> all(std::begin(kThreadCounts), std::end(kThreadCounts));
  for (int n = 0; n < 2000 && failures < 10; ++n) {
    NeighbourInput c = smallNeighbourInput(rng);
    c.k = pickK(rng, c);
    expectAllMatch(c, n % 10 == 0 ? all : std::vector<int>{1}, n, failures);
  }
  for (int n = 0; n < 30 && failures < 10; ++n) {
    NeighbourInput c = tallNeighbourInput(rng);
    c.k = n % 3 == 0 ? pickK(rng, c) : std::uniform_int_distribution<std::uint64_t>(2, 12)(rng);
    expectAllMatch(c, all, n, failures);
  }
}

// DB rows drawn from a few distinct rows (one of them NaN, one infinite
// now and then): many equal sums, so ties at every place of the lists, the
// k-th among them; X rows from the same few.
TEST(NearestNeighbours, TiesAtTheKthPlaceKeepTheEarlierRows) {
  std::mt19937_64 rng(0x7469);
  int failures = 0;
  for (int n = 0; n < 300 && failures < 10; ++n) {
    NeighbourInput c;
    c.dimension = std::uniform_int_distribution<int>(1, 11)(rng);
    c.rowsDB = std::uniform_int_distribution<int>(1, 60)(rng);
    c.rowsX = std::uniform_int_distribution<int>(1, 60)(rng);
    std::vector<std::vector<double>> few(std::uniform_int_distribution<int>(1, 4)(rng),
                                         std::vector<double>(c.dimension));
    std::uniform_int_distribution<int> small(-1, 1);
    for (auto& row : few)
      for (double& v : row) v = small(rng);
    if (n % 4 == 0) few.back()[0] = n % 8 == 0 ? kNaN : kInf;
    auto drawn = [&](int rows) {
      std::vector<double> values(static_cast<std::size_t>(rows) * c.dimension);
      for (int r = 0; r < rows; ++r) {
        const auto& row = few[std::uniform_int_distribution<std::size_t>(0, few.size() - 1)(rng)];
        for (int d = 0; d < c.dimension; ++d) values[static_cast<std::size_t>(d) * rows + r] = row[d];
      }
      return values;
    };
    c.DB = drawn(c.rowsDB);
    c.X = drawn(c.rowsX);
    c.from = {kNaN};
    c.to = {kNaN};
    c.earlyAbandon = n % 2 == 0;
    c.k = std::uniform_int_distribution<std::uint64_t>(1, c.rowsDB + 2)(rng);
    expectAllMatch(c, {1, 3}, n, failures);
  }
}

// A generated scan input's DB rows as the reference scans take them, and a
// range of up to `widest` rows to leave out, reaching past either end now
// and then.
struct ScanRows {
  ScanInput in;
  std::vector<const double*> DB;
  double from, to;
};

ScanRows scanRows(std::mt19937_64& rng, int widest) {
  ScanRows rows{generateScanInput(rng), {}, 0, 0};
  for (const auto& row : rows.in.DB) rows.DB.push_back(row.data());
  rows.from = std::uniform_int_distribution<int>(-1, static_cast<int>(rows.DB.size()))(rng);
  rows.to = rows.from + std::uniform_int_distribution<int>(0, widest)(rng);
  return rows;
}

// The k-scan itself against a brute force: every compared pair's whole sum,
// sorted stably, the first k below the largest finite double (NaN never);
// with and without early abandoning the same rows and distances, the
// operations of a scan without it `dimension` per compared pair.
TEST(NearestNeighbours, TheKScanKeepsTheKSmallestSumsInRowOrder) {
  std::mt19937_64 rng(0x6273);
  for (int n = 0; n < 1500; ++n) {
    const auto [in, DB, from, to] = scanRows(rng, 3);
    const std::int32_t rowsDB = static_cast<std::int32_t>(DB.size());
    const std::uint64_t k = std::uniform_int_distribution<std::uint64_t>(1, rowsDB + 2)(rng);
    for (const auto& x : in.X) {
      std::vector<quorlex::Neighbour> all;
      double compared = 0;
      for (std::int32_t j = 0; j < rowsDB; ++j) {
        if (from <= j && j < to) continue;
        ++compared;
        double sum = 0.0;
        for (int d = 0; d < in.dimension; ++d) sum = sum + (x[d] - in.DB[j][d]) * (x[d] - in.DB[j][d]);
        if (sum < quorlex::kLargestFinite) all.push_back({sum, j});
      }
      std::stable_sort(all.begin(), all.end(),
                       [](const quorlex::Neighbour& a, const quorlex::Neighbour& b) { return a.sum < b.sum; });
      if (all.size() > k) all.resize(k);
      for (const bool earlyAbandon : {false, true}) {
        const quorlex::NeighbourScan scan = quorlex::scanNeighboursReference(
            x.data(), DB.data(), rowsDB, in.dimension, from, to, earlyAbandon, k);
        ASSERT_EQ(all.size(), scan.nearest.size()) << "case " << n << ", k " << k;
        for (std::size_t p = 0; p < all.size(); ++p) {
          ASSERT_EQ(all[p].row, scan.nearest[p].row) << "case " << n << ", place " << p;
          ASSERT_EQ(bitPattern(all[p].sum), bitPattern(scan.nearest[p].sum)) << "case " << n << ", place " << p;
        }
        if (!earlyAbandon) {
          EXPECT_EQ(compared * in.dimension, scan.operations) << "case " << n;
        }
      }
    }
  }
}

// For k = 1 the k-scan is the one-neighbour scan, bit for bit.
TEST(NearestNeighbours, TheKScanOfOneIsTheNearestNeighbourScan) {
  std::mt19937_64 rng(0x6f6e65);
  for (int n = 0; n < 2000; ++n) {
    const auto [in, DB, from, to] = scanRows(rng, 2);
    const std::int32_t rowsDB = static_cast<std::int32_t>(DB.size());
    for (const auto& x : in.X) {
      const quorlex::NeighbourResult one = quorlex::scanNeighbourReference(
          x.data(), DB.data(), rowsDB, in.dimension, from, to, in.earlyAbandon);
      const quorlex::NeighbourScan scan = quorlex::scanNeighboursReference(
          x.data(), DB.data(), rowsDB, in.dimension, from, to, in.earlyAbandon, 1);
      const bool found = !scan.nearest.empty();
      ASSERT_EQ(bitPattern(one.posDB), bitPattern(found ? static_cast<double>(scan.nearest[0].row) : 0.0))
          << "case " << n;
      ASSERT_EQ(bitPattern(one.dist),
                bitPattern(std::sqrt(found ? scan.nearest[0].sum : quorlex::kLargestFinite)))
          << "case " << n;
      ASSERT_EQ(bitPattern(one.operations), bitPattern(scan.operations)) << "case " << n;
    }
  }
}

// Shapes at the edges, each against the reference on every kernel and thread count.
TEST(NearestNeighbours, MatchTheReferenceOnEdgeShapes) {
  struct Shape {
    const char* what;
    std::int32_t rowsX, rowsDB, dimension;
    bool sameArray;
    double from, to;
  };
  const Shape shapes[] = {
      {"no X rows", 0, 5, 3, false, 0, 1},
      {"no DB rows", 4, 0, 3, false, 0, 1},
      {"one row each", 1, 1, 3, false, -1, -1},
      {"one row, left out", 1, 1, 3, true, 0, 1},
      {"one column", 30, 40, 1, false, 2, 3},
      {"no columns", 30, 40, 0, false, 2, 3},
      {"no columns, X is DB", 30, 30, 0, true, -kInf, 0},
      {"X is DB, every row left out", 50, 50, 4, true, -kInf, kInf},
      {"every row left out by whole bounds", 50, 60, 4, false, 0, 60},
      {"nothing left out, NaN", 50, 60, 4, false, kNaN, 3},
  };
  std::mt19937_64 rng(5);
  std::uniform_int_distribution<int> small(-2, 2);
  int failures = 0;
  int number = 0;
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.what);
    for (const bool earlyAbandon : {true, false})
      for (const bool tonormalize : {true, false}) {
        NeighbourInput c;
        c.rowsX = s.rowsX;
        c.rowsDB = s.rowsDB;
        c.dimension = s.dimension;
        c.sameArray = s.sameArray;
        c.DB.resize(static_cast<std::size_t>(s.rowsDB) * s.dimension);
        for (double& v : c.DB) v = small(rng);
        if (!s.sameArray) {
          c.X.resize(static_cast<std::size_t>(s.rowsX) * s.dimension);
          for (double& v : c.X) v = small(rng);
        }
        c.from = {s.from};
        c.to = {s.to};
        c.earlyAbandon = earlyAbandon;
        c.tonormalize = tonormalize;
        // k: one, a few, and more than DB has.
        for (const std::uint64_t k : {std::uint64_t{1}, std::uint64_t{3},
                                      static_cast<std::uint64_t>(s.rowsDB) + 2}) {
          c.k = k;
          expectAllMatch(c, std::vector<int>(std::begin(kThreadCounts), std::end(kThreadCounts)),
                         number++, failures);
        }
      }
  }
}

TEST(NearestNeighbours, LeftOutRowsAreThoseTheDoublesCompareIn) {
  std::mt19937_64 rng(11);
  const double bounds[] = {
      kNaN, -kInf, kInf, -1e300, 1e300, -3.0, -0.5, -0.0, 0.0, 0.25, 1.0, 1.5, 6.999999999999999,
      7.0,  7.5,   9.0,  10.0,   11.0};
  for (const std::int32_t rows : {0, 1, 10}) {
    for (const double from : bounds)
      for (const double to : bounds) {
        const quorlex::LeftOutRows out = quorlex::leftOutRows(from, to, rows);
        for (std::int32_t j = 0; j < rows; ++j) {
          const double row = j;
          EXPECT_EQ(from <= row && row < to, out.begin <= j && j < out.end)
              << "row " << j << " of " << rows << ", from " << from << ", to " << to;
        }
      }
  }
}

TEST(NearestNeighbours, SelectionKeepsTheReferenceWhereCountsOutgrowExactIntegers) {
  EXPECT_EQ(quorlex::referenceNeighbourKernel().scan,
            quorlex::selectNeighbourKernel(INT32_MAX, 1 << 30).scan);
  const std::vector<NeighbourKernel> fast = quorlex::supportedNeighbourKernels();
  if (fast.empty()) GTEST_SKIP() << "no fast kernel here";
  EXPECT_EQ(fast.front().scan, quorlex::selectNeighbourKernel(20000, 300).scan);
}

// The public entry point: its own choice of kernel and split.
TEST(NearestNeighbours, TheEntryPointMatchesTheReference) {
  std::mt19937_64 rng(99);
  for (int n = 0; n < 20; ++n) {
    NeighbourInput c = tallNeighbourInput(rng);
    c.k = n % 2 == 0 ? 1 : pickK(rng, c);
    for (const int t : {1, 4, 16}) {
      std::vector<double> out(c.resultSize());
      quorlex::findNearestNeighbours(c.search(), t, quorlex::StopCheck{}, out.data());
      EXPECT_EQ("", neighbourDifference(referenceNeighbours(c), out, 2 * c.k + 1))
          << c.describe() << ", " << t << " threads";
    }
  }
}

TEST(NearestNeighbours, AThreadThatCannotStartLeavesTheResultAsItWas) {
  for (const std::uint64_t k : {1, 5}) {
    NeighbourInput c = bigNeighbourInput();
    c.k = k;
    const std::vector<double> expected = referenceNeighbours(c);
    for (const NeighbourKernel& kernel : quorlex::supportedNeighbourKernels())
      for (const int failing : {0, 1, 2, 6}) {
        quorlex::SplitOptions split = onThreads(7);
        split.failingStart = failing;
        EXPECT_EQ("", neighbourDifference(expected, runNeighbours(c, kernel, split), 2 * k + 1))
            << kernel.name << ", start " << failing << " of 7 fails, k " << k;
      }
  }
}

TEST(NearestNeighbours, AStopCheckThatNeverFiresIsAskedOnTheCallingThreadOnly) {
  const NeighbourInput c = bigNeighbourInput();
  const NeighbourKernel kernel = quorlex::selectNeighbourKernel(c.rowsDB, c.dimension);
  for (const int t : {1, 4}) {
    StopAfter stop(std::numeric_limits<long>::max());
    quorlex::SplitOptions split = onThreads(t);
    split.pollMicroseconds = 0;
    EXPECT_EQ("", neighbourDifference(referenceNeighbours(c),
                                      runNeighbours(c, kernel, split, stop.check())));
    EXPECT_FALSE(stop.askedElsewhere);
    EXPECT_GT(stop.asked.load(), 0);
  }
}

// Every row of X against every row of DB, counted as the scan goes (left
// out rows too): the whole count exactly at the end, the result unchanged,
// on one thread and several; on one, seen part way.
TEST(NearestNeighbours, TheScanCountsEveryPairOnceAsItGoes) {
  for (const bool earlyAbandon : {true, false})
    for (const std::uint64_t k : {1, 3}) {
      NeighbourInput c = bigNeighbourInput(1500);
      c.earlyAbandon = earlyAbandon;
      c.k = k;
      const std::vector<double> expected = referenceNeighbours(c);
      for (const NeighbourKernel& kernel : neighbourKernelsUnderTest())
        for (const int t : {1, 4}) {
          quorlex_test::WorkWatch watch;
          quorlex::SplitOptions split = onThreads(t);
          split.pollMicroseconds = 0;
          EXPECT_EQ("", neighbourDifference(expected, runNeighbours(c, kernel, split, watch.check()),
                                            2 * k + 1));
          const std::string where = std::string(kernel.name) + ", " + std::to_string(t) +
                                    " threads, k " + std::to_string(k) +
                                    (earlyAbandon ? ", early abandoning" : "");
          EXPECT_EQ("", watch.faults(std::uint64_t{1500} * 1500)) << where;
          // One thread asks between stretches; several, only as often as
          // the host's clock wakes the calling thread.
          if (t == 1) {
            EXPECT_TRUE(watch.sawPartWay) << where;
          }
        }
    }
}

TEST(NearestNeighbours, TheProcessMayRunOnAThreadAtLeast) {
  const int count = quorlex::processThreadCount();
  EXPECT_GE(count, 1);
  EXPECT_LE(count, 1 << 16);
}

}  // namespace
