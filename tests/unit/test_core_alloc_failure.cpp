/*
 * Hands allocRows, the nearest-pair search, the scan kernels and both matrix-profile routines to a
 * shared helper as closures, so that each can be run with its allocations failing. Inputs and
 * result buffers are built outside the closure, leaving only the routine's own allocations inside
 * it. Tests that build such inputs call failAllocation(0) first, so that no failure is armed while
 * they do. What the searches return is not compared here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <new>
#include <vector>

#include "core/kernels/kernels.h"
#include "core/matrix_profile.h"
#include "core/nearest_pair.h"
#include "core/row_set.h"
#include "tests/support/allocation_failures.h"
#include "tests/support/failing_allocator.h"

namespace {

using quorlex_test::expectEveryFailureReleasesEverything;

TEST(AllocationFailure, AllocRowsReleasesTheBlocksItAlreadyHas) {
  expectEveryFailureReleasesEverything([] {
    // allocRows runs before the OwnedRowSet exists, so when it throws there is no owner to clean
    // up and it must free its own partial blocks.
    quorlex::OwnedRowSet set(quorlex::allocRows(5, 3), 5);
  });
}

TEST(AllocationFailure, NormalizedSearchReleasesItsCopies) {
  quorlex_test::failAllocation(0);
  quorlex::OwnedRowSet X(quorlex::allocRows(3, 4), 3);
  quorlex::OwnedRowSet DB(quorlex::allocRows(4, 4), 4);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      // X has one row fewer than DB, hence the guard in the shared loop. DB's row 1 comes out all
      // zeros (1 * c - c), so normalizing also meets a row without spread.
      if (r < 3) X.get()[r][c] = r + c * c;
      DB.get()[r][c] = r * c - c;
    }
  for (const bool earlyAbandon : {true, false}) {
    expectEveryFailureReleasesEverything([&] {
      quorlex::findNearestPair(X.get(), 3, 1.0, DB.get(), 4, 4, earlyAbandon, true);
    });
  }
}

// Enough X rows for the kernels' grouped scans, which take a scratch block.
TEST(AllocationFailure, FastKernelsReleaseTheirScratch) {
  constexpr int kRowsX = 40, kRowsDB = 12, kDimension = 9;
  quorlex_test::failAllocation(0);
  quorlex::OwnedRowSet X(quorlex::allocRows(kRowsX, kDimension), kRowsX);
  quorlex::OwnedRowSet DB(quorlex::allocRows(kRowsDB, kDimension), kRowsDB);
  for (int c = 0; c < kDimension; ++c) {
    // Small whole numbers that repeat: X rows 0 and 11 are equal, as are DB rows 0 and 9, so the
    // scans meet tied distances.
    for (int r = 0; r < kRowsX; ++r) X.get()[r][c] = (r * 7 + c * 3) % 11;
    for (int r = 0; r < kRowsDB; ++r) DB.get()[r][c] = (r * 5 + c) % 9;
  }
  for (const bool earlyAbandon : {true, false}) {
    // Calling each supported kernel directly also covers those the whole search would not pick.
    for (const quorlex::ScanKernel& kernel : quorlex::supportedScanKernels()) {
      SCOPED_TRACE(kernel.name);
      expectEveryFailureReleasesEverything([&] {
        kernel.scan(X.get(), kRowsX, 2.0, DB.get(), kRowsDB, kDimension, earlyAbandon,
                    quorlex::StopCheck{});
      });
    }
    // The whole search, normalized, with whichever kernel it picks.
    expectEveryFailureReleasesEverything([&] {
      quorlex::findNearestPair(X.get(), kRowsX, 2.0, DB.get(), kRowsDB, kDimension,
                               earlyAbandon, true);
    });
  }
}

TEST(AllocationFailure, SizesThatDoNotFitAreRefused) {
  if (sizeof(std::size_t) > 4) GTEST_SKIP() << "every 32-bit count fits this size type";
  // With a 4-byte size type, 2147483647 row pointers need almost 8 GiB, so an unchecked byte count
  // would wrap around.
  EXPECT_THROW(quorlex::allocRows(INT32_MAX, 1), std::bad_alloc);
  EXPECT_THROW(quorlex::allocRows(1, INT32_MAX), std::bad_alloc);
}

}  // namespace

namespace {

// A series with every kind of window: bounded ones, a run that normalizes to
// NaN, a value beyond the bound's range.
std::vector<double> mixedSeries() {
  std::vector<double> t;
  // The series has 99 values: 60 varying, eight equal ones at indices 60 to 67, 1e200 at 68, then
  // 30 varying.
  for (int k = 0; k < 60; ++k) t.push_back(std::sin(0.37 * k) + 0.01 * (k % 7));
  for (int k = 0; k < 8; ++k) t.push_back(2.0);
  t.push_back(1e200);
  for (int k = 0; k < 30; ++k) t.push_back(std::cos(0.21 * k));
  return t;
}

TEST(AllocationFailure, MatrixProfileReleasesEverything) {
  quorlex_test::failAllocation(0);
  const std::vector<double> a = mixedSeries();
  // Dropping the first 10 values leaves 89, so the two-series join has sides of different lengths.
  std::vector<double> b(a.begin() + 10, a.end());
  // Room for rows-by-2k results, k up to 3.
  std::vector<double> profile(6 * a.size()), left(profile.size()), right(profile.size());
  for (const bool tonormalize : {true, false})
    for (const bool selfJoin : {true, false})
      for (const std::int64_t k : {1, 3}) {
        const quorlex::ProfileSearch search{a.data(), static_cast<std::int32_t>(a.size()),
                                            selfJoin ? a.data() : b.data(),
                                            static_cast<std::int32_t>(selfJoin ? a.size() : b.size()),
                                            6, selfJoin, 2, tonormalize, k};
        // A self-join's with k > 1 asks for its sides too.
        const bool sides = selfJoin && k > 1;
        // The buffers hold 6 * 99 = 594 doubles each and are reused by every setting and by both
        // routines.
        const quorlex::ProfileResults results{profile.data(), sides ? left.data() : nullptr,
                                              sides ? right.data() : nullptr};
        quorlex::ProfileOptions options;
        options.bandRows = 9;
        // One thread: the failing allocator counts on one thread only.
        expectEveryFailureReleasesEverything([&] {
          quorlex::findMatrixProfile(search, 1, quorlex::StopCheck(), results, options);
        });
        expectEveryFailureReleasesEverything(
            [&] { quorlex::findMatrixProfileLiteral(search, results); });
      }
}

}  // namespace
