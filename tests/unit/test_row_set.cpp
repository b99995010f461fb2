/*
 * Pins down the scalar statistics behind z-normalization, the value copy and the row-set
 * allocation, with small inputs whose results are written out. The comparisons go by bit pattern,
 * so a change in rounding or in the sign of a zero fails a test. The row-set test takes its
 * expected rows from zNormalize, so it relies on the table test for the right numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/row_set.h"
#include "tests/support/bits.h"
#include "tests/support/edge_values.h"

using quorlex::rangeMean;
using quorlex::rangeStdDev;
using quorlex::zNormalize;
using quorlex_test::bitsOf;
using quorlex_test::kInf;
using quorlex_test::kNaN;

namespace {

// A size mismatch ends this helper before anything is indexed, but the calling test carries on,
// since ASSERT_EQ returns only from the function it stands in.
void expectSameBits(const std::vector<double>& expected, const std::vector<double>& actual) {
  ASSERT_EQ(expected.size(), actual.size());
  for (size_t k = 0; k < expected.size(); ++k) {
    // Every NaN counts as the same value: only its presence is specified.
    if (std::isnan(expected[k]) && std::isnan(actual[k])) continue;
    // Comparing bits tells -0.0 from 0.0, which == would treat as equal.
    EXPECT_EQ(bitsOf(expected[k]), bitsOf(actual[k])) << "position " << k;
  }
}

struct NormalizeCase {
  const char* name;
  std::vector<double> values;
  std::vector<double> expected;
};

// The divisor is n - 1. For three times 0.1 the mean rounds up, so each value lies the same tiny d
// below it; the deviation is d * sqrt(3/2) and each result -1/sqrt(1.5) = -0.816. A single value
// serves as its own deviation: -5 gives 0 / -5 = -0.0, and zero gives 0 / 0 = NaN.
TEST(ZNormalize, GivesTheSampleDeviationResultsBitForBit) {
  const std::vector<NormalizeCase> cases = {
      {"three steps", {1, 2, 3}, {-1, 0, 1}},
      {"two values", {2, 4}, {-0.7071067811865475, 0.7071067811865475}},
      {"0.1 three times: mean rounds up", std::vector<double>(3, 0.1),
       std::vector<double>(3, -0.8164965809277261)},
      {"0.1 ten times: mean rounds down", std::vector<double>(10, 0.1),
       std::vector<double>(10, 0.9486832980505138)},
      {"0.1 twice: exact mean, zero deviation", {0.1, 0.1}, {kNaN, kNaN}},
      {"constant row", {7, 7, 7}, {kNaN, kNaN, kNaN}},
      {"one positive value", {5}, {0.0}},
      {"one negative value", {-5}, {-0.0}},
      {"one zero", {0.0}, {kNaN}},
      {"one negative zero", {-0.0}, {kNaN}},
      {"one infinity", {kInf}, {kNaN}},
      {"one NaN", {kNaN}, {kNaN}},
      {"NaN inside", {1, kNaN, 3}, {kNaN, kNaN, kNaN}},
      {"infinity inside", {1, 2, -kInf}, {kNaN, kNaN, kNaN}},
      {"empty", {}, {}},
  };
  for (const NormalizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> values = c.values;
    zNormalize(values.data(), 0, static_cast<int>(values.size()));
    expectSameBits(c.expected, values);
  }
}

TEST(ZNormalize, WorksOnTheGivenRangeOnly) {
  std::vector<double> values = {9, 1, 2, 3, 9};
  // The end index is exclusive: positions 1 to 3 change, and the 9s on both sides must stay.
  zNormalize(values.data(), 1, 4);
  expectSameBits({9, -1, 0, 1, 9}, values);
}

TEST(RangeStatistics, FollowTheirEdgeRules) {
  const std::vector<double> one = {-5.0};
  EXPECT_EQ(bitsOf(-5.0), bitsOf(rangeStdDev(one.data(), 0, 1, 123.0)));  // mean ignored
  const std::vector<double> steps = {1, 2, 3};
  EXPECT_EQ(bitsOf(2.0), bitsOf(rangeMean(steps.data(), 0, 3)));
  // The mean is passed in: (1 + 0 + 1) / 2 = 1, whose root is 1.
  EXPECT_EQ(bitsOf(1.0), bitsOf(rangeStdDev(steps.data(), 0, 3, 2.0)));
  EXPECT_TRUE(std::isnan(rangeMean(steps.data(), 1, 1)));
  // An empty range has divisor -1, and the root of 0 / -1 is -0.0.
  EXPECT_EQ(bitsOf(-0.0), bitsOf(rangeStdDev(steps.data(), 1, 1, 0.0)));
  const std::vector<double> tenths(3, 0.1);
  EXPECT_EQ(bitsOf(0.10000000000000002), bitsOf(rangeMean(tenths.data(), 0, 3)));
}

TEST(CopyValues, CopiesTheCountAndNothingForZeroOrLess) {
  const std::vector<double> source = {1, 2, 3, 4};
  std::vector<double> target(4, -1.0);
  // Starts at source index 1 and target index 2, so 2 and 3 land in the last two places.
  quorlex::copyValues(source.data(), 1, target.data(), 2, 2);
  expectSameBits({-1, -1, 2, 3}, target);
  quorlex::copyValues(source.data(), 0, target.data(), 0, 0);
  quorlex::copyValues(source.data(), 0, target.data(), 0, -3);
  expectSameBits({-1, -1, 2, 3}, target);
}

TEST(RowSets, NormalizedCopyLeavesTheSourceAndSharesNoBlock) {
  quorlex::OwnedRowSet source(quorlex::allocRows(2, 3), 2);
  const std::vector<std::vector<double>> rows = {{1, 2, 3}, {10, 20, 31}};
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) source.get()[r][c] = rows[r][c];

  quorlex::OwnedRowSet copy(quorlex::normalizedCopy(source.get(), 2, 3), 2);
  for (int r = 0; r < 2; ++r) {
    EXPECT_NE(source.get()[r], copy.get()[r]);
    std::vector<double> expected = rows[r];
    zNormalize(expected.data(), 0, 3);
    expectSameBits(expected, std::vector<double>(copy.get()[r], copy.get()[r] + 3));
    // Checked after the copy was made, so normalizing through shared storage would show here.
    expectSameBits(rows[r], std::vector<double>(source.get()[r], source.get()[r] + 3));
  }
}

TEST(RowSets, EmptySetsAndEmptyRowsAreValid) {
  // Leaks or bad frees here show under the sanitizer build.
  quorlex::OwnedRowSet none(quorlex::allocRows(0, 5), 0);
  // An empty set is still a non-null pointer, so null cannot stand for "no rows".
  EXPECT_NE(nullptr, none.get());
  quorlex::OwnedRowSet noneCopy(quorlex::normalizedCopy(none.get(), 0, 5), 0);
  EXPECT_NE(nullptr, noneCopy.get());
  quorlex::OwnedRowSet empty(quorlex::allocRows(3, 0), 3);
  quorlex::OwnedRowSet emptyCopy(quorlex::normalizedCopy(empty.get(), 3, 0), 3);
  for (int r = 0; r < 3; ++r) EXPECT_NE(nullptr, emptyCopy.get()[r]);
}

}  // namespace
