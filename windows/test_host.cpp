// A 32-bit Windows host for the module's tests: it loads quorlex.mexw32 at
// run time as a host does (LoadLibrary, GetProcAddress), builds the inputs
// with the stand-in host's own operations from libmx.dll, calls the entry
// point through libmex.dll and checks what comes back, bit for bit.
//
//   quorlex_win32_host MODULE [GENERATED_TABLE]
//
// GENERATED_TABLE is a table of generated inputs with the native build's
// results for them.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stand_in_host.h"
#include "tests/support/bits.h"
#include "tests/support/entry_call.h"
#include "tests/support/entry_checks.h"
#include "tests/support/host_inputs.h"
#include "tests/support/tables.h"
#include "windows/module_call.h"

namespace {

using quorlex_test::Array;
using quorlex_test::expectCallError;
using quorlex_test::TableEntry;
using quorlex_test::hostMatrix;
using quorlex_test::kUsage;
using quorlex_test::makeArray;
using quorlex_test::Matrix;
using quorlex_test::scalar;

StandInEntryPoint mexFunctionOfModule = nullptr;
std::string generatedTableFile;

using Outcome = quorlex_test::EntryOutcome;

Outcome callModule(const std::vector<const mxArray*>& inputs) {
  return quorlex_test::callEntryPoint(mexFunctionOfModule, inputs);
}

// posX, posDB, dist, operations as bit patterns, or what went wrong.
std::string resultBits(const Outcome& outcome) {
  const std::string difference = quorlex_test::resultDifference(outcome, 4, 1);
  return difference.empty() ? quorlex_test::bitsOf(mxGetPr(outcome.result.get()), 4) : difference;
}

void expectEveryTableEntry(const std::string& file) {
  const std::vector<TableEntry> table = quorlex_test::readTable(file);
  ASSERT_FALSE(table.empty()) << file;
  for (const TableEntry& c : table) {
    const std::string expected = quorlex_test::bitsOf(c.expect, 4);
    const Array X = hostMatrix(c.X), DB = hostMatrix(c.DB), indX = scalar(c.indX);
    const Array earlyAbandon = scalar(c.earlyAbandon), tonormalize = scalar(c.tonormalize);
    EXPECT_EQ(expected, resultBits(callModule({X.get(), DB.get(), indX.get(), earlyAbandon.get(),
                                               tonormalize.get()})))
        << c.name;
  }
}

TEST(WindowsModule, SharedTableBitForBit) { expectEveryTableEntry(QUORLEX_TABLE_FILE); }

TEST(WindowsModule, GeneratedDataSameBitsAsTheNativeBuild) {
  if (generatedTableFile.empty()) GTEST_SKIP() << "no generated table given";
  expectEveryTableEntry(generatedTableFile);
}

TEST(WindowsModule, FewerThanFiveInputsGiveTheUsageText) {
  const Array X = scalar(0), DB = scalar(0), indX = scalar(-1), on = scalar(0);
  const std::vector<const mxArray*> all{X.get(), DB.get(), indX.get(), on.get(), on.get()};
  for (int count = 0; count < 5; ++count) {
    SCOPED_TRACE(count);
    expectCallError(callModule(std::vector<const mxArray*>(all.begin(), all.begin() + count)),
                    "quorlex:usage", kUsage);
  }
}

TEST(WindowsModule, InputsAfterTheFifthAreIgnored) {
  const Array X = hostMatrix(Matrix{1, 2, {0, 0}}), DB = hostMatrix(Matrix{2, 2, {3, 4, 1, 1}});
  const Array indX = scalar(-1), on = scalar(0), extra = makeArray(standInCell, {1, 1});
  EXPECT_EQ(resultBits(callModule({X.get(), DB.get(), indX.get(), on.get(), on.get()})),
            resultBits(callModule({X.get(), DB.get(), indX.get(), on.get(), on.get(), extra.get()})));
}

// The messages are formatted inside the module by MinGW's C runtime, which
// must print sizes (%zu, %llu) as glibc does.
TEST(WindowsModule, BadInputsGetTheirErrors) {
  const quorlex_test::ValidInputs valid;
  for (const quorlex_test::BadInput& b : quorlex_test::badInputs()) {
    SCOPED_TRACE(b.message);
    expectCallError(callModule(valid.with(b)), b.id, b.message);
  }
}

TEST(WindowsModule, RunningOutOfAddressSpaceIsAnErrorThroughTheHost) {
  const Array X = makeArray(standInDouble, {4000, 1000});
  const Array DB = makeArray(standInDouble, {10, 1000});
  const Array indX = scalar(-1), on = scalar(0);
  quorlex_test::expectOutOfAddressSpaceError(
      mexFunctionOfModule, {X.get(), DB.get(), indX.get(), on.get(), on.get()},
      "quorlex:outOfMemory",
      "not enough memory to search 4000 rows of X against 10 rows of DB of dimension 1000");
}

}  // namespace

int main(int argc, char** argv) {
  return quorlex_test::runTestHost(argc, argv, mexFunctionOfModule, &generatedTableFile);
}
