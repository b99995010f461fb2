// The entry point called through our stand-in host, as a host calls it.
// Linked with the failing allocator, so every call also shows what it
// allocated and whether it released it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gateway/is_zero.h"
#include "stand_in_host.h"
#include "tests/support/allocation_failures.h"
#include "tests/support/bits.h"
#include "tests/support/core_oracle.h"
#include "tests/support/counted_call.h"
#include "tests/support/entry_checks.h"
#include "tests/support/generated_inputs.h"
#include "tests/support/host_inputs.h"
#include "tests/support/nearest_pair_bits.h"
#include "tests/support/edge_values.h"
#include "tests/support/tables.h"

namespace {

using quorlex_test::Array;
using quorlex_test::bitsOf;
using quorlex_test::fieldsOf;
using quorlex_test::hostMatrix;
using quorlex_test::kUsage;
using quorlex_test::makeArray;
using quorlex_test::Matrix;
using quorlex_test::scalar;
using quorlex_test::scalarOf;

using Outcome = quorlex_test::EntryOutcome;

// Calls mexFunction once, failing its `failAt`-th allocation (0: none).
Outcome callGateway(const std::vector<const mxArray*>& inputs, int nlhs = 1, long failAt = 0) {
  return quorlex_test::callCounted(mexFunction, inputs, nlhs, failAt);
}

Outcome callGateway(const Array& X, const Array& DB, const Array& indX, const Array& earlyAbandon,
                    const Array& tonormalize) {
  return callGateway({X.get(), DB.get(), indX.get(), earlyAbandon.get(), tonormalize.get()});
}

// A normal return: a new 4-by-1 real double matrix in the first slot only,
// everything else the call made released.
std::vector<double> resultOf(const Outcome& outcome) {
  const double* values = quorlex_test::expectResultMatrix(outcome, 4, 1);
  if (values == nullptr) return {};
  return std::vector<double>(values, values + 4);
}

const auto& expectError = quorlex_test::expectCallError;

// Calls the gateway on X and DB and checks it against the core on the same
// rows, with the switches given as host values.
void expectSameAsCore(const Matrix& X, const Matrix& DB, double indX, const Array& earlyAbandon,
                      bool earlyAbandonOn, const Array& tonormalize, bool tonormalizeOn) {
  const std::vector<double> expected = fieldsOf(
      quorlex_test::searchWithReference(X, DB, indX, earlyAbandonOn, tonormalizeOn));
  const std::vector<double> got =
      resultOf(callGateway(hostMatrix(X), hostMatrix(DB), scalar(indX), earlyAbandon, tonormalize));
  EXPECT_EQ(bitsOf(expected), bitsOf(got))
      << "X " << X.rows << "x" << X.cols << ", DB " << DB.rows << "x" << DB.cols << ", indX "
      << indX << ", earlyAbandon " << earlyAbandonOn << ", tonormalize " << tonormalizeOn;
}

void expectSameAsCoreInAllSettings(const Matrix& X, const Matrix& DB, double indX) {
  for (const bool earlyAbandon : {true, false})
    for (const bool tonormalize : {true, false})
      expectSameAsCore(X, DB, indX, scalar(earlyAbandon ? 0.0 : 1.0), earlyAbandon,
                       scalar(tonormalize ? 0.0 : 1.0), tonormalize);
}

// Rows that give four different results in the four switch settings.
const Matrix kSwitchX{2, 3, {0, 1, 5, 9, 1, 0}};
const Matrix kSwitchDB{4, 3, {3, 3, 3, 0, 2, 10, 8, 1, 2, 1, 1, 9}};

TEST(GatewayInputCount, FewerThanFiveInputsGiveOnlyTheUsageError) {
  const Array X = scalar(0), DB = scalar(0), indX = scalar(-1), on = scalar(0);
  const std::vector<const mxArray*> all{X.get(), DB.get(), indX.get(), on.get(), on.get()};
  for (int count = 0; count < 5; ++count) {
    SCOPED_TRACE(count);
    const Outcome outcome =
        callGateway(std::vector<const mxArray*>(all.begin(), all.begin() + count));
    expectError(outcome, "quorlex:usage", kUsage);
    EXPECT_EQ(0, outcome.allocations);
    EXPECT_EQ(0, outcome.matrixCalls);
  }
}

TEST(GatewayInputCount, InputsAfterTheFifthAreIgnored) {
  const Array X = hostMatrix(kSwitchX), DB = hostMatrix(kSwitchDB), indX = scalar(1);
  const Array on = scalar(0), extra = makeArray(standInCell, {1, 1});
  const std::vector<double> five = resultOf(callGateway(X, DB, indX, on, on));
  const std::vector<double> six = resultOf(
      callGateway({X.get(), DB.get(), indX.get(), on.get(), on.get(), extra.get()}));
  EXPECT_EQ(bitsOf(five), bitsOf(six));
}

TEST(GatewayOutput, OnlyTheFirstSlotIsFilledWhateverTheOutputCount) {
  const Array X = hostMatrix(kSwitchX), DB = hostMatrix(kSwitchDB), indX = scalar(-1);
  const Array on = scalar(0);
  const std::vector<double> expected =
      fieldsOf(quorlex_test::searchWithReference(kSwitchX, kSwitchDB, -1, true, true));
  for (const int nlhs : {0, 1, 3}) {
    SCOPED_TRACE(nlhs);
    const std::vector<double> got = resultOf(
        callGateway({X.get(), DB.get(), indX.get(), on.get(), on.get()}, nlhs));
    EXPECT_EQ(bitsOf(expected), bitsOf(got));
  }
}

TEST(GatewaySwitches, ZeroAndNegativeZeroSwitchOnEverythingElseOff) {
  const double subnormal = std::numeric_limits<double>::denorm_min();
  const double nan = quorlex_test::kNaN;
  std::vector<std::vector<double>> settings;
  for (const bool ea : {true, false})
    for (const bool tn : {true, false})
      settings.push_back(
          fieldsOf(quorlex_test::searchWithReference(kSwitchX, kSwitchDB, -1, ea, tn)));
  for (std::size_t a = 0; a < settings.size(); ++a)
    for (std::size_t b = a + 1; b < settings.size(); ++b)
      ASSERT_NE(bitsOf(settings[a]), bitsOf(settings[b])) << "the rows must tell settings apart";

  struct Switch {
    double value;
    bool on;
  };
  for (const Switch s : {Switch{0.0, true}, Switch{-0.0, true}, Switch{1.0, false},
                         Switch{-1.0, false}, Switch{0.5, false}, Switch{subnormal, false},
                         Switch{nan, false}}) {
    SCOPED_TRACE(bitsOf(s.value));
    EXPECT_EQ(s.on, quorlex::isZero(s.value));
    const double value = s.value;
    const bool on = s.on;
    const Array host = scalar(value), off = scalar(1), onValue = scalar(0);
    expectSameAsCore(kSwitchX, kSwitchDB, -1, host, on, off, false);
    expectSameAsCore(kSwitchX, kSwitchDB, -1, onValue, true, host, on);
    expectSameAsCore(kSwitchX, kSwitchDB, -1, host, on, host, on);
  }
}

TEST(GatewaySwitches, NumericAndLogicalScalarsCountByTheirValue) {
  struct Kind {
    StandInClass classId;
    double value;
  };
  for (const Kind kind : {Kind{standInInt8, 0}, Kind{standInInt8, -3}, Kind{standInLogical, 1},
                          Kind{standInLogical, 0}, Kind{standInSingle, -0.0},
                          Kind{standInUint16, 7}, Kind{standInInt32, 0}}) {
    SCOPED_TRACE(std::to_string(kind.classId) + " " + std::to_string(kind.value));
    const Array host = scalarOf(kind.classId, kind.value);
    const bool on = kind.value == 0.0;
    expectSameAsCore(kSwitchX, kSwitchDB, -1, host, on, host, on);
  }
  // An indX given as an integer leaves out the same row as the double.
  const Array indX = scalarOf(standInInt8, 2), on = scalar(0);
  const std::vector<double> expected =
      fieldsOf(quorlex_test::searchWithReference(kSwitchX, kSwitchDB, 2, true, true));
  EXPECT_EQ(bitsOf(expected),
            bitsOf(resultOf(callGateway(hostMatrix(kSwitchX), hostMatrix(kSwitchDB), indX, on, on))));
}

TEST(GatewayConversion, NonSquareMatricesArriveRowByRow) {
  std::mt19937_64 random(7);
  struct Shape {
    int rowsX, rowsDB, dimension;
  };
  for (const Shape s : {Shape{1, 5, 3}, Shape{5, 1, 2}, Shape{3, 4, 2}, Shape{2, 3, 7},
                        Shape{6, 2, 1}, Shape{4, 7, 5}}) {
    const Matrix X = quorlex_test::uniformMatrix(random, s.rowsX, s.dimension);
    const Matrix DB = quorlex_test::uniformMatrix(random, s.rowsDB, s.dimension);
    for (const double indX : {-1.0, 1.0}) expectSameAsCoreInAllSettings(X, DB, indX);
  }
  // Row 1 of DB is X's row; a transposed or mis-strided copy loses it.
  const Matrix X{1, 3, {1, 2, 3}};
  const Matrix DB{3, 3, {1, 3, 2, 1, 2, 3, 3, 2, 1}};
  const Array on = scalar(0), off = scalar(1);
  const std::vector<double> got =
      resultOf(callGateway(hostMatrix(X), hostMatrix(DB), scalar(-1), on, off));
  EXPECT_EQ(bitsOf({0, 1, 0, 7}), bitsOf(got));  // 3 + 3 + 1 terms
}

TEST(GatewayConversion, AWiderDBTakesPartWithItsFirstColumnsOnly) {
  const Matrix X{2, 2, {1, 1, 4, 0}};
  const Matrix wideDB{3, 4, {4, 0, 50, 50, 1, 1, -9, 9, 0, 3, 0, 0}};
  const Matrix DB{3, 2, {4, 0, 1, 1, 0, 3}};
  for (const bool ea : {true, false})
    for (const bool tn : {true, false}) {
      const std::vector<double> expected =
          fieldsOf(quorlex_test::searchWithReference(X, DB, -1, ea, tn));
      const std::vector<double> got =
          resultOf(callGateway(hostMatrix(X), hostMatrix(wideDB), scalar(-1),
                               scalar(ea ? 0 : 1), scalar(tn ? 0 : 1)));
      EXPECT_EQ(bitsOf(expected), bitsOf(got)) << ea << tn;
    }
}

// The stand-in gives a matrix without values no value array at all, so any
// read of one would fault.
TEST(GatewayConversion, MatricesWithoutRowsOrColumnsAreSearchedLikeAnyOther) {
  const double noPair = std::sqrt(1.7976931348623157e308);
  struct Empty {
    Matrix X, DB;
    std::vector<double> expected;
  };
  const Matrix twoByThree{2, 3, {1, 2, 3, 4, 5, 6}};
  for (const Empty& e : {Empty{Matrix{0, 3, {}}, twoByThree, {0, 0, noPair, 0}},
                         Empty{twoByThree, Matrix{0, 3, {}}, {0, 0, noPair, 0}},
                         Empty{twoByThree, Matrix{0, 0, {}}, {0, 0, noPair, 0}},
                         Empty{Matrix{0, 0, {}}, Matrix{0, 0, {}}, {0, 0, noPair, 0}},
                         Empty{Matrix{3, 0, {}}, Matrix{2, 0, {}}, {0, 0, 0, 0}},
                         Empty{Matrix{3, 0, {}}, twoByThree, {0, 0, 0, 0}}}) {
    SCOPED_TRACE("X " + std::to_string(e.X.rows) + "x" + std::to_string(e.X.cols) + ", DB " +
                 std::to_string(e.DB.rows) + "x" + std::to_string(e.DB.cols));
    const Array on = scalar(0);
    EXPECT_EQ(bitsOf(e.expected),
              bitsOf(resultOf(callGateway(hostMatrix(e.X), hostMatrix(e.DB), scalar(-1), on, on))));
  }
}

// Each bad input in turn, the others valid: its own error, decided before
// anything is allocated or created.
TEST(GatewayErrors, EachBadInputGetsItsOwnError) {
  const quorlex_test::ValidInputs valid;
  for (const quorlex_test::BadInput& b : quorlex_test::badInputs()) {
    SCOPED_TRACE(b.message);
    const Outcome outcome = callGateway(valid.with(b));
    expectError(outcome, b.id, b.message);
    EXPECT_EQ(0, outcome.allocations);
  }
}

TEST(GatewayErrors, ADBNarrowerThanXIsRefusedEvenWhenXHasNoRows) {
  const Array on = scalar(0);
  expectError(callGateway(hostMatrix(Matrix{0, 3, {}}), hostMatrix(Matrix{1, 2, {1, 2}}),
                          scalar(-1), on, on),
              "quorlex:narrowDB", "DB must have at least as many columns as X (3), but it has 2");
}

// Every allocation the call makes, failed in turn: the module's own error,
// with everything the call made released.
TEST(GatewayErrors, EachAllocationFailingGivesTheOutOfMemoryError) {
  std::mt19937_64 random(11);
  const Array X = hostMatrix(quorlex_test::uniformMatrix(random, 3, 4));
  const Array DB = hostMatrix(quorlex_test::uniformMatrix(random, 5, 4));
  const Array indX = scalar(2), on = scalar(0), off = scalar(1);
  // The count comes from a clean call in each setting, so allocations that
  // a setting adds (normalized copies, a kernel's buffers) are failed too.
  for (const Array* earlyAbandon : {&on, &off})
    for (const Array* tonormalize : {&on, &off}) {
      SCOPED_TRACE("earlyAbandon " + std::to_string(earlyAbandon == &on) + ", tonormalize " +
                   std::to_string(tonormalize == &on));
      const std::vector<const mxArray*> inputs{X.get(), DB.get(), indX.get(), earlyAbandon->get(),
                                               tonormalize->get()};
      quorlex_test::forEachFailingAllocation([&](long k) {
        const Outcome outcome = callGateway(inputs, 1, k);
        if (k == 0)
          resultOf(outcome);
        else
          expectError(
              outcome, "quorlex:outOfMemory",
              "not enough memory to search 3 rows of X against 5 rows of DB of dimension 4");
        return outcome.allocations;
      });
    }
}

// Inputs far larger than the tables', built so that the four outputs follow
// from their construction.
struct LargeInput {
  double indX, earlyAbandon, tonormalize;  // host values: 0 switches on
  std::vector<double> expected;
};

void expectLargeInputs(const Array& X, const Array& DB, const std::vector<LargeInput>& inputs) {
  for (const LargeInput& c : inputs) {
    SCOPED_TRACE("indX " + std::to_string(c.indX) + ", earlyAbandon " +
                 std::to_string(c.earlyAbandon) + ", tonormalize " + std::to_string(c.tonormalize));
    EXPECT_EQ(bitsOf(c.expected), bitsOf(resultOf(callGateway(
                                      X, DB, scalar(c.indX), scalar(c.earlyAbandon),
                                      scalar(c.tonormalize)))));
  }
}

// One row of X against three of DB, dimension 100,000. X repeats -3 -1 1 3,
// so its mean is exactly 0. DB row 0 is X + 1 (squared distance 100,000, and
// the same z-normalized row as X); row 1 is X but 2 more at one position
// (4); row 2 is X but 3 more at position 100 (9), which early abandoning
// stops after 101 terms once 4 is the best (and computes whole when row 1
// is left out, since 9 stays below 100,000).
TEST(GatewayLargeInputs, ADimensionOf100000) {
  const mwSize dimension = 100000;
  const Array X(mxCreateDoubleMatrix(1, dimension, mxREAL));
  const Array DB(mxCreateDoubleMatrix(3, dimension, mxREAL));
  double* x = standInValues(X.get());
  double* db = standInValues(DB.get());
  for (mwSize c = 0; c < dimension; ++c) {
    x[c] = 2.0 * static_cast<double>(c % 4) - 3.0;
    db[3 * c] = x[c] + 1.0;
    db[3 * c + 1] = x[c] + (c == 54321 ? 2.0 : 0.0);
    db[3 * c + 2] = x[c] + (c == 100 ? 3.0 : 0.0);
  }
  // Normalized, rows 1 and 2 differ from X's at their first position.
  expectLargeInputs(X, DB, {{-1, 0, 1, {0, 1, 2, 200101}},
                           {-1, 1, 1, {0, 1, 2, 300000}},
                           {1, 0, 1, {0, 2, 3, 200000}},
                           {-1, 0, 0, {0, 0, 0, 100002}},
                           {-1, 1, 0, {0, 0, 0, 300000}}});
}

// A million rows of dimension 1: DB row j holds j. X's rows 777777.25 and -3
// lie closest to DB rows 777777 (0.25) and 0 (3). Normalized, a row of
// dimension 1 becomes +0 or -0, or NaN when it holds 0, so DB row 1 wins.
TEST(GatewayLargeInputs, AMillionRowsOfDimensionOne) {
  const mwSize rows = 1000000;
  const Array X = hostMatrix(Matrix{2, 1, {777777.25, -3}});
  const Array DB(mxCreateDoubleMatrix(rows, 1, mxREAL));
  double* db = standInValues(DB.get());
  for (mwSize j = 0; j < rows; ++j) db[j] = static_cast<double>(j);
  expectLargeInputs(X, DB, {{-1, 0, 1, {0, 777777, 0.25, 2e6}},
                           {777777, 1, 1, {0, 777778, 0.75, 2e6 - 2}},
                           {-1, 0, 0, {0, 1, 0, 2e6}}});
}

TEST(GatewaySharedTable, EveryCaseBitForBit) {
  const std::vector<quorlex_test::TableEntry> table = quorlex_test::readTable(QUORLEX_TABLE_FILE);
  ASSERT_FALSE(table.empty());
  for (const quorlex_test::TableEntry& c : table) {
    const std::vector<double> got =
        resultOf(callGateway(hostMatrix(c.X), hostMatrix(c.DB), scalar(c.indX),
                             scalar(c.earlyAbandon), scalar(c.tonormalize)));
    EXPECT_EQ(bitsOf(std::vector<double>(c.expect, c.expect + 4)), bitsOf(got)) << c.name;
  }
}

// The stand-in's own guarantees, which the tests above rely on.
namespace standin {

bool reachedAfterError = false;

void reportAndContinue(int, mxArray*[], int, const mxArray*[]) {
  mexErrMsgIdAndTxt("test:stop", "stopped at %d", 3);
  reachedAfterError = true;
}

TEST(StandInHost, TheErrorOperationDoesNotComeBack) {
  EXPECT_EQ(1, standInCallMex(reportAndContinue, 0, nullptr, 0, nullptr));
  EXPECT_FALSE(reachedAfterError);
  EXPECT_STREQ("test:stop", standInLastErrorId());
  EXPECT_STREQ("stopped at 3", standInLastErrorMessage());
}

TEST(StandInHost, RefusesWhatTheGatewayMustNeverDo) {
  const Array sparse = makeArray(standInDouble, {2, 2}, standInSparse);
  const Array int8 = makeArray(standInInt8, {2, 2});
  const Array empty = makeArray(standInDouble, {0, 1});
  const Array unbacked = makeArray(standInDouble, {3, 3}, standInUnbacked);
  EXPECT_DEATH(mxGetPr(sparse.get()), "stand-in host: mxGetPr");
  EXPECT_DEATH(mxGetPr(int8.get()), "stand-in host: mxGetPr");
  EXPECT_EQ(nullptr, mxGetPr(empty.get()));
  EXPECT_DEATH(mxGetScalar(empty.get()), "stand-in host: mxGetScalar");
  EXPECT_DEATH(mxGetScalar(unbacked.get()), "stand-in host: mxGetScalar");
  EXPECT_DEATH(mexErrMsgTxt("outside any call"), "stand-in host: bad error report");
}

}  // namespace standin

}  // namespace
