// quorlex_mp's entry point called through our stand-in host, as a host
// calls it, against the core's straightforward profile. Linked with the
// failing allocator, so every call also shows what it allocated and whether
// it released it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/matrix_profile.h"
#include "stand_in_host.h"
#include "tests/support/allocation_failures.h"
#include "tests/support/bits.h"
#include "tests/support/counted_call.h"
#include "tests/support/entry_checks.h"
#include "tests/support/forced_threads.h"
#include "tests/support/host_inputs.h"
#include "tests/support/special_values.h"

namespace {

using quorlex_test::Array;
using quorlex_test::ForcedThreads;
using quorlex_test::hostVector;
using quorlex_test::makeArray;
using quorlex_test::scalar;

using Outcome = quorlex_test::EntryOutcome;

Outcome callProfile(const std::vector<const mxArray*>& inputs, long failAt = 0) {
  return quorlex_test::callCounted(mexFunction, inputs, 1, failAt);
}

// The core's straightforward profile of rows (against columns, or itself).
std::vector<double> literalProfile(const std::vector<double>& rows,
                                   const std::vector<double>* columns, int m, std::int64_t zone,
                                   bool tonormalize) {
  const std::vector<double>& other = columns != nullptr ? *columns : rows;
  const quorlex::ProfileSearch search{rows.data(), static_cast<std::int32_t>(rows.size()),
                                      other.data(), static_cast<std::int32_t>(other.size()),
                                      m, columns == nullptr, zone, tonormalize};
  std::vector<double> out(2 * (rows.size() - static_cast<std::size_t>(m) + 1));
  quorlex::findMatrixProfileLiteral(search, out.data());
  return out;
}

// A normal return: a windows-by-2 real double matrix in the first slot,
// everything else released; its values, bit for bit.
void expectResult(const Outcome& outcome, const std::vector<double>& expected) {
  const double* values = quorlex_test::expectResultMatrix(outcome, expected.size() / 2, 2);
  if (values != nullptr) {
    EXPECT_EQ(quorlex_test::bitsOf(expected), quorlex_test::bitsOf(values, expected.size()));
  }
}

std::vector<double> walk(int n, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> step(0.0, 1.0);
  std::vector<double> t;
  double v = 0.0;
  for (int k = 0; k < n; ++k) t.push_back(v += step(rng));
  return t;
}

TEST(ProfileGateway, SelfAndAbJoinsAsTheCoreOnEveryThreadCount) {
  std::vector<double> T = walk(300, 1), TB = walk(120, 2);
  T[150] = quorlex_test::kNaN;
  for (const int threads : {1, 3, 16}) {
    const ForcedThreads forced(threads);
    for (const double tonormalize : {0.0, 1.0}) {
      const Array t = hostVector(T), tRow = hostVector(T, true), tb = hostVector(TB),
                  m = scalar(20), zone = scalar(3), on = scalar(tonormalize);
      const std::vector<double> self = literalProfile(T, nullptr, 20, 3, tonormalize == 0.0);
      expectResult(callProfile({t.get(), m.get(), zone.get(), on.get()}), self);
      expectResult(callProfile({tRow.get(), m.get(), zone.get(), on.get()}), self);
      expectResult(callProfile({t.get(), m.get(), zone.get(), on.get(), tb.get()}),
                   literalProfile(T, &TB, 20, 0, tonormalize == 0.0));
    }
  }
}

TEST(ProfileGateway, AnEmptyExclusionIsAQuarterOfTheWindowRoundedUp) {
  const std::vector<double> T = walk(200, 3);
  const Array t = hostVector(T), m = scalar(21), none = makeArray(standInDouble, {0, 0}),
              on = scalar(0);
  expectResult(callProfile({t.get(), m.get(), none.get(), on.get()}),
               literalProfile(T, nullptr, 21, 6, true));
  // A zone past the series leaves every window out.
  const Array wide = scalar(quorlex_test::kInf);
  expectResult(callProfile({t.get(), m.get(), wide.get(), on.get()}),
               literalProfile(T, nullptr, 21, 200, true));
}

TEST(ProfileGateway, ErrorsLeaveNothingBehind) {
  const Array t = hostVector(walk(10, 4)), m = scalar(3), zone = scalar(1), on = scalar(0);
  const Array tooLong = scalar(11), half = scalar(2.5), negative = scalar(-1);
  const Array matrix = makeArray(standInDouble, {2, 3}), single = makeArray(standInSingle, {1, 3});
  const struct {
    std::vector<const mxArray*> inputs;
    const char* id;
  } refused[] = {
      {{t.get(), m.get(), zone.get()}, "quorlex_mp:usage"},
      {{matrix.get(), m.get(), zone.get(), on.get()}, "quorlex_mp:badT"},
      {{single.get(), m.get(), zone.get(), on.get()}, "quorlex_mp:badT"},
      {{t.get(), m.get(), zone.get(), on.get(), matrix.get()}, "quorlex_mp:badTB"},
      {{t.get(), half.get(), zone.get(), on.get()}, "quorlex_mp:badWindow"},
      {{t.get(), tooLong.get(), zone.get(), on.get()}, "quorlex_mp:windowTooLong"},
      {{t.get(), m.get(), negative.get(), on.get()}, "quorlex_mp:badExclusion"},
      {{t.get(), m.get(), zone.get(), matrix.get()}, "quorlex_mp:badTonormalize"},
  };
  for (const auto& r : refused)
    EXPECT_EQ("", quorlex_test::errorDifference(callProfile(r.inputs), r.id, nullptr));
}

// Every allocation of a call failing in turn: an outOfMemory error, nothing
// left behind; on one thread, so that the count of allocations is fixed.
TEST(ProfileGateway, EveryAllocationFailureIsAnErrorThatReleasesEverything) {
  const ForcedThreads forced(1);
  const Array t = hostVector(walk(80, 5)), m = scalar(8), zone = scalar(2), on = scalar(0);
  const std::vector<const mxArray*> inputs{t.get(), m.get(), zone.get(), on.get()};
  const std::vector<double> expected = literalProfile(walk(80, 5), nullptr, 8, 2, true);
  quorlex_test::forEachFailingAllocation([&](long k) {
    const Outcome outcome = callProfile(inputs, k);
    if (k == 0)
      expectResult(outcome, expected);
    else
      quorlex_test::expectCallError(outcome, "quorlex_mp:outOfMemory",
                                    "not enough memory for the profile of 73 windows of 8");
    return outcome.allocations;
  });
}

}  // namespace
