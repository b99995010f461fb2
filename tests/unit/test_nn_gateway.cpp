// quorlex_nn's entry point called through our stand-in host, as a host
// calls it, against the core's straightforward search. Linked with the
// failing allocator, so every call also shows what it allocated and whether
// it released it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "gateway/checks.h"
#include "gateway/host_threads.h"
#include "gateway/is_zero.h"
#include "stand_in_host.h"
#include "tests/support/allocation_failures.h"
#include "tests/support/bits.h"
#include "tests/support/core_oracle.h"
#include "tests/support/counted_call.h"
#include "tests/support/entry_checks.h"
#include "tests/support/forced_threads.h"
#include "tests/support/generated_inputs.h"
#include "tests/support/host_inputs.h"
#include "tests/support/edge_values.h"
#include "tests/support/tables.h"

namespace {

using quorlex_test::Array;
using quorlex_test::bitsOf;
using quorlex_test::expectCallError;
using quorlex_test::ForcedThreads;
using quorlex_test::hostMatrix;
using quorlex_test::hostVector;
using quorlex_test::kInf;
using quorlex_test::kNaN;
using quorlex_test::makeArray;
using quorlex_test::Matrix;
using quorlex_test::Values;
using quorlex_test::scalar;
using quorlex_test::scalarOf;

using Outcome = quorlex_test::EntryOutcome;

const double kNoPair = std::sqrt(1.7976931348623157e308);

Outcome callNeighbours(const std::vector<const mxArray*>& inputs, int nlhs = 1, long failAt = 0) {
  return quorlex_test::callCounted(mexFunction, inputs, nlhs, failAt);
}

// The stand-in host's answer to the gateway's question for its thread
// setting: a double scalar of this value.
double hostAnswer = 4;
mxArray* answerScalar() { return scalar(hostAnswer).release(); }

// What the host answers for the duration of a test, and the count of
// questions asked.
class HostThreadSetting {
public:
  explicit HostThreadSetting(StandInHostFunction answer) {
    standInDefineFunction(kName, answer);
  }
  ~HostThreadSetting() { standInDefineFunction(kName, nullptr); }
  HostThreadSetting(const HostThreadSetting&) = delete;
  HostThreadSetting& operator=(const HostThreadSetting&) = delete;
  long questions() const { return standInFunctionCalls(kName); }

