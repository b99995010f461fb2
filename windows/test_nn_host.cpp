// A 32-bit Windows host for quorlex_nn's tests: it loads quorlex_nn.mexw32
// at run time as a host does, builds the inputs with the stand-in host's own
// operations from libmx.dll, calls the entry point through libmex.dll and
// checks what comes back, bit for bit, on several threads too.
//
//   quorlex_nn_win32_host MODULE [GENERATED_TABLE]
//
// GENERATED_TABLE is the generated table of quorlex_nn: generated inputs
// with the native build's results for them.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "stand_in_host.h"
#include "tests/support/bits.h"
#include "tests/support/entry_call.h"
#include "tests/support/entry_checks.h"
#include "tests/support/forced_threads.h"
#include "tests/support/host_inputs.h"
#include "tests/support/tables.h"
#include "windows/module_call.h"

namespace {

using quorlex_test::Array;
using quorlex_test::EntryOutcome;
using quorlex_test::expectCallError;
using quorlex_test::ForcedThreads;
using quorlex_test::hostBound;
using quorlex_test::hostMatrix;
using quorlex_test::makeArray;
using quorlex_test::Matrix;
using quorlex_test::NeighbourTableEntry;
using quorlex_test::scalar;

StandInEntryPoint mexFunctionOfModule = nullptr;
std::string generatedTableFile;

EntryOutcome callModule(const std::vector<const mxArray*>& inputs) {
  return quorlex_test::callEntryPoint(mexFunctionOfModule, inputs);
}

// The rows' [posDB_1..k dist_1..k operations] as bit patterns, or what
// went wrong.
std::string resultBits(const EntryOutcome& outcome, int rows, int k = 1) {
  const std::size_t width = static_cast<std::size_t>(2 * k + 1);
  const std::string difference =
      quorlex_test::resultDifference(outcome, static_cast<std::size_t>(rows), width);
  if (!difference.empty()) return difference;
  const double* columns = mxGetPr(outcome.result.get());
  std::vector<double> values;
  for (int i = 0; i < rows; ++i)
    for (std::size_t c = 0; c < width; ++c) values.push_back(columns[c * rows + i]);
  return quorlex_test::bitsOf(values);
}

std::string expectedBits(const NeighbourTableEntry& c) { return quorlex_test::bitsOf(c.expect); }

std::string moduleBits(const NeighbourTableEntry& c, bool rowVectors) {
  const Array X = hostMatrix(c.X), DB = hostMatrix(c.DB);
  const Array from = hostBound(c.excludeFrom, rowVectors), to = hostBound(c.excludeTo, rowVectors);
  const Array earlyAbandon = scalar(c.earlyAbandon), tonormalize = scalar(c.tonormalize);
  const Array k = scalar(c.k);
  std::vector<const mxArray*> inputs{X.get(),    c.sameArray ? X.get() : DB.get(),
                                     from.get(), to.get(),
                                     earlyAbandon.get(), tonormalize.get()};
  if (c.kGiven) inputs.push_back(k.get());
  return resultBits(callModule(inputs), c.X.rows, static_cast<int>(c.k));
}

void expectEveryTableEntry(const std::string& file) {
  const std::vector<NeighbourTableEntry> table = quorlex_test::readNeighbourTable(file);
  ASSERT_FALSE(table.empty()) << file;
  for (const NeighbourTableEntry& c : table) {
    EXPECT_EQ(expectedBits(c), moduleBits(c, false)) << c.name;
    EXPECT_EQ(expectedBits(c), moduleBits(c, true)) << c.name << ", bounds as rows";
  }
}

TEST(WindowsNeighbourModule, SharedTableBitForBit) {
  expectEveryTableEntry(QUORLEX_NEIGHBOUR_TABLE_FILE);
}

TEST(WindowsNeighbourModule, GeneratedDataSameBitsAsTheNativeBuild) {
  if (generatedTableFile.empty()) GTEST_SKIP() << "no generated table given";
  expectEveryTableEntry(generatedTableFile);
}

TEST(WindowsNeighbourModule, GeneratedDataSameBitsOnEveryThreadCount) {
  if (generatedTableFile.empty()) GTEST_SKIP() << "no generated table given";
  for (const int threads : {2, 3, 7, 16}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    const ForcedThreads forced(threads);
    expectEveryTableEntry(generatedTableFile);
  }
}

// Work enough for the core to use threads (some millions of terms): the
// same bits on every forced thread count as on one.
TEST(WindowsNeighbourModule, ALargeSearchSameBitsOnEveryThreadCount) {
  std::mt19937_64 random(29);
  std::uniform_real_distribution<double> step(-1.0, 1.0);
  const int rows = 750, dimension = 16;
  const Array X(mxCreateDoubleMatrix(rows, dimension, mxREAL));
  double* values = standInValues(X.get());
  for (int k = 0; k < rows * dimension; ++k) values[k] = step(random);
  std::vector<double> from, to;
  for (int i = 0; i < rows; ++i) {
    from.push_back(i - 3);
    to.push_back(i + 4);
  }
  const Array excludeFrom = hostBound(from), excludeTo = hostBound(to);
  for (const double earlyAbandon : {0.0, 1.0})
    for (const int k : {1, 6}) {
      const Array switchValue = scalar(earlyAbandon), on = scalar(0), kValue = scalar(k);
      const std::vector<const mxArray*> inputs{X.get(),           X.get(),  excludeFrom.get(),
                                               excludeTo.get(),   switchValue.get(), on.get(),
                                               kValue.get()};
      std::string one;
      {
        const ForcedThreads forced(1);
        one = resultBits(callModule(inputs), rows, k);
      }
      ASSERT_EQ(std::string::npos, one.find("error")) << one;
      for (const int threads : {2, 3, 7, 16}) {
        const ForcedThreads forced(threads);
        EXPECT_EQ(one, resultBits(callModule(inputs), rows, k)) << threads << " threads, k " << k;
      }
      // Progress lines asked for (the module then imports libmex's printing):
      // the same bits, and nothing printed by a call this short.
      const Array progress = scalar(1);
      std::vector<const mxArray*> withProgress = inputs;
      withProgress.push_back(progress.get());
      EXPECT_EQ(one, resultBits(callModule(withProgress), rows, k)) << "progress on, k " << k;
      EXPECT_STREQ("", standInPrinted());
    }
}

// The host's answer to the thread question, whatever it is, never fails a call.
TEST(WindowsNeighbourModule, TheHostIsAskedOncePerCall) {
  const auto answer = []() { return scalar(2).release(); };
  standInDefineFunction("maxNumCompThreads", answer);
  const std::vector<NeighbourTableEntry> table =
      quorlex_test::readNeighbourTable(QUORLEX_NEIGHBOUR_TABLE_FILE);
  ASSERT_FALSE(table.empty());
  EXPECT_EQ(expectedBits(table[0]), moduleBits(table[0], false));
  EXPECT_EQ(1, standInFunctionCalls("maxNumCompThreads"));
  standInDefineFunction("maxNumCompThreads", []() -> mxArray* { return nullptr; });
  EXPECT_EQ(expectedBits(table[0]), moduleBits(table[0], false)) << "a failed question";
  standInDefineFunction("maxNumCompThreads", nullptr);
}

TEST(WindowsNeighbourModule, FewerThanSixInputsGiveTheUsageText) {
  const Array X = scalar(0), DB = scalar(0), bound = scalar(-1), on = scalar(0);
  const std::vector<const mxArray*> all{X.get(), DB.get(), bound.get(), bound.get(), on.get(),
                                        on.get()};
  for (int count = 0; count < 6; ++count) {
    SCOPED_TRACE(count);
    expectCallError(callModule(std::vector<const mxArray*>(all.begin(), all.begin() + count)),
                    "quorlex_nn:usage", quorlex_test::kNeighbourUsage);
  }
}

// The messages are formatted inside the module by MinGW's C runtime, which
// must print sizes (%zu, %llu) as glibc does.
TEST(WindowsNeighbourModule, BadInputsGetTheirErrors) {
  const quorlex_test::NeighbourValidInputs valid;
  for (const quorlex_test::BadInput& b : quorlex_test::badNeighbourInputs()) {
    SCOPED_TRACE(b.message);
    expectCallError(callModule(valid.with(b)), b.id, b.message);
  }
}

TEST(WindowsNeighbourModule, RunningOutOfAddressSpaceIsAnErrorThroughTheHost) {
  const Array X = makeArray(standInDouble, {4000, 1000});
  const Array DB = makeArray(standInDouble, {10, 1000});
  const Array bound = scalar(-1), on = scalar(0);
  quorlex_test::expectOutOfAddressSpaceError(
      mexFunctionOfModule, {X.get(), DB.get(), bound.get(), bound.get(), on.get(), on.get()},
      "quorlex_nn:outOfMemory",
      "not enough memory to search 4000 rows of X against 10 rows of DB of dimension 1000");
}

// A result that cannot be had ends the call before the search, with the
// module's error: one whose size overflows the 32-bit address space at
// once, one that does not fit in what is free (nothing, under the hog).
TEST(WindowsNeighbourModule, AResultThatCannotBeHadIsRefusedFirst) {
  const Array X = makeArray(standInDouble, {4000, 10});
  const Array bound = scalar(-1), on = scalar(0);
  const Array huge = scalar(1 << 28), large = scalar(100);
  const std::vector<const mxArray*> tooLarge{X.get(), X.get(), bound.get(), bound.get(),
                                             on.get(), on.get(),  huge.get()};
  expectCallError(callModule(tooLarge), "quorlex_nn:outOfMemory",
                  "not enough memory for the 4000-by-536870913 result (17179869216000 bytes)");
  quorlex_test::expectOutOfAddressSpaceError(
      mexFunctionOfModule,
      {X.get(), X.get(), bound.get(), bound.get(), on.get(), on.get(), large.get()},
      "quorlex_nn:outOfMemory", "not enough memory for the 4000-by-201 result (6432000 bytes)");
}

}  // namespace

int main(int argc, char** argv) {
  return quorlex_test::runTestHost(argc, argv, mexFunctionOfModule, &generatedTableFile);
}
