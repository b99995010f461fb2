/*
 * Checks the one-pair search and its distance routine by the bits of their results, so a zero of
 * the wrong sign or a last-place rounding difference fails. Table cases and random trials both go
 * through one helper that turns matrices into row sets and runs the search; the distance routine
 * is also called directly with hand-worked sums and term counts. The random trials need no stored
 * answers: the search without early abandoning serves as the reference for the same search with
 * it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/nearest_pair.h"
#include "core/row_set.h"
#include "tests/support/bits.h"
#include "tests/support/core_oracle.h"
#include "tests/support/nearest_pair_bits.h"
#include "tests/support/edge_values.h"
#include "tests/support/tables.h"

using quorlex::NearestPairResult;
using quorlex::OwnedRowSet;
using quorlex_test::bitsOf;
using quorlex_test::TableEntry;
using quorlex_test::kInf;
using quorlex_test::kNaN;
using quorlex_test::Matrix;

namespace {

NearestPairResult search(const Matrix& X, const Matrix& DB, double indX, bool earlyAbandon,
                         bool tonormalize) {
  // Both sets are built with X's column count, which is also the dimension given to the search;
  // DB.cols plays no part.
  const OwnedRowSet x = quorlex_test::rowSetOf(X, X.cols);
  const OwnedRowSet db = quorlex_test::rowSetOf(DB, X.cols);
  return *quorlex::findNearestPair(x.get(), X.rows, indX, db.get(), DB.rows, X.cols,
                                   earlyAbandon, tonormalize);
}

TEST(NearestPair, SharedTableOfCases) {
  const std::vector<TableEntry> table = quorlex_test::readTable(QUORLEX_TABLE_FILE);
  // An empty table would let the loop below pass without checking anything.
  ASSERT_FALSE(table.empty());
  for (const TableEntry& c : table) {
    SCOPED_TRACE(c.name);
    // The host passes 0 to switch a feature on.
    const NearestPairResult result =
        search(c.X, c.DB, c.indX, c.earlyAbandon == 0.0, c.tonormalize == 0.0);
    EXPECT_EQ(bitsOf(c.expect, 4), bitsOf(quorlex_test::fieldsOf(result)));
  }
}

// `sum` and `terms` are the expected results. With threshold 1, {3, 0, 5} against {1, 0, 0} gives
// 4 after one term and stops there; {2, 2} against {1, 1} only equals 1 after its first term, so
// it goes on to sum 2 with 2 terms.
struct DistanceCase {
  const char* name;
  std::vector<double> first, second;
  int count;
  bool earlyAbandon;
  double bestSoFar;
  double sum, terms;
};

TEST(SquaredDistance, StopsOnlyWhenTheThresholdIsStrictlyExceeded) {
  const std::vector<DistanceCase> cases = {
      {"count 0", {1}, {2}, 0, true, 1.0, 0, 0},
      {"negative count", {1}, {2}, -4, false, 1.0, 0, 0},
      {"negative threshold stops before the first term", {1, 2}, {3, 4}, 2, true, -1.0, 0, 0},
      {"NaN threshold never stops", {0, 0, 3}, {0, 0, 0}, 3, true, kNaN, 9, 3},
      {"equal running sum goes on", {2, 2}, {1, 1}, 2, true, 1.0, 2, 2},
      {"exceeded with the last term is returned whole", {0, 0, 3}, {0, 0, 0}, 3, true, 1.0, 9, 3},
      {"stops before the next term", {3, 0, 5}, {1, 0, 0}, 3, true, 1.0, 4, 1},
      {"switch off ignores the threshold", {3, 0, 5}, {1, 0, 0}, 3, false, 1.0, 29, 3},
      {"NaN sum never stops", {kNaN, 9}, {0, 0}, 2, true, 1.0, kNaN, 2},
      {"infinite sum stops", {1e200, 1, 1}, {-1e200, 0, 0}, 3, true, 1.0, kInf, 1},
  };
  for (const DistanceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto d = quorlex::squaredDistance(c.first.data(), c.second.data(), c.count,
                                            c.earlyAbandon, c.bestSoFar);
    // NaN has many bit patterns, so a NaN sum is checked by kind only.
    if (std::isnan(c.sum)) {
      EXPECT_TRUE(std::isnan(d->sum));
    } else {
      EXPECT_EQ(bitsOf(c.sum), bitsOf(d->sum));
    }
    EXPECT_EQ(bitsOf(c.terms), bitsOf(d->terms));
  }
}

TEST(NearestPair, NormalizedSearchLeavesItsInputsUnchanged) {
  const Matrix X{2, 3, {1, 2, 3, 4, 4, 5}};
  const Matrix DB{2, 3, {10, 20, 30, 0, 1, 0}};
  const OwnedRowSet x = quorlex_test::rowSetOf(X, 3);
  const OwnedRowSet db = quorlex_test::rowSetOf(DB, 3);
  const auto result = quorlex::findNearestPair(x.get(), 2, -1.0, db.get(), 2, 3, true, true);
  // {1, 2, 3} and {10, 20, 30} differ only by scale, so they coincide once normalized. No raw pair
  // is at distance zero, so this also shows that normalization took place before the inputs are
  // compared below.
  EXPECT_EQ(bitsOf(0.0), bitsOf(result->dist));
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(bitsOf(X.rowMajor[r * 3 + c]), bitsOf(x.get()[r][c]));
      EXPECT_EQ(bitsOf(DB.rowMajor[r * 3 + c]), bitsOf(db.get()[r][c]));
    }
}

// Small integer values make exact ties and equal running sums common; a few
// NaN and infinite values and every kind of indX come in too.
Matrix randomMatrix(std::mt19937& rng, int rows, int cols) {
  std::uniform_int_distribution<int> small(-3, 3);
  std::uniform_int_distribution<int> rare(0, 60);
  Matrix m{rows, cols, {}};
  for (int k = 0; k < rows * cols; ++k) {
    const int pick = rare(rng);
    // 1e200 is finite but its square overflows, so infinite sums also arise from finite rows.
    m.rowMajor.push_back(pick == 0 ? kNaN : pick == 1 ? kInf : pick == 2 ? 1e200 : small(rng));
  }
  return m;
}

TEST(NearestPair, EarlyAbandoningChangesOnlyTheWorkDone) {
  std::mt19937 rng(20261222);
  const double indXChoices[] = {-1.0, 0.0, -0.0, 1.0, 2.0, 2.5, kNaN, kInf, 100.0};
  for (int trial = 0; trial < 2000; ++trial) {
    // Zero rows and zero columns are drawn too; `pick` must span exactly the indices of
    // indXChoices.
    std::uniform_int_distribution<int> rows(0, 6), dims(0, 7), pick(0, 8), coin(0, 1);
    const int dimension = dims(rng);
    const Matrix X = randomMatrix(rng, rows(rng), dimension);
    const Matrix DB = randomMatrix(rng, rows(rng), dimension);
    const double indX = indXChoices[pick(rng)];
    const bool tonormalize = coin(rng) == 1;
    SCOPED_TRACE("trial " + std::to_string(trial));
    const NearestPairResult on = search(X, DB, indX, true, tonormalize);
    const NearestPairResult off = search(X, DB, indX, false, tonormalize);
    EXPECT_EQ(bitsOf(off.posX), bitsOf(on.posX));
    EXPECT_EQ(bitsOf(off.posDB), bitsOf(on.posDB));
    EXPECT_EQ(bitsOf(off.dist), bitsOf(on.dist));
    EXPECT_LE(on.operations, off.operations);
    // Only a whole number within DB leaves a row out: -0.0 counts as row 0, while 2.5, NaN,
    // infinity and 100 exclude nothing.
    const bool excludes = indX >= 0 && indX == std::floor(indX) && indX < DB.rows;
    const double compared = static_cast<double>(X.rows) * (DB.rows - (excludes ? 1 : 0));
    // Without abandoning every compared pair costs its full dimension: 4 X rows, 5 DB rows with
    // one left out and 3 columns give 4 * 4 * 3 = 48.
    EXPECT_EQ(compared * dimension, off.operations);
  }
}

}  // namespace