  // The stand-in's <mex.h> is not Octave's: the gateway asks as MATLAB.
  static constexpr const char* kName = "maxNumCompThreads";
};

// A call's inputs as a user writes them. A bound of one value is a scalar;
// of X.rows values a vector, a row or a column.
struct Inputs {
  Matrix X;
  Matrix DB;
  bool sameArray = false;  // DB is X's host array
  std::vector<double> from;
  std::vector<double> to;
  bool rowVectors = false;
  double earlyAbandon = 0;
  double tonormalize = 0;
  std::uint64_t k = 1;  // passed as the seventh input when not 1
};

struct HostInputs {
  Array X, DB, from, to, earlyAbandon, tonormalize, k;
  std::vector<const mxArray*> all() const {
    std::vector<const mxArray*> inputs{X.get(), DB.get() ? DB.get() : X.get(), from.get(),
                                       to.get(), earlyAbandon.get(), tonormalize.get()};
    if (k) inputs.push_back(k.get());
    return inputs;
  }
};

HostInputs hostInputsOf(const Inputs& in) {
  HostInputs host;
  host.X = hostMatrix(in.X);
  if (!in.sameArray) host.DB = hostMatrix(in.DB);
  host.from = quorlex_test::hostBound(in.from, in.rowVectors);
  host.to = quorlex_test::hostBound(in.to, in.rowVectors);
  host.earlyAbandon = scalar(in.earlyAbandon);
  host.tonormalize = scalar(in.tonormalize);
  if (in.k != 1) host.k = scalar(static_cast<double>(in.k));
  return host;
}

// A normal return: a new rows-by-(2k + 1) real double matrix in the first
// slot only, everything else the call made released; its rows, row by row.
std::vector<double> resultRows(const Outcome& outcome, int rows, std::uint64_t k = 1) {
  const std::size_t width = static_cast<std::size_t>(2 * k + 1);
  const double* columns =
      quorlex_test::expectResultMatrix(outcome, static_cast<std::size_t>(rows), width);
  std::vector<double> values;
  if (columns == nullptr) return values;
  for (int i = 0; i < rows; ++i)
    for (std::size_t c = 0; c < width; ++c) values.push_back(columns[c * rows + i]);
  return values;
}

std::vector<double> referenceFor(const Inputs& in) {
  return quorlex_test::neighboursWithReference(in.X, in.sameArray ? in.X : in.DB, in.from, in.to,
                                               quorlex::isZero(in.earlyAbandon),
                                               quorlex::isZero(in.tonormalize), in.k);
}

std::vector<double> gatewayFor(const Inputs& in) {
  const HostInputs host = hostInputsOf(in);
  return resultRows(callNeighbours(host.all()), in.X.rows, in.k);
}

std::string describe(const Inputs& in) {
  std::string text = "X " + std::to_string(in.X.rows) + "x" + std::to_string(in.X.cols) +
                     (in.sameArray ? ", DB is X" : ", DB " + std::to_string(in.DB.rows) + "x" +
                                                       std::to_string(in.DB.cols));
  text += ", from";
  for (const double v : in.from) text += " " + std::to_string(v);
  text += ", to";
  for (const double v : in.to) text += " " + std::to_string(v);
  return text + ", earlyAbandon " + std::to_string(in.earlyAbandon) + ", tonormalize " +
         std::to_string(in.tonormalize) + ", k " + std::to_string(in.k);
}

// Generated inputs of every shape (0, 1 and more rows of X and of DB; 0, 1
// and more columns), each bound a scalar or a vector, X the same array as
// DB now and then.
std::vector<Inputs> generatedInputs() {
  std::mt19937_64 random(20261222);
  std::vector<Inputs> all;
  const int rowCounts[] = {0, 1, 2, 5, 17};
  const int dbCounts[] = {0, 1, 3, 20};
  const int dimensions[] = {0, 1, 3, 8};
  for (const Values kind : {Values::walk, Values::ties, Values::special})
    for (const int rowsX : rowCounts)
      for (const int rowsDB : dbCounts)
        for (const int dimension : dimensions) {
          Inputs in;
          in.sameArray = rowsX == rowsDB && random() % 2 == 0;
          in.X = generateMatrix(random, rowsX, dimension, kind);
          in.DB = in.sameArray ? in.X : generateMatrix(random, rowsDB, dimension + random() % 2, kind);
          const bool fromScalar = random() % 3 == 0, toScalar = random() % 3 == 0;
          for (int i = 0; i < rowsX; ++i) {
            const auto [from, to] = quorlex_test::pickLeftOutRange(random, rowsDB);
            in.from.push_back(from);
            in.to.push_back(to);
          }
          if (fromScalar || rowsX == 0) in.from.assign(1, rowsX > 0 ? in.from[0] : 1.0);
          if (toScalar || rowsX == 0) in.to.assign(1, rowsX > 0 ? in.to[0] : 2.0);
          in.rowVectors = random() % 2 == 0;
          in.earlyAbandon = random() % 2 == 0 ? 0.0 : 1.0;
          in.tonormalize = random() % 2 == 0 ? 0.0 : 1.0;
          all.push_back(in);
          // The same with k from 2 to more than DB has.
          in.k = 2 + random() % (rowsDB + 3);
          all.push_back(in);
        }
  return all;
}

TEST(NeighbourGatewayInputCount, FewerThanSixInputsGiveOnlyTheUsageError) {
  const HostThreadSetting host(answerScalar);
  const Array X = scalar(0), DB = scalar(0), bound = scalar(-1), on = scalar(0);
  const std::vector<const mxArray*> all{X.get(), DB.get(), bound.get(), bound.get(), on.get(),
                                        on.get()};
  for (int count = 0; count < 6; ++count) {
    SCOPED_TRACE(count);
    const Outcome outcome =
        callNeighbours(std::vector<const mxArray*>(all.begin(), all.begin() + count));
    expectCallError(outcome, "quorlex_nn:usage", quorlex_test::kNeighbourUsage);
    EXPECT_EQ(0, outcome.allocations);
    EXPECT_EQ(0, outcome.matrixCalls);
  }
  EXPECT_EQ(0, host.questions());
}

// The eighth input switches progress lines on or off: a call as short as
// this one prints nothing either way, and asks the host nothing more.
TEST(NeighbourGatewayInputCount, InputsAfterTheEighthAreIgnoredAndOnlyTheFirstSlotIsFilled) {
  Inputs in;
  in.X = Matrix{2, 2, {0, 0, 5, 5}};
  in.DB = Matrix{3, 2, {1, 1, 4, 4, 0, 1}};
  in.from = {0};
  in.to = {1};
  const std::vector<double> expected = referenceFor(in);
  const HostInputs host = hostInputsOf(in);
  // k given as 1 is k left out.
  const Array one = scalar(1), off = scalar(0), extra = makeArray(standInCell, {1, 1});
  for (const Array* progress : {&one, &off}) {
    std::vector<const mxArray*> nine = host.all();
    nine.push_back(one.get());
    nine.push_back(progress->get());
    EXPECT_EQ(bitsOf(expected), bitsOf(resultRows(callNeighbours(nine), 2)));
    nine.push_back(extra.get());
    EXPECT_EQ(bitsOf(expected), bitsOf(resultRows(callNeighbours(nine), 2)));
    EXPECT_STREQ("", standInPrinted());
    EXPECT_STREQ("", standInEvaluated());
  }
  const Array two = scalar(2);
  std::vector<const mxArray*> badProgress = host.all();
  badProgress.push_back(one.get());
  badProgress.push_back(two.get());
  expectCallError(callNeighbours(badProgress), "quorlex_nn:badProgress",
                  "progress must be true or false (1 or 0), but it is a 1x1 double of value 2");
  for (const int nlhs : {0, 1, 3}) {
    SCOPED_TRACE(nlhs);
    EXPECT_EQ(bitsOf(expected), bitsOf(resultRows(callNeighbours(host.all(), nlhs), 2)));
  }
}

// Each bad input in turn, the others valid: its own error, decided before
// anything is allocated, created or asked of the host.
TEST(NeighbourGatewayErrors, EachBadInputGetsItsOwnError) {
  const HostThreadSetting host(answerScalar);
  const quorlex_test::NeighbourValidInputs valid;
  resultRows(callNeighbours({valid.X.get(), valid.DB.get(), valid.from.get(), valid.to.get(),
                             valid.on.get(), valid.on.get(), valid.k.get()}),
             2, 2);
  const long asked = host.questions();
  ASSERT_EQ(1, asked);
  for (const quorlex_test::BadInput& b : quorlex_test::badNeighbourInputs()) {
    SCOPED_TRACE(b.message);
    const Outcome outcome = callNeighbours(valid.with(b));
    expectCallError(outcome, b.id, b.message);
    EXPECT_EQ(0, outcome.allocations);
  }
  EXPECT_EQ(asked, host.questions());
}

TEST(NeighbourGatewayErrors, ADBNarrowerThanXIsRefusedEvenWhenXHasNoRows) {
  const Array on = scalar(0), bound = scalar(0);
  const Array X = hostMatrix(Matrix{0, 3, {}}), DB = hostMatrix(Matrix{1, 2, {1, 2}});
  expectCallError(callNeighbours({X.get(), DB.get(), bound.get(), bound.get(), on.get(), on.get()}),
                     "quorlex_nn:narrowDB",
                     "DB must have at least as many columns as X (3), but it has 2");
}

// A matrix holding one value per row of X is still not a vector.
TEST(NeighbourGatewayErrors, AMatrixWithOneValuePerRowIsRefused) {
  const Array X = hostMatrix(Matrix{4, 1, {1, 2, 3, 4}}), DB = hostMatrix(Matrix{2, 1, {0, 5}});
  const Array matrix = makeArray(standInDouble, {2, 2}), vector = hostVector({0, 0, 0, 0});
  const Array on = scalar(0);
  const char* expected =
      " must be a real numeric or logical scalar or a real double vector of one value per row "
      "of X (4), but it is a 2x2 double";
  expectCallError(
      callNeighbours({X.get(), DB.get(), matrix.get(), vector.get(), on.get(), on.get()}),
      "quorlex_nn:badExcludeFrom", std::string("excludeFrom") + expected);
  expectCallError(
      callNeighbours({X.get(), DB.get(), vector.get(), matrix.get(), on.get(), on.get()}),
      "quorlex_nn:badExcludeTo", std::string("excludeTo") + expected);
}

// What a search throws becomes the function's error, decided, not reported.
TEST(NeighbourGatewayErrors, WhatTheSearchThrowsIsNamed) {
  const quorlex::HostMatrices matrices{nullptr, nullptr, 3, 4, 5};
  struct Thrown {
    void (*search)();
    const char* id;
    const char* message;
  };
  for (const Thrown t :
       {Thrown{[] { throw std::bad_alloc(); }, "quorlex_nn:outOfMemory",
               "not enough memory to search 3 rows of X against 5 rows of DB of dimension 4"},
        Thrown{[] { throw quorlex::Interrupted(); }, "quorlex_nn:interrupted",
               "the search was interrupted"},
        Thrown{[] { throw std::runtime_error("?"); }, "quorlex_nn:internal",
               "the search failed unexpectedly"},
        Thrown{[] { throw 7; }, "quorlex_nn:internal", "the search failed unexpectedly"}}) {
    quorlex::Failure failure("quorlex_nn");
    EXPECT_FALSE(quorlex::runSearch(failure, matrices, t.search));
    EXPECT_STREQ(t.id, failure.id);
    EXPECT_STREQ(t.message, failure.message);
  }
  quorlex::Failure none("quorlex_nn");
  EXPECT_TRUE(quorlex::runSearch(none, matrices, [] {}));
  EXPECT_STREQ("", none.id);
}

// Every allocation the call makes, failed in turn: the module's own error,
// the output matrix destroyed, everything else released. The first two ask
// for the result and the host's copy of it, before the host makes it.
TEST(NeighbourGatewayErrors, EachAllocationFailingGivesTheOutOfMemoryError) {
  std::mt19937_64 random(11);
  for (const double tonormalize : {0.0, 1.0})
    for (const bool sameArray : {false, true})
      for (const std::uint64_t k : {1, 3}) {
        Inputs in;
        in.X = generateMatrix(random, 4, 5, Values::walk);
        in.DB = sameArray ? in.X : generateMatrix(random, 6, 5, Values::walk);
        in.sameArray = sameArray;
        in.from = {0, 1, 2, 3};
        in.to = {1, 2, 3, 4};
        in.tonormalize = tonormalize;
        in.k = k;
        const HostInputs host = hostInputsOf(in);
        const std::string search = "not enough memory to search 4 rows of X against " +
                                   std::to_string(in.DB.rows) + " rows of DB of dimension 5";
        const std::string result = k == 1 ? "not enough memory for the 4-by-3 result (96 bytes)"
                                          : "not enough memory for the 4-by-7 result (224 bytes)";
        SCOPED_TRACE("tonormalize " + std::to_string(tonormalize) + ", same array " +
                     std::to_string(sameArray) + ", k " + std::to_string(k));
        quorlex_test::forEachFailingAllocation([&](long failing) {
          const Outcome outcome = callNeighbours(host.all(), 1, failing);
          if (failing == 0)
            resultRows(outcome, 4, k);
          else
            expectCallError(outcome, "quorlex_nn:outOfMemory", failing <= 2 ? result : search);
          return outcome.allocations;
        });
      }
}

// A result whose size overflows the address space is refused before the
// host makes anything or a block is asked for, whatever the rows hold.
TEST(NeighbourGatewayErrors, AResultTooLargeToIndexIsOutOfMemoryBeforeAnyWork) {
  const Array X = hostMatrix(Matrix{3, 2, {1, 2, 3, 4, 5, 6}});
  const Array row = hostMatrix(Matrix{1, 2, {1, 2}}), none = hostMatrix(Matrix{0, 2, {}});
  const Array bound = scalar(-1), on = scalar(0);
  struct TooLarge {
    const Array& X;
    double k;
    const char* message;
  };
  const TooLarge cases[] = {
      // 3 * (2k + 1) doubles overflow 64 bits.
      {X, 0x1p61, "not enough memory for the 3-by-4.6116860184273879e+18 result "
                  "(1.1068046444225731e+20 bytes)"},
      // One row's 8 * (2k + 1) bytes fit 64 bits but pass PTRDIFF_MAX.
      {row, 0x1p59, "not enough memory for the 1-by-1.152921504606847e+18 result "
                    "(9.2233720368547758e+18 bytes)"},
      // 2k + 1 columns pass a signed index (PTRDIFF_MAX), even without rows.
      {none, 0x1p62, "not enough memory for the 0-by-9.2233720368547758e+18 result (0 bytes)"},
      {none, 0x1p63, "not enough memory for the 0-by-1.8446744073709552e+19 result (0 bytes)"},
      {X, 1e300, "not enough memory for the 3-by-2.0000000000000001e+300 result "
                 "(4.8000000000000003e+301 bytes)"},
  };
  for (const TooLarge& c : cases) {
    const Array k = scalar(c.k);
    const Outcome outcome =
        callNeighbours({c.X.get(), X.get(), bound.get(), bound.get(), on.get(), on.get(), k.get()});
    expectCallError(outcome, "quorlex_nn:outOfMemory", c.message);
    EXPECT_EQ(0, outcome.allocations) << c.message;
  }
}

TEST(NeighbourGatewaySearch, GeneratedInputsGiveTheReferenceBits) {
  const HostThreadSetting host(answerScalar);
  const std::vector<Inputs> all = generatedInputs();
  for (const Inputs& in : all) {
    SCOPED_TRACE(describe(in));
    EXPECT_EQ(bitsOf(referenceFor(in)), bitsOf(gatewayFor(in)));
  }
  EXPECT_EQ(static_cast<long>(all.size()), host.questions()) << "one question per call";
}

// Independently of the per-row reference: a one-row range [k, k+1) gives
// rows 2 to 4 of quorlex's result for that row alone with indX k.
TEST(NeighbourGatewaySearch, AOneRowRangeIsQuorlexWithIndX) {
  std::mt19937_64 random(5);
  for (const Values kind : {Values::walk, Values::ties, Values::special}) {
    Inputs in;
    in.X = generateMatrix(random, 9, 6, kind);
    in.DB = generateMatrix(random, 12, 7, kind);
    for (int i = 0; i < in.X.rows; ++i) {
      in.from.push_back(i);
      in.to.push_back(i + 1);
    }
    for (const double earlyAbandon : {0.0, 1.0})
      for (const double tonormalize : {0.0, 1.0}) {
        in.earlyAbandon = earlyAbandon;
        in.tonormalize = tonormalize;
        std::vector<double> expected;
        for (int i = 0; i < in.X.rows; ++i) {
          const Matrix row{1, in.X.cols,
                           std::vector<double>(in.X.rowMajor.begin() + i * in.X.cols,
                                               in.X.rowMajor.begin() + (i + 1) * in.X.cols)};
          const quorlex::NearestPairResult r = quorlex_test::searchWithReference(
              row, in.DB, i, earlyAbandon == 0, tonormalize == 0);
          expected.insert(expected.end(), {r.posDB, r.dist, r.operations});
        }
        EXPECT_EQ(bitsOf(expected), bitsOf(gatewayFor(in))) << describe(in);
      }
  }
}

TEST(NeighbourGatewaySearch, RowsWithNothingToCompareGetTheNoPairRow) {
  const Matrix X{2, 2, {1, 2, 3, 4}};
  struct Empty {
    Matrix DB;
    std::vector<double> from, to;
  };
  for (const Empty& e : {Empty{Matrix{0, 2, {}}, {-1}, {-1}}, Empty{Matrix{0, 0, {}}, {0}, {1}},
                         Empty{Matrix{2, 2, {1, 1, 2, 2}}, {0}, {2}},
                         Empty{Matrix{2, 2, {1, 1, 2, 2}}, {-kInf}, {kInf}},
                         Empty{Matrix{3, 2, {1, 1, 2, 2, 3, 3}}, {-1, 0}, {3, 9}}}) {
    Inputs in;
    in.X = X;
    in.DB = e.DB;
    in.from = e.from;
    in.to = e.to;
    EXPECT_EQ(bitsOf({0, kNoPair, 0, 0, kNoPair, 0}), bitsOf(gatewayFor(in))) << describe(in);
  }
  Inputs none;
  none.X = Matrix{0, 3, {}};
  none.DB = Matrix{4, 3, std::vector<double>(12, 1.0)};
  none.from = {};
  none.to = {2};
  EXPECT_EQ("", bitsOf(gatewayFor(none)));
}

// For X without rows an empty vector is one value per row, and no value of
// a bound is read: the stand-in's array without values would fault.
TEST(NeighbourGatewaySearch, WithoutRowsOfXNoBoundValueIsRead) {
  const Array X = hostMatrix(Matrix{0, 3, {}}), DB = hostMatrix(Matrix{2, 3, {1, 2, 3, 4, 5, 6}});
  const Array from = makeArray(standInDouble, {mwSize{1} << 31, 0}, standInUnbacked);
  const Array to = makeArray(standInDouble, {0, 0}), on = scalar(0);
  EXPECT_EQ("", bitsOf(resultRows(
                    callNeighbours({X.get(), DB.get(), from.get(), to.get(), on.get(), on.get()}), 0)));
}

// A bound of one value is the same whether a scalar of any numeric or
// logical class or a vector repeating it; a vector is the same as a row or
// a column.
TEST(NeighbourGatewaySearch, BoundsCountByValueWhateverTheirForm) {
  std::mt19937_64 random(3);
  Inputs in;
  in.X = generateMatrix(random, 3, 4, Values::ties);
  in.DB = generateMatrix(random, 8, 4, Values::ties);
  in.from = {2};
  in.to = {5};
  const std::string expected = bitsOf(referenceFor(in));
  const HostInputs host = hostInputsOf(in);
  const Array fromVector = hostVector({2, 2, 2}), toRow = hostVector({5, 5, 5}, true);
  const Array fromInt8 = scalarOf(standInInt8, 2), toUint16 = scalarOf(standInUint16, 5);
  const Array fromSingle = scalarOf(standInSingle, 2), toInt32 = scalarOf(standInInt32, 5);
  const Array on = scalar(0);
  const auto call = [&](const Array& from, const Array& to) {
    return bitsOf(resultRows(
        callNeighbours({host.X.get(), host.DB.get(), from.get(), to.get(), on.get(), on.get()}), 3));
  };
  EXPECT_EQ(expected, call(fromVector, toRow));
  EXPECT_EQ(expected, call(fromInt8, toUint16));
  EXPECT_EQ(expected, call(fromSingle, toInt32));
  // logical true and false: the range [0, 1) or [1, 0), nothing.
  in.from = {0};
  in.to = {1};
  const Array no = scalarOf(standInLogical, 0), yes = scalarOf(standInLogical, 1);
  EXPECT_EQ(bitsOf(referenceFor(in)), call(no, yes));
  in.from = {1};
  in.to = {0};
  EXPECT_EQ(bitsOf(referenceFor(in)), call(yes, no));
}

// k of any real numeric or logical class counts by its value: logical true
// is 1, as is k left out.
TEST(NeighbourGatewaySearch, KCountsByValueWhateverItsClass) {
  std::mt19937_64 random(31);
  Inputs in;
  in.X = generateMatrix(random, 5, 3, Values::ties);
  in.DB = generateMatrix(random, 7, 3, Values::ties);
  in.from = {-1};
  in.to = {-1};
  const HostInputs host = hostInputsOf(in);
  const auto call = [&](const Array& k, std::uint64_t value) {
    std::vector<const mxArray*> inputs = host.all();
    inputs.push_back(k.get());
    return bitsOf(resultRows(callNeighbours(inputs), 5, value));
  };
  for (const auto& [k, value] : {std::pair<Array, std::uint64_t>{scalarOf(standInLogical, 1), 1},
                                 {scalarOf(standInInt8, 3), 3},
                                 {scalarOf(standInUint16, 9), 9},
                                 {scalarOf(standInSingle, 4), 4},
                                 {scalarOf(standInInt32, 2), 2}}) {
    in.k = value;
    EXPECT_EQ(bitsOf(referenceFor(in)), call(k, value)) << "k " << value;
  }
}

// The switches as quorlex reads them: 0 and -0 on, every other value off.
TEST(NeighbourGatewaySearch, ZeroAndNegativeZeroSwitchOnEverythingElseOff) {
  std::mt19937_64 random(8);
  Inputs in;
  in.X = generateMatrix(random, 4, 6, Values::walk);
  in.DB = generateMatrix(random, 10, 6, Values::walk);
  in.from = {-1};
  in.to = {-1};
  for (const double value : {0.0, -0.0, 1.0, -1.0, 0.5, kNaN, kInf,
                             std::numeric_limits<double>::denorm_min()}) {
    for (const bool which : {false, true}) {
      in.earlyAbandon = which ? value : 1.0;
      in.tonormalize = which ? 0.0 : value;
      EXPECT_EQ(bitsOf(referenceFor(in)), bitsOf(gatewayFor(in))) << describe(in);
    }
  }
}

TEST(NeighbourGatewaySharedTable, EveryCaseBitForBit) {
  const std::vector<quorlex_test::NeighbourTableEntry> table =
      quorlex_test::readNeighbourTable(QUORLEX_NEIGHBOUR_TABLE_FILE);
  ASSERT_FALSE(table.empty());
  for (const quorlex_test::NeighbourTableEntry& c : table) {
    Inputs in;
    in.X = c.X;
    in.DB = c.DB;
    in.sameArray = c.sameArray;
    in.from = c.excludeFrom;
    in.to = c.excludeTo;
    in.earlyAbandon = c.earlyAbandon;
    in.tonormalize = c.tonormalize;
    in.k = static_cast<std::uint64_t>(c.k);
    EXPECT_EQ(bitsOf(c.expect), bitsOf(gatewayFor(in))) << c.name;
  }
}

// Rows enough for every split, and work enough for a threaded core to use
// threads (some millions of terms): the same bits whatever the count.
TEST(NeighbourGatewayThreads, ForcedThreadCountsGiveTheSameBits) {
  std::mt19937_64 random(17);
  for (const Values kind : {Values::walk, Values::special}) {
    Inputs in;
    in.X = generateMatrix(random, 750, 16, kind);
    in.earlyAbandon = kind == Values::walk ? 0.0 : 1.0;
    in.sameArray = true;
    for (int i = 0; i < in.X.rows; ++i) {
      in.from.push_back(i - 3);
      in.to.push_back(i + 4);
    }
    const std::string expected = bitsOf(referenceFor(in));
    for (const int threads : {1, 2, 3, 7, 16}) {
      const ForcedThreads forced(threads);
      EXPECT_EQ(expected, bitsOf(gatewayFor(in))) << threads << " threads";
    }
  }
}

// Whatever the host answers, or when its answer fails, the call goes on:
// asked once, its answer released, the result the same.
std::vector<mxArray*(*)()> hostAnswers() {
  return {[]() { return scalar(1).release(); },
          []() { return scalar(3).release(); },
          []() { return scalar(1e300).release(); },
          []() { return scalar(0).release(); },
          []() { return scalar(-2).release(); },
          []() { return scalar(2.5).release(); },
          []() { return scalar(kNaN).release(); },
          []() { return scalarOf(standInInt8, 2).release(); },
          []() { return makeArray(standInChar, {1, 3}).release(); },
          []() { return makeArray(standInDouble, {2, 2}).release(); },
          []() { return makeArray(standInDouble, {0, 0}).release(); },
          []() { return makeArray(standInCell, {1, 1}).release(); },
          []() -> mxArray* { return nullptr; }};  // the question fails
}

TEST(NeighbourGatewayThreads, TheHostIsAskedOncePerCallAndNeverFailsIt) {
  std::mt19937_64 random(23);
  Inputs in;
  in.X = generateMatrix(random, 7, 5, Values::walk);
  in.DB = generateMatrix(random, 9, 5, Values::walk);
  in.from = {2};
  in.to = {4};
  const std::string expected = bitsOf(referenceFor(in));
  for (const auto answer : hostAnswers()) {
    const HostThreadSetting host(answer);
    EXPECT_EQ(expected, bitsOf(gatewayFor(in)));  // one new array: the result alone
    EXPECT_EQ(1, host.questions());
  }
  EXPECT_EQ(expected, bitsOf(gatewayFor(in))) << "a host without the setting";
}

TEST(NeighbourGatewayThreads, TheHostCapsTheProcessCountWithAWholeNumberFromOne) {
  struct Rule {
    int process;
    double answer;
    int threads;
  };
  for (const Rule r : {Rule{8, 4, 4}, Rule{8, 1, 1}, Rule{8, 8, 8}, Rule{8, 16, 8},
                       Rule{8, 1e300, 8}, Rule{8, kInf, 8}, Rule{8, 0, 8}, Rule{8, -3, 8},
                       Rule{8, 2.5, 8}, Rule{8, kNaN, 8}, Rule{1, 4, 1}, Rule{0, 4, 1},
                       Rule{15, 14, 14}}) {
    EXPECT_EQ(r.threads, quorlex::cappedThreadCount(r.process, r.answer))
        << r.process << " threads, the host says " << r.answer;
  }
}

// The stand-in's call operation, as the tests above rely on it.
namespace standin {

void askFromAWorker(int, mxArray*[], int, const mxArray*[]) {
  std::thread worker([] {
    mxArray* answer[1] = {nullptr};
    mexCallMATLABWithTrap(1, answer, 0, nullptr, "nproc");
  });
  worker.join();
}

void printFromAWorker(int, mxArray*[], int, const mxArray*[]) {
  std::thread worker([] { mexPrintf("%d%% done\n", 50); });
  worker.join();
}

void printTwoLines(int, mxArray*[], int, const mxArray*[]) {
  mexPrintf("%5.1f%% done\n", 12.5);
  mexEvalString("fflush(stdout);");
  mexPrintf("%s\n", "100.0% done");
  mexEvalString("fflush(stdout);");
}

bool failedWithAnErrorObject = false;

void askWithoutAnAnswer(int, mxArray*[], int, const mxArray*[]) {
  mxArray* answer[1] = {nullptr};
  mxArray* error = mexCallMATLABWithTrap(1, answer, 0, nullptr, "noSuchFunction");
  failedWithAnErrorObject = error != nullptr && answer[0] == nullptr;
  mxDestroyArray(error);
}

TEST(StandInHost, HostFunctionsAreCalledFromTheCallingThreadOnly) {
  EXPECT_DEATH(standInCallMex(askFromAWorker, 0, nullptr, 0, nullptr),
               "stand-in host: mexCallMATLABWithTrap called from a thread other than the caller's");
  mxArray* answer[1] = {nullptr};
  EXPECT_DEATH(mexCallMATLABWithTrap(1, answer, 0, nullptr, "nproc"),
               "stand-in host: mexCallMATLABWithTrap outside any call");
}

// What a call printed and had evaluated, kept until the next call.
TEST(StandInHost, OutputIsTheCallingThreadsAndKeptPerCall) {
  EXPECT_DEATH(standInCallMex(printFromAWorker, 0, nullptr, 0, nullptr),
               "stand-in host: mexPrintf called from a thread other than the caller's");
  EXPECT_DEATH(mexEvalString("fflush(stdout);"), "stand-in host: mexEvalString outside any call");
  EXPECT_EQ(0, standInCallMex(printTwoLines, 0, nullptr, 0, nullptr));
  EXPECT_STREQ(" 12.5% done\n100.0% done\n", standInPrinted());
  EXPECT_STREQ("fflush(stdout);\nfflush(stdout);\n", standInEvaluated());
  EXPECT_EQ(0, standInCallMex(askWithoutAnAnswer, 0, nullptr, 0, nullptr));
  EXPECT_STREQ("", standInPrinted());
  EXPECT_STREQ("", standInEvaluated());
}

TEST(StandInHost, AHostFunctionWithoutAnAnswerFailsAndTheCallGoesOn) {
  const long arrays = standInLiveArrays();
  EXPECT_EQ(0, standInCallMex(askWithoutAnAnswer, 0, nullptr, 0, nullptr));
  EXPECT_TRUE(failedWithAnErrorObject);
  EXPECT_EQ(arrays, standInLiveArrays());
  EXPECT_EQ(0, standInFunctionCalls("noSuchFunction"));
}

}  // namespace standin

}  // namespace
