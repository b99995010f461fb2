// quorlex_mp's entry point called through our stand-in host, as a host
// calls it, against the core's straightforward profile. Linked with the
// failing allocator, so every call also shows what it allocated and whether
// it released it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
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
#include "tests/support/edge_values.h"

namespace {

using quorlex_test::Array;
using quorlex_test::ForcedThreads;
using quorlex_test::hostVector;
using quorlex_test::makeArray;
using quorlex_test::scalar;

using Outcome = quorlex_test::EntryOutcome;

// A failAt of 0 lets every allocation succeed, which is how the plain tests call it. A positive
// failAt picks the allocation that fails, so the loops over failures pass it explicitly.
Outcome callProfile(const std::vector<const mxArray*>& inputs, int nlhs = 1, long failAt = 0) {
  return quorlex_test::callCounted(mexFunction, inputs, nlhs, failAt);
}

// The core's straightforward profiles of rows (against columns, or itself),
// k places each: the first `count` of [P L R].
std::vector<std::vector<double>> literalProfiles(const std::vector<double>& rows,
                                                 const std::vector<double>* columns, int m,
                                                 std::int64_t zone, bool tonormalize,
                                                 std::int64_t k = 1, int count = 1) {
  // Without columns the series is searched against itself, so both sides of the search point at
  // the same data.
  const std::vector<double>& other = columns != nullptr ? *columns : rows;
  // The search holds raw pointers into the callers' vectors, which must stay alive and unresized
  // until the core has returned. A null columns also sets the self-join flag, so passing the same
  // series as columns would be a different search from passing none.
  const quorlex::ProfileSearch search{rows.data(), static_cast<std::int32_t>(rows.size()),
                                      other.data(), static_cast<std::int32_t>(other.size()),
                                      m, columns == nullptr, zone, tonormalize, k};
  // One row per window and 2k columns: a series of 300 with m 20 has 281 windows, hence 562
  // doubles for k 1. m may not exceed the length of rows by more than one, because the subtraction
  // is unsigned and would wrap to a huge size.
  std::vector<std::vector<double>> out(
      static_cast<std::size_t>(count),
      std::vector<double>(2 * static_cast<std::size_t>(k) *
                          (rows.size() - static_cast<std::size_t>(m) + 1)));
  // out[0] is read unconditionally, so count must be at least 1. A side that was not asked for
  // goes in as a null pointer.
  quorlex::findMatrixProfileLiteral(
      search, {out[0].data(), count > 1 ? out[1].data() : nullptr, count > 2 ? out[2].data() : nullptr});
  return out;
}

// Shorthand for the commonest expectation, P alone with one place per window, so the result has
// two columns.
std::vector<double> literalProfile(const std::vector<double>& rows,
                                   const std::vector<double>* columns, int m, std::int64_t zone,
                                   bool tonormalize) {
  return literalProfiles(rows, columns, m, zone, tonormalize)[0];
}

// A normal return: windows-by-2k real double matrices in the first slots,
// as many as expected, everything else released; their values, bit for bit.
void expectResults(const Outcome& outcome, const std::vector<std::vector<double>>& expected,
                   std::int64_t k = 1) {
  // The matrix shape is worked out from the flat expected vector: 562 values with k 1 make 562 / 2
  // = 281 rows. expected must therefore hold at least one vector.
  const std::size_t columns = 2 * static_cast<std::size_t>(k);
  const int count = static_cast<int>(expected.size());
  const std::string difference =
      quorlex_test::resultsDifference(outcome, count, expected[0].size() / columns, columns);
  EXPECT_EQ("", difference);
  // The loop below reads as many doubles from each slot as are expected, so a slot that is missing
  // or has the wrong shape must end the check here rather than be read.
  if (!difference.empty()) return;
  // Bit patterns are compared because a NaN is unequal to itself as a double, and 0 and -0 would
  // pass for equal. The slot number is printed counting from 1.
  for (int slot = 0; slot < count; ++slot)
    EXPECT_EQ(quorlex_test::bitsOf(expected[static_cast<std::size_t>(slot)]),
              quorlex_test::bitsOf(mxGetPr(quorlex_test::slotOf(outcome, slot)),
                                   expected[static_cast<std::size_t>(slot)].size()))
        << "slot " << slot + 1;
}

void expectResult(const Outcome& outcome, const std::vector<double>& expected) {
  expectResults(outcome, {expected});
}

// A random walk: each value is the one before plus a normal step, and the first is already one
// step away from 0. The same n and seed give the same series again within a run, which lets a test
// call this twice for input and expectation.
std::vector<double> walk(int n, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> step(0.0, 1.0);
  std::vector<double> t;
  double v = 0.0;
  for (int k = 0; k < n; ++k) t.push_back(v += step(rng));
  return t;
}

// The fourth input runs opposite to the core's flag: a 0 given to the gateway is matched with true
// in the core's search, and a 1 with false. Other tests here pass 0 and expect true for the same
// reason.
TEST(ProfileGateway, SelfAndAbJoinsAsTheCoreOnEveryThreadCount) {
  std::vector<double> T = walk(300, 1), TB = walk(120, 2);
  // One NaN reaches every window that covers it: with m 20 these are the 20 windows starting at
  // 131 to 150.
  T[150] = quorlex_test::kNaN;
  for (const int threads : {1, 3, 16}) {
    const ForcedThreads forced(threads);
    for (const double tonormalize : {0.0, 1.0}) {
      const Array t = hostVector(T), tRow = hostVector(T, true), tb = hostVector(TB),
                  m = scalar(20), zone = scalar(3), on = scalar(tonormalize);
      // Both forms of T are held to this one profile, so the way the vector is handed over may not
      // change a bit of the result.
      const std::vector<double> self = literalProfile(T, nullptr, 20, 3, tonormalize == 0.0);
      expectResult(callProfile({t.get(), m.get(), zone.get(), on.get()}), self);
      expectResult(callProfile({tRow.get(), m.get(), zone.get(), on.get()}), self);
      // The gateway still receives a zone of 3, while the core's join is run with 0: an exclusion
      // zone given along with TB must have no effect.
      expectResult(callProfile({t.get(), m.get(), zone.get(), on.get(), tb.get()}),
                   literalProfile(T, &TB, 20, 0, tonormalize == 0.0));
    }
  }
}

// k places per window, and a self-join's L and R for two and three outputs;
// TB = [] is a self-join, so that k can follow it.
TEST(ProfileGateway, KNearestAndTheSidesAsTheCoreOnEveryThreadCount) {
  std::vector<double> T = walk(250, 6), TB = walk(90, 7);
  T[100] = quorlex_test::kNaN;
  // The level stretch covers 200 to 214, so the four windows of 12 starting at 200 to 203 lie
  // wholly inside it.
  for (int k = 200; k < 215; ++k) T[static_cast<std::size_t>(k)] = 2.5;  // windows with no neighbour
  const Array t = hostVector(T), tb = hostVector(TB), m = scalar(12), zone = scalar(3),
              on = scalar(0), self = makeArray(standInDouble, {0, 0});
  for (const int threads : {1, 3, 16}) {
    const ForcedThreads forced(threads);
    // T has 239 windows of 12 and TB has 79, so 300 asks for more places than there are
    // candidates, and the unfilled places are compared as well.
    for (const double k : {1.0, 4.0, 300.0}) {
      const std::int64_t places = static_cast<std::int64_t>(k);
      const Array kArray = scalar(k);
      const std::vector<std::vector<double>> all = literalProfiles(T, nullptr, 12, 3, true, places, 3);
      for (const int nlhs : {0, 1, 2, 3}) {
        // P, L and R are computed once and each call is checked against the leading ones it asked
        // for. Zero outputs still return P, hence the lower bound of 1.
        const std::vector<std::vector<double>> expected(all.begin(), all.begin() + std::max(nlhs, 1));
        expectResults(callProfile({t.get(), m.get(), zone.get(), on.get(), self.get(), kArray.get()}, nlhs),
                      expected, places);
      }
      expectResults(callProfile({t.get(), m.get(), zone.get(), on.get(), tb.get(), kArray.get()}),
                    literalProfiles(T, &TB, 12, 0, true, places), places);
    }
    // An integer or logical k, and no k: one place.
    const Array eight = quorlex_test::scalarOf(standInInt8, 2), yes = quorlex_test::scalarOf(standInLogical, 1);
    expectResults(callProfile({t.get(), m.get(), zone.get(), on.get(), self.get(), eight.get()}),
                  literalProfiles(T, nullptr, 12, 3, true, 2), 2);
    expectResults(callProfile({t.get(), m.get(), zone.get(), on.get(), self.get(), yes.get()}),
                  literalProfiles(T, nullptr, 12, 3, true));
    expectResults(callProfile({t.get(), m.get(), zone.get(), on.get(), self.get()}),
                  literalProfiles(T, nullptr, 12, 3, true));
  }
}

// With a window of 21 a quarter is 5.25, so the expected zone is 6; a window divisible by four
// would not show the rounding.
TEST(ProfileGateway, AnEmptyExclusionIsAQuarterOfTheWindowRoundedUp) {
  const std::vector<double> T = walk(200, 3);
  const Array t = hostVector(T), m = scalar(21), none = makeArray(standInDouble, {0, 0}),
              on = scalar(0);
  expectResult(callProfile({t.get(), m.get(), none.get(), on.get()}),
               literalProfile(T, nullptr, 21, 6, true));
  // A zone past the series leaves every window out.
  const Array wide = scalar(quorlex_test::kInf);
  // The 180 windows start at most 179 apart, so a zone of 200 in the core already excludes every
  // pair, as the infinite one given here must.
  expectResult(callProfile({t.get(), m.get(), wide.get(), on.get()}),
               literalProfile(T, nullptr, 21, 200, true));
}

TEST(ProfileGateway, ErrorsLeaveNothingBehind) {
  // Valid values for a series of 10; each row below departs from them in one respect, so its error
  // can only come from that input. A window of 11 is the shortest that no longer fits.
  const Array t = hostVector(walk(10, 4)), m = scalar(3), zone = scalar(1), on = scalar(0);
  const Array tooLong = scalar(11), half = scalar(2.5), negative = scalar(-1);
  const Array matrix = makeArray(standInDouble, {2, 3}), single = makeArray(standInSingle, {1, 3});
  // The rows keep bare pointers, so the arrays above must outlive the table.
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

// A bad k with its message; L and R of an AB-join; results that cannot be
// counted in memory, refused before anything is allocated.
TEST(ProfileGateway, BadKSidesOfAJoinAndResultsTooLargeAreRefused) {
  const Array t = hostVector(walk(10, 4)), m = scalar(3), zone = scalar(1), on = scalar(0),
              self = makeArray(standInDouble, {0, 0}), tb = hostVector(walk(6, 5));
  const std::string bad = "k must be a whole number from 1 up, but it is a ";
  // Here each row owns its k, which keeps the array alive until the loop has called with it.
  const struct {
    Array k;
    std::string message;
  } badK[] = {
      {scalar(0), bad + "1x1 double of value 0"},
      {scalar(-2), bad + "1x1 double of value -2"},
      {scalar(2.5), bad + "1x1 double of value 2.5"},
      {scalar(quorlex_test::kInf), bad + "1x1 double of value inf"},
      {scalar(quorlex_test::kNaN), bad + "1x1 double of value nan"},
      {makeArray(standInDouble, {1, 2}), bad + "1x2 double"},
      {makeArray(standInDouble, {0, 0}), bad + "0x0 double"},
      {makeArray(standInChar, {1, 1}), bad + "1x1 char"},
      {makeArray(standInDouble, {1, 1}, standInComplex), bad + "1x1 complex double"},
  };
  for (const auto& b : badK)
    quorlex_test::expectCallError(callProfile({t.get(), m.get(), zone.get(), on.get(), self.get(), b.k.get()}),
                                  "quorlex_mp:badK", b.message);
  const Array two = scalar(2);
  // The k of 2 is valid, so the refusal comes from asking for L and R along with TB.
  for (const int nlhs : {2, 3})
    quorlex_test::expectCallError(
        callProfile({t.get(), m.get(), zone.get(), on.get(), tb.get(), two.get()}, nlhs),
        "quorlex_mp:joinHasNoSides",
        "L and R are a self-join's; an AB-join (TB given) returns P only");
  // Ten values and a window of 3 give 8 windows, so each output needs 8 * 2k doubles, or 128k
  // bytes. For 4e17 that is 5.12e19, beyond what 64 bits can count; 1e300 does not even fit a
  // 64-bit integer, so it has to be refused before any conversion.
  for (const double k : {1e300, 9007199254740992.0, 4e17}) {
    const Array huge = scalar(k);
    const Outcome outcome = callProfile({t.get(), m.get(), zone.get(), on.get(), self.get(), huge.get()}, 3);
    char message[160];
    std::snprintf(message, sizeof message,
                  "not enough memory for the profile of 8 windows of 3, k %.17g", k);
    quorlex_test::expectCallError(outcome, "quorlex_mp:outOfMemory", message);
    EXPECT_EQ(0, outcome.allocations) << k;
  }
}

// Every allocation of a call failing in turn: an outOfMemory error, nothing
// left behind; on one thread, so that the count of allocations is fixed.
TEST(ProfileGateway, EveryAllocationFailureIsAnErrorThatReleasesEverything) {
  const ForcedThreads forced(1);
  const Array t = hostVector(walk(80, 5)), m = scalar(8), zone = scalar(2), on = scalar(0);
  const std::vector<const mxArray*> inputs{t.get(), m.get(), zone.get(), on.get()};
  const std::vector<double> expected = literalProfile(walk(80, 5), nullptr, 8, 2, true);
  // In this callback k is the number of the allocation that fails, not a count of places. Run 0
  // has no failure and must give the full profile, and the count of allocations goes back to the
  // helper after every run.
  quorlex_test::forEachFailingAllocation([&](long k) {
    const Outcome outcome = callProfile(inputs, 1, k);
    if (k == 0)
      expectResult(outcome, expected);
    else
      quorlex_test::expectCallError(outcome, "quorlex_mp:outOfMemory",
                                    "not enough memory for the profile of 73 windows of 8");
    return outcome.allocations;
  });
  // k places and both sides: more to allocate, and the same end.
  const Array self = makeArray(standInDouble, {0, 0}), k = scalar(3);
  const std::vector<const mxArray*> sides{t.get(), m.get(), zone.get(), on.get(), self.get(), k.get()};
  // The 80 values are regenerated from the same seed, giving 80 - 8 + 1 = 73 windows and three
  // expected matrices of 73 by 6.
  const std::vector<std::vector<double>> all = literalProfiles(walk(80, 5), nullptr, 8, 2, true, 3, 3);
  quorlex_test::forEachFailingAllocation([&](long failAt) {
    const Outcome outcome = callProfile(sides, 3, failAt);
    // Because k was given, the message is expected to end in it, unlike that of the shorter call
    // above.
    if (failAt == 0)
      expectResults(outcome, all, 3);
    else
      quorlex_test::expectCallError(outcome, "quorlex_mp:outOfMemory",
                                    "not enough memory for the profile of 73 windows of 8, k 3");
    return outcome.allocations;
  });
}

}  // namespace
