// The product filter: every filter kernel on several thread counts against
// the straightforward per-row scan without early abandoning, bit for bit, on
// generated inputs and on inputs built to sit inside the bound's margin;
// the bound shown to matter; stop checks and threads that cannot start.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/filter/product_filter.h"
#include "core/kernels/kernels.h"
#include "core/stop_check.h"
#include "tests/support/neighbour_inputs.h"
#include "tests/support/work_watch.h"

namespace {

using quorlex::FilterKernel;
using namespace quorlex_test;

std::vector<double> runFiltered(const NeighbourInput& c, const FilterKernel& kernel,
                                const quorlex::SplitOptions& split,
                                const quorlex::FilterOptions& options = {},
                                const quorlex::StopCheck& stop = quorlex::StopCheck{}) {
  std::vector<double> out(c.resultSize(), -12345.0);
  quorlex::findNearestNeighboursFiltered(kernel, c.search(), split, stop, out.data(), options);
  return out;
}

// Every kernel on 1 and `threads` threads; counts the cases that differ.
void expectFilteredMatch(const NeighbourInput& c, int threads, const std::string& label,
                         int& failures) {
  const std::vector<double> expected = referenceNeighbours(c);
  for (const FilterKernel& kernel : quorlex::supportedFilterKernels())
    for (const int t : {1, threads}) {
      const std::string diff =
          neighbourDifference(expected, runFiltered(c, kernel, onThreads(t)), 2 * c.k + 1);
      if (diff.empty()) continue;
      ADD_FAILURE() << kernel.name << ", " << t << " threads, " << label << " (" << c.describe()
                    << "): " << diff;
      ++failures;
    }
}

TEST(ProductFilter, TheMachineHasItsKernels) {
#if defined(__x86_64__) || defined(__i386__)
  const std::vector<FilterKernel> kernels = quorlex::supportedFilterKernels();
  ASSERT_FALSE(kernels.empty()) << "every x86 build keeps SSE2";
  EXPECT_STREQ("sse2", kernels.back().name);
#else
  GTEST_SKIP() << "no filter kernel for this processor";
#endif
}

// The kernels' adversarial generator (ties, near-ties, NaN, infinities,
// overflowing squares, bounds of every kind, k from 1 to past DB) and tall
// random walks, nudged by one bit now and then.
TEST(ProductFilter, MatchesTheReferenceOnGeneratedInputs) {
  std::mt19937_64 rng(0x66696c746572);
  int failures = 0;
  for (int n = 0; n < 1500 && failures < 10; ++n) {
    NeighbourInput c = n % 10 == 0 ? tallNeighbourInput(rng) : smallNeighbourInput(rng);
    c.earlyAbandon = false;
    c.k = n % 3 == 0 ? 1 : pickK(rng, c);
    expectFilteredMatch(c, n % 10 == 0 ? 7 : 3, "case " + std::to_string(n), failures);
  }
}

// Rows built for the bound's margin: a common offset far from the origin
// with small noise (the norms cancel, and float keeps none of the noise),
// duplicates and last-bit neighbours at the k-th place, neighbours apart by
// less than float's rounding, values near float's underflow, values the
// bound does not cover (past 2^40 once translated, past float's range, NaN,
// infinities), DB shorter than a panel or a row past one, or over two
// packing pieces.
struct Shape {
  const char* name;
  double offset;     // added to every value
  int clusters;      // 2: every other distinct row at -offset, the centre near 0;
                     // 3: so for DB, X rows at the centre (every pair far apart)
  double noise;      // the spread of the values around it
  double poison;     // put into some rows (0: none)
  int rowsDB;
  int dimension;
};

NeighbourInput marginInput(const Shape& shape, std::mt19937_64& rng) {
  NeighbourInput c;
  c.rowsDB = shape.rowsDB;
  // Now and then X a fifth of DB: on one thread such a search packs DB as
  // it goes.
  c.rowsX = std::max(1, shape.rowsDB / (rng() % 3 == 0 ? 5 : 2));
  c.dimension = shape.dimension;
  c.earlyAbandon = false;
  c.tonormalize = rng() % 2 == 0;
  std::normal_distribution<double> gauss(0.0, 1.0);
  // A few distinct rows, each repeated, some copies a bit apart in one value.
  const int distinct = std::max(1, c.rowsDB / 4);
  std::vector<double> base(static_cast<std::size_t>(distinct) * c.dimension);
  for (std::size_t v = 0; v < base.size(); ++v) {
    const bool mirrored = shape.clusters >= 2 && v / c.dimension % 2 == 1;
    base[v] = (mirrored ? -shape.offset : shape.offset) + shape.noise * gauss(rng);
  }
  std::vector<std::vector<double>> rows;
  for (int j = 0; j < c.rowsDB + c.rowsX; ++j) {
    const std::size_t picked = rng() % distinct;
    const double* from = base.data() + picked * c.dimension;
    std::vector<double> row(from, from + c.dimension);
    if (shape.clusters == 3 && j >= c.rowsDB)
      for (double& value : row) value -= picked % 2 == 1 ? -shape.offset : shape.offset;
    const std::size_t at = rng() % row.size();
    switch (rng() % 5) {
      case 0: row[at] = std::nextafter(row[at], INFINITY); break;
      case 1: row[at] = std::nextafter(row[at], -INFINITY); break;
      case 2: row[at] += shape.noise * 1e-9 * gauss(rng); break;
      case 3: row[at] += shape.noise * 0x1p-20 * gauss(rng); break;  // inside float's margin
      default: break;
    }
    if (shape.poison != 0.0 && rng() % 5 == 0) row[rng() % row.size()] = shape.poison;
    rows.push_back(row);
  }
  c.DB.resize(static_cast<std::size_t>(c.rowsDB) * c.dimension);
  c.X.resize(static_cast<std::size_t>(c.rowsX) * c.dimension);
  for (int k = 0; k < c.dimension; ++k) {
    for (int j = 0; j < c.rowsDB; ++j) c.DB[k * c.rowsDB + j] = rows[j][k];
    for (int i = 0; i < c.rowsX; ++i) c.X[k * c.rowsX + i] = rows[c.rowsDB + i][k];
  }
  // Leave-one-out, a zone, per-row bounds, none.
  switch (rng() % 4) {
    case 0:
      c.X = c.DB;
      c.rowsX = c.rowsDB;
      c.sameArray = true;
      for (int i = 0; i < c.rowsX; ++i) {
        c.from.push_back(i);
        c.to.push_back(i + 1);
      }
      break;
    case 1: c.from = {1.5}; c.to = {3.0}; break;
    case 2:
      for (int i = 0; i < c.rowsX; ++i) {
        c.from.push_back(static_cast<double>(rng() % 8) - 2.0);
        c.to.push_back(static_cast<double>(rng() % 12));
      }
      break;
    default: c.from = {NAN}; c.to = {0.0}; break;
  }
  return c;
}

const Shape kShapes[] = {
    {"far from the origin", 1e8, 1, 1e-3, 0.0, 40, 19},
    {"two clusters far apart", 1e8, 2, 1e-3, 0.0, 40, 19},
    {"tiny deviations", 0.0, 1, 1e-12, 0.0, 37, 8},
    {"NaN rows", 0.0, 1, 1.0, NAN, 30, 5},
    {"infinite rows", 1.0, 1, 1.0, INFINITY, 30, 7},
    {"rows past the range", 0.0, 1, 1.0, 1e200, 30, 6},
    {"underflowing rows", 0.0, 1, 1e-200, 0.0, 30, 9},
    {"underflowing values", 0.0, 1, 1.0, 1e-200, 33, 4},
    {"1 + 2^-30 in two clusters", 1.0, 2, 0x1p-30, 0.0, 40, 13},
    // Float's spacing at 2^26 is 8: the DB rows' conversions err by up to 4
    // (most at its midpoints), every pair's by up to 2^29 in A.
    {"amid two clusters, noise of float's spacing", 0x1p26, 3, 8.0, 0.0, 40, 1},
    {"amid two clusters, two values", 0x1p26, 3, 8.0, 0.0, 40, 2},
    {"amid two clusters at float's midpoints", 0x1p26 + 4.0, 3, 0.5, 0.0, 40, 1},
    {"long rows amid two clusters", 0x1p26, 3, 8.0, 0.0, 40, 200},
    {"near float's underflow", 0.0, 1, 1e-38, 0.0, 36, 10},
    {"below float's least", 0.0, 1, 1e-45, 1e-46, 34, 9},
    {"float's underflow among ones", 1.0, 1, 1.0, 1e-40, 35, 8},
    {"values a bit inside 2^40", 0.0, 1, 1.0, 0x1p39, 30, 6},
    {"values past 2^40", 0.0, 1, 1.0, 0x1p41, 30, 6},
    {"values past float's range", 0.0, 1, 1.0, 1e39, 30, 5},
    {"DB shorter than a panel", 3.0, 1, 1.0, 0.0, 3, 11},
    {"DB a row past a panel", 3.0, 1, 1.0, 0.0, 33, 11},
    {"one DB row", 0.0, 1, 1.0, 0.0, 1, 3},
    {"dimension 1", 0.0, 1, 1.0, 0.0, 35, 1},
    {"dimension 1, far from the origin", 1e8, 2, 1e-3, 0.0, 35, 1},
    {"long rows", -5e6, 2, 1.0, 0.0, 50, 300},
    // DB packed in pieces of 512 rows, the last panel partly padding.
    {"DB over two packing pieces", 3.0, 2, 1.0, 0.0, 600, 9},
    {"DB over two packing pieces, NaN rows", 3.0, 1, 1.0, NAN, 600, 9},
};

TEST(ProductFilter, MatchesTheReferenceInsideTheBoundsMargin) {
  std::mt19937_64 rng(1225);
  int failures = 0;
  for (const Shape& shape : kShapes)
    for (int n = 0; n < 12 && failures < 10; ++n) {
      NeighbourInput c = marginInput(shape, rng);
      for (const std::uint64_t k : {std::uint64_t{1}, std::uint64_t{3},
                                    static_cast<std::uint64_t>(c.rowsDB) + 2}) {
        c.k = k;
        expectFilteredMatch(c, 4, shape.name, failures);
      }
    }
}

// Without the bound the product's rounding alone decides the candidates, and
// rows a bit apart in two clusters far from their centre come out wrong: the
// bound matters.
TEST(ProductFilter, WithoutTheBoundSomeAnswerIsWrong) {
  std::mt19937_64 rng(7);
  const Shape far{"two clusters", 1e8, 2, 1e-3, 0.0, 40, 19};
  for (const FilterKernel& kernel : quorlex::supportedFilterKernels()) {
    int wrong = 0;
    for (int n = 0; n < 50; ++n) {
      NeighbourInput c = marginInput(far, rng);
      c.k = 1 + n % 3;
      quorlex::FilterOptions unbounded;
      unbounded.boundErrors = false;
      const std::vector<double> expected = referenceNeighbours(c);
      if (!neighbourDifference(expected, runFiltered(c, kernel, onThreads(1), unbounded),
                               2 * c.k + 1)
               .empty())
        ++wrong;
      EXPECT_EQ("", neighbourDifference(expected, runFiltered(c, kernel, onThreads(1)),
                                        2 * c.k + 1))
          << kernel.name;
    }
    EXPECT_GT(wrong, 0) << kernel.name;
  }
}

// Small integers, 16 DB rows: the centre, the translation, every product and
// sum are exact, so the bound-free filter's values are the literal sums and
// it must be exact too, ties at the k-th place included (a pair whose lower
// bound equals its row's threshold is a candidate).
TEST(ProductFilter, WithoutTheBoundExactArithmeticStaysExact) {
  std::mt19937_64 rng(16);
  quorlex::FilterOptions unbounded;
  unbounded.boundErrors = false;
  for (int n = 0; n < 40; ++n) {
    NeighbourInput c;
    c.rowsDB = 16;
    c.rowsX = 10;
    c.dimension = 1 + n % 5;
    c.earlyAbandon = false;
    c.k = 1 + n % 4;
    for (const int rows : {c.rowsDB, c.rowsX})
      for (int v = 0; v < rows * c.dimension; ++v)
        (rows == c.rowsDB ? c.DB : c.X).push_back(static_cast<double>(rng() % 5) - 2.0);
    c.from = {NAN};
    c.to = {0.0};
    const std::vector<double> expected = referenceNeighbours(c);
    for (const FilterKernel& kernel : quorlex::supportedFilterKernels())
      EXPECT_EQ("", neighbourDifference(expected, runFiltered(c, kernel, onThreads(1), unbounded),
                                        2 * c.k + 1))
          << kernel.name << ", " << c.describe();
  }
}

TEST(ProductFilter, AThreadThatCannotStartLeavesTheResultAsItWas) {
  NeighbourInput c = bigNeighbourInput();
  c.k = 4;
  const std::vector<double> expected = referenceNeighbours(c);
  for (const FilterKernel& kernel : quorlex::supportedFilterKernels())
    for (const int failing : {0, 2}) {
      quorlex::SplitOptions split = onThreads(5);
      split.failingStart = failing;
      EXPECT_EQ("", neighbourDifference(expected, runFiltered(c, kernel, split), 9))
          << kernel.name << ", start " << failing << " of 5 fails";
    }
}

// Every row of X against every row of DB, counted panel by panel (a last
// panel of DB partly padding counts its rows only).
TEST(ProductFilter, CountsEveryPairOnceAsItGoes) {
  for (const std::int32_t rows : {3001, 2000}) {
    NeighbourInput c = bigNeighbourInput(rows);
    c.k = 2;
    const std::vector<double> expected = referenceNeighbours(c);
    for (const FilterKernel& kernel : quorlex::supportedFilterKernels())
      for (const int t : {1, 4}) {
        quorlex::SplitOptions split = onThreads(t);
        split.pollMicroseconds = 0;
        quorlex_test::WorkWatch watch;
        EXPECT_EQ("", neighbourDifference(expected,
                                          runFiltered(c, kernel, split, {}, watch.check()), 5));
        const std::string where =
            std::string(kernel.name) + ", " + std::to_string(t) + " threads, " + std::to_string(rows);
        EXPECT_EQ("", watch.faults(static_cast<std::uint64_t>(rows) * rows)) << where;
        if (t == 1) {
          EXPECT_TRUE(watch.sawPartWay) << where;  // as for the scan
        }
      }
  }
}

TEST(ProductFilter, AStopIsAskedOnTheCallingThreadAndHonoured) {
  const NeighbourInput c = bigNeighbourInput(6000);
  for (const FilterKernel& kernel : quorlex::supportedFilterKernels())
    for (const int t : {1, 4}) {
      quorlex::SplitOptions split = onThreads(t);
      split.pollMicroseconds = 0;
      StopAfter never(std::numeric_limits<long>::max());
      EXPECT_EQ("", neighbourDifference(referenceNeighbours(c),
                                        runFiltered(c, kernel, split, {}, never.check())));
      EXPECT_FALSE(never.askedElsewhere);
      EXPECT_GT(never.asked.load(), 0);
      StopAfter soon(3);
      EXPECT_THROW(runFiltered(c, kernel, split, {}, soon.check()), quorlex::Interrupted)
          << kernel.name << ", " << t << " threads";
      EXPECT_FALSE(soon.askedElsewhere);
    }
}

}  // namespace
