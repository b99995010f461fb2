// A search stopped by its StopCheck: on the reference scan and on every fast
// kernel, with early abandoning and normalization on and off, a check that
// says stop at its k-th question, for every k the call asks, ends the call
// with Interrupted and nothing left allocated; a check that never says stop
// changes no bit of the result. Linked with the failing allocator, which
// counts the blocks still live.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/kernels/kernels.h"
#include "core/nearest_pair.h"
#include "core/stop_check.h"
#include "tests/support/failing_allocator.h"
#include "tests/support/nearest_pair_bits.h"
#include "tests/support/scan_inputs.h"

namespace {

using quorlex::NearestPairResult;
using quorlex::ScanFunction;
using quorlex::StopCheck;
using quorlex_test::pairDifference;
using quorlex_test::ScanInput;

// Counts the questions and says stop at question `stopAt` (0: never).
struct CountingStop {
  long asked = 0;
  long stopAt = 0;
};

bool countAndAnswer(void* context) {
  CountingStop& counter = *static_cast<CountingStop*>(context);
  return ++counter.asked == counter.stopAt;
}

StopCheck checkOf(CountingStop& counter, std::uint64_t workBetweenChecks) {
  return StopCheck{countAndAnswer, &counter, workBetweenChecks};
}

struct Scan {
  std::string name;
  ScanFunction scan;
};

std::vector<Scan> scansUnderTest() {
  std::vector<Scan> scans{{"reference", quorlex::scanNearestPairReference}};
  for (const quorlex::ScanKernel& kernel : quorlex::supportedScanKernels())
    scans.push_back({kernel.name, kernel.scan});
  return scans;
}

// The whole search (normalized copies made and released inside) on `scan`.
NearestPairResult search(const ScanInput& in, ScanFunction scan, bool tonormalize,
                         const StopCheck& stop) {
  std::vector<const double*> x, db;
  for (const auto& row : in.X) x.push_back(row.data());
  for (const auto& row : in.DB) db.push_back(row.data());
  return quorlex::findNearestPairWith(scan, x.data(), static_cast<std::int32_t>(x.size()), in.indX,
                                      db.data(), static_cast<std::int32_t>(db.size()),
                                      in.dimension, in.earlyAbandon, tonormalize, stop);
}

std::string shapeOf(const ScanInput& in, bool tonormalize) {
  return std::to_string(in.X.size()) + "x" + std::to_string(in.DB.size()) + " dimension " +
         std::to_string(in.dimension) + (in.earlyAbandon ? ", early abandoning" : "") +
         (tonormalize ? ", normalized" : "");
}

// Every k up to the call's count of questions, and one more, which is never
// asked: the call then ends as without a check.
void expectEveryStopReleasesEverything(const ScanInput& in, const Scan& scan, bool tonormalize) {
  SCOPED_TRACE(scan.name + ", " + shapeOf(in, tonormalize));
  const NearestPairResult unchecked = search(in, scan.scan, tonormalize, StopCheck{});
  // As small a stretch as keeps the call's questions few enough to try each.
  std::uint64_t stretch = 1;
  CountingStop never;
  NearestPairResult checked = search(in, scan.scan, tonormalize, checkOf(never, stretch));
  while (never.asked > 60) {
    stretch *= 4;
    never = CountingStop{};
    checked = search(in, scan.scan, tonormalize, checkOf(never, stretch));
  }
  EXPECT_EQ("", pairDifference(unchecked, checked))
      << "a check that never stops changed the result";
  for (long k = 1; k <= never.asked + 1; ++k) {
    CountingStop stopping;
    stopping.stopAt = k;
    const long before = quorlex_test::liveBlocks();
    bool interrupted = false;
    NearestPairResult result{};
    try {
      result = search(in, scan.scan, tonormalize, checkOf(stopping, stretch));
    } catch (const quorlex::Interrupted&) {
      interrupted = true;
    }
    EXPECT_EQ(0, quorlex_test::liveBlocks() - before) << "stop at question " << k;
    if (k <= never.asked) {
      EXPECT_TRUE(interrupted) << "stop at question " << k << " of " << never.asked;
      EXPECT_EQ(k, stopping.asked) << "asked on after saying stop";
    } else {
      EXPECT_FALSE(interrupted);
      EXPECT_EQ("", pairDifference(unchecked, result));
    }
  }
}

void expectForEverySetting(ScanInput in) {
  for (const Scan& scan : scansUnderTest())
    for (const bool earlyAbandon : {true, false})
      for (const bool tonormalize : {false, true}) {
        in.earlyAbandon = earlyAbandon;
        expectEveryStopReleasesEverything(in, scan, tonormalize);
      }
}

// Each fast path once: X groups against DB (12 rows or more), tiles
// without early abandoning, one X row against DB, no columns at all.
ScanInput fixedShape(int rowsX, int rowsDB, int dimension, double indX) {
  std::mt19937_64 rng(static_cast<std::uint64_t>(rowsX * 1000003 + rowsDB * 101 + dimension));
  std::normal_distribution<double> gauss(0.0, 1.0);
  ScanInput in;
  in.dimension = dimension;
  in.indX = indX;
  in.X.assign(rowsX, std::vector<double>(dimension));
  in.DB.assign(rowsDB, std::vector<double>(dimension));
  for (auto* set : {&in.X, &in.DB})
    for (auto& row : *set)
      for (double& v : row) v = gauss(rng);
  return in;
}

TEST(Interrupt, EveryStopOnEveryPathReleasesEverything) {
  for (const ScanInput& in : {fixedShape(40, 200, 9, 3.0), fixedShape(30, 64, 33, -1.0),
                              fixedShape(1, 300, 16, 0.0), fixedShape(13, 50, 0, 1.0)})
    expectForEverySetting(in);
}

TEST(Interrupt, EveryStopOnGeneratedInputsReleasesEverything) {
  std::mt19937_64 rng(0x1e7c0de);
  for (int n = 0; n < 40 && !HasFailure(); ++n) expectForEverySetting(quorlex_test::generateScanInput(rng));
}

TEST(Interrupt, ANeverStoppingCheckChangesNoBit) {
  std::mt19937_64 rng(4242);
  for (int n = 0; n < 3000 && !HasFailure(); ++n) {
    ScanInput in = quorlex_test::generateScanInput(rng);
    for (const bool tonormalize : {false, true}) {
      for (const Scan& scan : scansUnderTest()) {
        CountingStop never;
        EXPECT_EQ("", pairDifference(search(in, scan.scan, tonormalize, StopCheck{}),
                                     search(in, scan.scan, tonormalize, checkOf(never, 1))))
            << scan.name << ", input " << n << ", " << shapeOf(in, tonormalize);
      }
      std::vector<const double*> x, db;
      for (const auto& row : in.X) x.push_back(row.data());
      for (const auto& row : in.DB) db.push_back(row.data());
      CountingStop never;
      const auto checked = quorlex::findNearestPair(
          x.data(), static_cast<std::int32_t>(x.size()), in.indX, db.data(),
          static_cast<std::int32_t>(db.size()), in.dimension, in.earlyAbandon, tonormalize,
          checkOf(never, 1));
      const auto unchecked = quorlex::findNearestPair(
          x.data(), static_cast<std::int32_t>(x.size()), in.indX, db.data(),
          static_cast<std::int32_t>(db.size()), in.dimension, in.earlyAbandon, tonormalize);
      EXPECT_EQ("", pairDifference(*unchecked, *checked)) << "input " << n;
    }
  }
}

// With the default stretch a long call asks at least once per stretch of
// its terms, whichever path runs; a short one never asks.
TEST(Interrupt, TheDefaultStretchIsBoundByWork) {
  for (const bool earlyAbandon : {true, false}) {
    for (const Scan& scan : scansUnderTest()) {
      for (const auto& shape : {fixedShape(48, 3000, 64, -1.0), fixedShape(1, 150000, 64, -1.0)}) {
        ScanInput in = shape;
        in.earlyAbandon = earlyAbandon;
        const double terms = static_cast<double>(in.X.size()) * static_cast<double>(in.DB.size()) *
                             in.dimension;
        CountingStop never;
        search(in, scan.scan, false, checkOf(never, quorlex::kWorkBetweenStopChecks));
        EXPECT_GE(static_cast<double>(never.asked),
                  terms / static_cast<double>(quorlex::kWorkBetweenStopChecks) - 1.0)
            << scan.name << ", " << shapeOf(in, false);
      }
      CountingStop never;
      search(fixedShape(5, 20, 8, -1.0), scan.scan, false,
             checkOf(never, quorlex::kWorkBetweenStopChecks));
      EXPECT_EQ(0, never.asked) << scan.name;
    }
  }
}

}  // namespace
