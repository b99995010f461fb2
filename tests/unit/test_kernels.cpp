// Every fast kernel this machine can run against the reference scan, on
// generated adversarial inputs, all four outputs compared bit for bit.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <vector>

#include "core/kernels/kernels.h"
#include "core/row_set.h"
#include "tests/support/nearest_pair_bits.h"
#include "tests/support/scan_inputs.h"
#include "tests/support/edge_values.h"

using quorlex::ScanKernel;
using quorlex_test::compareWithReference;
using quorlex_test::ScanInput;

namespace {

// Prints each kernel's name so that the test log shows which kernels this processor actually ran.
// The list can be empty, and then the comparison loops below have nothing to compare and pass.
std::vector<ScanKernel> kernelsUnderTest() {
  const std::vector<ScanKernel> kernels = quorlex::supportedScanKernels();
  for (const ScanKernel& k : kernels) std::printf("kernel under test: %s\n", k.name);
  return kernels;
}

// Each input runs with early abandoning on and off; failures stop after a few.
void expectAllMatch(const std::vector<ScanKernel>& kernels, ScanInput input, const char* what,
                    int number, int& failures) {
  // The input is a by-value copy, so setting the flag here overrides whatever the generator drew
  // and leaves the caller's input alone.
  for (const bool earlyAbandon : {true, false}) {
    input.earlyAbandon = earlyAbandon;
    for (const ScanKernel& kernel : kernels) {
      const std::string difference = compareWithReference(input, kernel.scan);
      if (difference.empty()) continue;
      ADD_FAILURE() << kernel.name << ", " << what << " " << number << ": " << difference;
      // Counts one for each kernel and setting, not for each input, and callers look at the count
      // only between inputs. With three kernels a single input can add six, so a count of 9 may
      // end at 15 despite the limit of 10.
      ++failures;
    }
  }
}

// Guards the tests below, which would pass without comparing anything if the kernel list came back
// empty on x86.
TEST(Kernels, TheMachineHasOne) {
#if defined(__x86_64__) || defined(__i386__)
  EXPECT_FALSE(quorlex::supportedScanKernels().empty()) << "every x86 build keeps SSE2";
#else
  GTEST_SKIP() << "no fast kernel for this processor";
#endif
}

TEST(Kernels, MatchTheReferenceOnGeneratedInputs) {
  const std::vector<ScanKernel> kernels = kernelsUnderTest();
  // A fixed seed, and one generator running on from input to input: to reach the input a failure
  // names, generate all those before it as well.
  std::mt19937_64 rng(0x51ed2f0ccafe);
  int failures = 0;
  for (int n = 0; n < 20000 && failures < 10; ++n)
    expectAllMatch(kernels, quorlex_test::generateScanInput(rng), "generated input", n, failures);
}

TEST(Kernels, MatchTheReferenceOnArbitraryBytes) {
  const std::vector<ScanKernel> kernels = kernelsUnderTest();
  std::mt19937_64 rng(20261222);
  // Bytes are drawn as int and narrowed afterwards, because the standard distribution is not
  // defined for 8-bit types. Length 0 is in range, so the decoder must also accept an empty
  // buffer.
  std::uniform_int_distribution<int> byte(0, 255), length(0, 3000);
  int failures = 0;
  for (int n = 0; n < 1500 && failures < 10; ++n) {
    std::vector<std::uint8_t> bytes(length(rng));
    for (auto& b : bytes) b = static_cast<std::uint8_t>(byte(rng));
    expectAllMatch(kernels, quorlex_test::decodeScanInput(bytes.data(), bytes.size()), "byte input",
                   n, failures);
  }
}

TEST(Kernels, SelectionPicksTheFastestSupportedKernel) {
  const std::vector<ScanKernel> kernels = quorlex::supportedScanKernels();
  // 2000 x 5000 x 128 is 1.28 10^9 terms, far below 2^53, so the exact-count limit tested next
  // does not force the reference here. The expectation relies on supportedScanKernels listing the
  // fastest kernel first.
  const quorlex::ScanFunction picked = quorlex::selectScan(2000, 5000, 128);
  EXPECT_EQ(kernels.empty() ? quorlex::scanNearestPairReference : kernels.front().scan, picked);
}

// Two row counts just under 2^31 and a dimension of 2^12 give nearly 2^74 terms. selectScan takes
// only the counts, so no rows of that size have to exist.
TEST(Kernels, SelectionKeepsTheReferenceWhereCountsOutgrowExactIntegers) {
  // Beyond 2^53 terms the reference's double count rounds; only it has that rounding.
  EXPECT_EQ(quorlex::scanNearestPairReference, quorlex::selectScan(INT32_MAX, INT32_MAX, 4096));
}

TEST(Kernels, DimensionZeroGivesTheReferencesFirstPairWithoutAScan) {
  // Every pair is at distance 0: the first compared pair wins, or none is
  // compared (no X rows, no DB rows, DB's only row left out).
  using quorlex_test::kInf;
  using quorlex_test::kNaN;
  for (const int rowsX : {0, 1, 3}) {
    for (const int rowsDB : {0, 1, 2, 5}) {
      EXPECT_EQ(quorlex::scanDimensionZero, quorlex::selectScan(rowsX, rowsDB, 0));
      // -0.0 compares equal to 0.0 though its bits differ, 2.5 and NaN equal no row number, and
      // 4.0 and 5.0 are the last row and one past it for five rows counted from 0.
      for (const double indX : {-1.0, 0.0, -0.0, 1.0, 2.5, 4.0, 5.0, kNaN, kInf}) {
        ScanInput input;
        input.X.assign(static_cast<std::size_t>(rowsX), {});
        input.DB.assign(static_cast<std::size_t>(rowsDB), {});
        input.dimension = 0;
        input.indX = indX;
        for (const bool earlyAbandon : {true, false}) {
          input.earlyAbandon = earlyAbandon;
          EXPECT_EQ("", compareWithReference(input, quorlex::scanDimensionZero))
              << rowsX << " x " << rowsDB << ", indX " << indX;
        }
      }
    }
  }
}

TEST(Kernels, NormalizedSearchMatchesTheReferenceOnTheCopies) {
  std::mt19937_64 rng(77);
  for (int n = 0; n < 300; ++n) {
    const ScanInput in = quorlex_test::generateScanInput(rng);
    const int rowsX = static_cast<int>(in.X.size());
    const int rowsDB = static_cast<int>(in.DB.size());
    std::vector<const double*> x, db;
    for (const auto& row : in.X) x.push_back(row.data());
    for (const auto& row : in.DB) db.push_back(row.data());
    const auto result = quorlex::findNearestPair(x.data(), rowsX, in.indX, db.data(), rowsDB,
                                                 in.dimension, in.earlyAbandon, true);
    // Rebuilds by hand what the call above does when asked to normalize: copies of both sets, then
    // a scan of them. The copies must outlive that scan, which reads them through get().
    const quorlex::OwnedRowSet nx(quorlex::normalizedCopy(x.data(), rowsX, in.dimension), rowsX);
    const quorlex::OwnedRowSet ndb(quorlex::normalizedCopy(db.data(), rowsDB, in.dimension),
                                   rowsDB);
    // The scan takes no normalize flag because its rows are already normalized; indX and
    // earlyAbandon must be the same as in the call above for the bits to agree.
    const quorlex::NearestPairResult expected = quorlex::scanNearestPairReference(
        nx.get(), rowsX, in.indX, ndb.get(), rowsDB, in.dimension, in.earlyAbandon);
    SCOPED_TRACE("input " + std::to_string(n));
    EXPECT_EQ("", quorlex_test::pairDifference(expected, *result));
  }
}

}  // namespace
