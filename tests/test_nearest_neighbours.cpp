// Each row's nearest neighbour: every kernel on every thread count against
// the straightforward per-row scan, bit for bit, on generated and
// adversarial inputs; threads that cannot be started, stop checks and
// allocation failures, with nothing left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/kernels/kernels.h"
#include "core/nearest_neighbours.h"
#include "core/work_split.h"
#include "tests/failing_allocator.h"
#include "tests/scan_cases.h"

namespace {

using quorlex::NeighbourKernel;
using quorlex::NeighbourSearch;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
const int kThreadCounts[] = {1, 2, 3, 7, 16};

// A search with its own host-like storage: matrices column by column.
struct Case {
  std::vector<double> X, DB;  // DB may be wider than X; the extra columns must not be read
  std::int32_t rowsX = 0, rowsDB = 0, dimension = 0;
  // When set, X stays empty and rowsX has to equal rowsDB, since both sides read the same storage.
  bool sameArray = false;     // X is DB itself
  // One value for all rows of X, or one per row. Neither may be empty, as the search reads at
  // least the first.
  std::vector<double> from, to;
  bool earlyAbandon = true, tonormalize = false;

  // The result points into this Case's vectors, so the Case has to outlive it and must not be
  // resized meanwhile. Whether a bound is per row is told from its length alone; with a single row
  // of X the two readings are the same.
  NeighbourSearch search() const {
    return NeighbourSearch{sameArray ? DB.data() : X.data(), rowsX, DB.data(), rowsDB, dimension,
                           from.data(), from.size() > 1, to.data(), to.size() > 1,
                           earlyAbandon, tonormalize};
  }
  std::string describe() const {
    char text[200];
    std::snprintf(text, sizeof text,
                  "X %d rows%s, DB %d rows, dimension %d, %s bounds, %s, %s", rowsX,
                  sameArray ? " (DB itself)" : "", rowsDB, dimension,
                  from.size() > 1 ? "per-row" : "scalar",
                  earlyAbandon ? "early abandoning" : "no early abandoning",
                  tonormalize ? "normalized" : "as they are");
    return text;
  }
};

// Value c of row r lands at c * rows + r: with 3 rows, column 2 of row 1 is at 7. Cells that a row
// is too short to fill keep `beyond`. DB gets NaN there, so a kernel that strays into the extra
// columns computes with NaN and its result shows it.
std::vector<double> columnMajor(const std::vector<std::vector<double>>& rows, int columns,
                                double beyond) {
  std::vector<double> values(rows.size() * static_cast<std::size_t>(columns), beyond);
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (int c = 0; c < columns && c < static_cast<int>(rows[r].size()); ++c)
      values[static_cast<std::size_t>(c) * rows.size() + r] = rows[r][c];
  return values;
}

// Bounds of every kind: leave-one-out, exclusion zones, ranges touching or
// past either end, fractions, NaN, infinities, empty and reversed ranges,
// every row left out; one per row or one for all.
void pickBounds(std::mt19937_64& rng, Case& c) {
  std::uniform_int_distribution<int> kind(0, 6);
  const double n = c.rowsDB;
  const double loose[] = {kNaN, -kInf, kInf, -1.0, -0.0, 0.0, 0.5, 1.0, 2.5, n - 1.0, n,
                          n + 3.0, 1e300, -1e300};
  // One draw in three is an awkward value from the list, the others are whole numbers from two
  // before DB's first row to two past its row count.
  auto anyBound = [&] {
    if (std::uniform_int_distribution<int>(0, 2)(rng) == 0)
      return loose[std::uniform_int_distribution<int>(0, 13)(rng)];
    return static_cast<double>(std::uniform_int_distribution<int>(-2, c.rowsDB + 2)(rng));
  };
  const bool perRow = std::uniform_int_distribution<int>(0, 3)(rng) != 0;
  // At least one value even when X has no rows, so that the search has a bound to point at and the
  // index drawn further down has a range to come from.
  const std::size_t count = perRow ? static_cast<std::size_t>(std::max(c.rowsX, 1)) : 1;
  c.from.assign(count, 0.0);
  c.to.assign(count, 0.0);
  // Drawn once for the whole case, so all rows share a pattern. Kinds 4 to 6 all fall to the
  // default, which makes unrelated bounds three cases in seven.
  const int k = kind(rng);
  const double zone = std::uniform_int_distribution<int>(0, 5)(rng);
  for (std::size_t i = 0; i < count; ++i) {
    const double row = static_cast<double>(i);
    switch (k) {
      case 0: c.from[i] = row; c.to[i] = row + 1.0; break;                 // leave-one-out
      // The upper end is exclusive, hence the 1 added: zone 2 around row 5 gives 3 to 8 and leaves
      // out rows 3 to 7. Zone 0 is the same as leave-one-out.
      case 1: c.from[i] = row - zone; c.to[i] = row + zone + 1.0; break;   // exclusion zone
      case 2: c.from[i] = -kInf; c.to[i] = kInf; break;                    // every row
      // No row is both at or past a value and before that same value, so nothing is left out, NaN
      // and the infinities included.
      case 3: c.from[i] = anyBound(); c.to[i] = c.from[i]; break;          // empty
      default: c.from[i] = anyBound(); c.to[i] = anyBound(); break;
    }
  }
  // Now and then one row's bound goes NaN or spans all of DB.
  if (std::uniform_int_distribution<int>(0, 3)(rng) == 0) {
    // Changing a single row among regular ones shows up a search that carries one row's range over
    // to the next.
    const std::size_t i = std::uniform_int_distribution<std::size_t>(0, count - 1)(rng);
    if (std::uniform_int_distribution<int>(0, 1)(rng) == 0) c.from[i] = kNaN;
    else c.to[i] = n;
  }
}

// X and DB from the kernels' adversarial generator, or X as DB itself.
Case smallCase(std::mt19937_64& rng) {
  const quorlex_test::ScanInput in = quorlex_test::generateScanInput(rng);
  Case c;
  c.dimension = in.dimension;
  c.rowsDB = static_cast<std::int32_t>(in.DB.size());
  c.sameArray = std::uniform_int_distribution<int>(0, 3)(rng) == 0;
  // When DB serves as X, the generator's own X rows are dropped and the row count follows DB.
  c.rowsX = c.sameArray ? c.rowsDB : static_cast<std::int32_t>(in.X.size());
  const int extraColumns = c.sameArray ? 0 : std::uniform_int_distribution<int>(0, 2)(rng);
  c.DB = columnMajor(in.DB, c.dimension + extraColumns, kNaN);
  if (!c.sameArray) c.X = columnMajor(in.X, c.dimension, 0.0);
  c.earlyAbandon = in.earlyAbandon;
  c.tonormalize = std::uniform_int_distribution<int>(0, 2)(rng) == 0;
  // Comes last because the bounds are drawn from the row counts set above.
  pickBounds(rng, c);
  return c;
}

// Enough rows for many pieces on many threads: windows of one random walk
// (a matrix profile when X is DB), now and then poisoned with NaN and
// infinities, or copied with a one-bit nudge for near-ties.
Case tallCase(std::mt19937_64& rng) {
  Case c;
  c.dimension = std::uniform_int_distribution<int>(1, 70)(rng);
  c.rowsDB = std::uniform_int_distribution<int>(100, 400)(rng);
  c.sameArray = std::uniform_int_distribution<int>(0, 1)(rng) == 0;
  c.rowsX = c.sameArray ? c.rowsDB : std::uniform_int_distribution<int>(1, 300)(rng);
  std::normal_distribution<double> step(0.0, 1.0);
  // Row r holds walk[r] to walk[r + dimension - 1], so neighbouring rows share all but one value:
  // with dimension 3, row 0 is values 0, 1, 2 and row 1 is values 1, 2, 3. Rows close together in
  // number therefore tend to be close in distance too.
  auto windows = [&](int rows) {
    std::vector<double> walk(static_cast<std::size_t>(rows + c.dimension));
    double level = 0.0;
    for (double& v : walk) v = level += step(rng);
    std::vector<std::vector<double>> set(rows, std::vector<double>(c.dimension));
    for (int r = 0; r < rows; ++r)
      for (int k = 0; k < c.dimension; ++k) set[r][k] = walk[r + k];
    return set;
  };
  auto db = windows(c.rowsDB);
  auto x = windows(c.rowsX);
  std::uniform_int_distribution<int> oneIn(0, 999);
  // The square of 1e200 overflows to infinity, so a finite input can also give an infinite sum.
  const double specials[] = {kNaN, kInf, -kInf, 1e200};
  // About one value in a thousand is replaced, each in its own row only: the windows are copies by
  // now, so a special value does not spread to the rows overlapping it.
  for (auto* set : {&db, &x})
    for (auto& row : *set)
      for (double& v : row)
        if (oneIn(rng) == 0) v = specials[std::uniform_int_distribution<int>(0, 3)(rng)];
  // About one DB row in ten becomes a copy of some X row with a single value moved to the next
  // double up. When several such copies stem from one X row, their distances to it can differ by
  // very little. With X as DB this is skipped, as x is not used then.
  for (auto& row : db) {
    if (c.sameArray || std::uniform_int_distribution<int>(0, 9)(rng) != 0) continue;
    row = x[std::uniform_int_distribution<int>(0, c.rowsX - 1)(rng)];
    double& v = row[std::uniform_int_distribution<int>(0, c.dimension - 1)(rng)];
    v = std::nextafter(v, kInf);
  }
  c.DB = columnMajor(db, c.dimension, kNaN);
  if (!c.sameArray) c.X = columnMajor(x, c.dimension, 0.0);
  c.earlyAbandon = std::uniform_int_distribution<int>(0, 2)(rng) != 0;
  c.tonormalize = std::uniform_int_distribution<int>(0, 1)(rng) == 0;
  pickBounds(rng, c);
  return c;
}

// Results are stored as three columns of rowsX values each: posDB, then dist, then operations.
// This and run() return the same layout, which difference() relies on.
std::vector<double> reference(const Case& c) {
  std::vector<double> out(3 * static_cast<std::size_t>(c.rowsX));
  quorlex::findNearestNeighboursReference(c.search(), out.data());
  return out;
}

std::vector<double> run(const Case& c, const NeighbourKernel& kernel,
                        const quorlex::SplitOptions& split,
                        const quorlex::StopCheck& stop = quorlex::StopCheck{}) {
  // Signalling values, so that a row left unwritten shows.
  std::vector<double> out(3 * static_cast<std::size_t>(c.rowsX), -12345.0);
  quorlex::findNearestNeighboursWith(kernel, c.search(), split, stop, out.data());
  return out;
}

quorlex::SplitOptions threads(int count) {
  quorlex::SplitOptions split;
  split.threads = count;
  return split;
}

// "" when the bits agree, else the first differing row.
std::string difference(const std::vector<double>& expected, const std::vector<double>& actual) {
  // Bits are compared, not values: with == a NaN would differ from itself, and 0 would pass for
  // -0.
  if (expected.size() == actual.size() &&
      std::memcmp(expected.data(), actual.data(), expected.size() * sizeof(double)) == 0)
    return "";
  const std::size_t n = expected.size() / 3;
  if (actual.size() != expected.size()) return "result sizes differ";
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t f = 0; f < 3; ++f) {
      // Field f of row i is at f * n + i: with 50 rows, the dist of row 7 is at 57. The loop goes
      // by row first, so the row reported is the lowest one that differs, whichever field is
      // wrong.
      const double e = expected[f * n + i], a = actual[f * n + i];
      if (std::memcmp(&e, &a, sizeof e) == 0) continue;
      char text[160];
      // 17 significant digits are enough to tell any two different finite doubles apart. Two NaNs
      // with different bits may still print alike.
      std::snprintf(text, sizeof text, "row %zu, %s: reference %.17g, got %.17g", i,
                    f == 0 ? "posDB" : f == 1 ? "dist" : "operations", e, a);
      return text;
    }
  return "";
}

// The reference is added as a kernel of its own, so the splitting into threads is tested with it
// too, even on a processor without a fast kernel.
std::vector<NeighbourKernel> kernelsUnderTest() {
  std::vector<NeighbourKernel> kernels = quorlex::supportedNeighbourKernels();
  kernels.push_back(quorlex::referenceNeighbourKernel());
  return kernels;
}

// The reference runs once per case and serves every kernel and thread count. `failures` is added
// to, not reset, so that a caller's loop can stop after a number of mismatches instead of flooding
// the log.
void expectAllMatch(const Case& c, const std::vector<int>& threadCounts, int number,
                    int& failures) {
  const std::vector<double> expected = reference(c);
  for (const NeighbourKernel& kernel : kernelsUnderTest())
    for (const int t : threadCounts) {
      const std::string diff = difference(expected, run(c, kernel, threads(t)));
      if (diff.empty()) continue;
      ADD_FAILURE() << kernel.name << ", " << t << " threads, case " << number << " ("
                    << c.describe() << "): " << diff;
      ++failures;
    }
}

TEST(NearestNeighbours, TheMachineHasAFastKernel) {
#if defined(__x86_64__) || defined(__i386__)
  EXPECT_FALSE(quorlex::supportedNeighbourKernels().empty()) << "every x86 build keeps SSE2";
#else
  GTEST_SKIP() << "no fast kernel for this processor";
#endif
}

TEST(NearestNeighbours, MatchTheReferenceOnGeneratedInputs) {
  // The seed is fixed, so with the same standard library each run draws the same cases, and the
  // case number in a failure is enough to find its input again.
  std::mt19937_64 rng(0x6e6e636f7265);
  int failures = 0;
  const std::vector<int> all(std::begin(kThreadCounts), std::end(kThreadCounts));
  // Every tenth case, 300 of the 3000, runs on all thread counts, the others on one thread. The
  // limit of 10 failures is looked at between cases, so the last case may take the count past it.
  for (int n = 0; n < 3000 && failures < 10; ++n)
    expectAllMatch(smallCase(rng), n % 10 == 0 ? all : std::vector<int>{1}, n, failures);
}

TEST(NearestNeighbours, MatchTheReferenceOnTallInputsOnEveryThreadCount) {
  std::mt19937_64 rng(20261222);
  int failures = 0;
  const std::vector<int> all(std::begin(kThreadCounts), std::end(kThreadCounts));
  for (int n = 0; n < 40 && failures < 10; ++n) expectAllMatch(tallCase(rng), all, n, failures);
}

// Shapes at the edges, each against the reference on every kernel and thread count.
TEST(NearestNeighbours, MatchTheReferenceOnEdgeShapes) {
  struct Shape {
    const char* what;
    std::int32_t rowsX, rowsDB, dimension;
    bool sameArray;
    double from, to;
  };
  // The last two columns are scalar bounds, the same for every row of X. From -1 to -1 is an empty
  // range, -infinity to 0 ends before row 0, and a NaN bound compares false with every row, so
  // these three leave nothing out.
  const Shape shapes[] = {
      {"no X rows", 0, 5, 3, false, 0, 1},
      {"no DB rows", 4, 0, 3, false, 0, 1},
      {"one row each", 1, 1, 3, false, -1, -1},
      {"one row, left out", 1, 1, 3, true, 0, 1},
      {"one column", 30, 40, 1, false, 2, 3},
      {"no columns", 30, 40, 0, false, 2, 3},
      {"no columns, X is DB", 30, 30, 0, true, -kInf, 0},
      {"X is DB, every row left out", 50, 50, 4, true, -kInf, kInf},
      {"every row left out by whole bounds", 50, 60, 4, false, 0, 60},
      {"nothing left out, NaN", 50, 60, 4, false, kNaN, 3},
  };
  std::mt19937_64 rng(5);
  // Whole numbers from -2 to 2 make exact ties frequent: in one column, without normalizing, two
  // values can only be 0 to 4 apart, so which of several equal rows wins is put to the test.
  std::uniform_int_distribution<int> small(-2, 2);
  int failures = 0;
  int number = 0;
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.what);
    for (const bool earlyAbandon : {true, false})
      for (const bool tonormalize : {true, false}) {
        Case c;
        c.rowsX = s.rowsX;
        c.rowsDB = s.rowsDB;
        c.dimension = s.dimension;
        c.sameArray = s.sameArray;
        c.DB.resize(static_cast<std::size_t>(s.rowsDB) * s.dimension);
        for (double& v : c.DB) v = small(rng);
        if (!s.sameArray) {
          c.X.resize(static_cast<std::size_t>(s.rowsX) * s.dimension);
          for (double& v : c.X) v = small(rng);
        }
        c.from = {s.from};
        c.to = {s.to};
        c.earlyAbandon = earlyAbandon;
        c.tonormalize = tonormalize;
        // Each shape takes four numbers, one per switch setting, so case 13 is shape 3 (one row,
        // left out) with early abandoning on and normalizing off.
        expectAllMatch(c, std::vector<int>(std::begin(kThreadCounts), std::end(kThreadCounts)),
                       number++, failures);
      }
  }
}

TEST(NearestNeighbours, LeftOutRowsAreThoseTheDoublesCompareIn) {
  std::mt19937_64 rng(11);
  const double bounds[] = {kNaN, -kInf, kInf, -1e300, 1e300, -3.0, -0.5, -0.0, 0.0, 0.25,
                           1.0, 1.5, 6.999999999999999, 7.0, 7.5, 9.0, 10.0, 11.0};
  // With 0 rows the inner loop has nothing to compare, so only the call itself is exercised.
  for (const std::int32_t rows : {0, 1, 10}) {
    for (const double from : bounds)
      for (const double to : bounds) {
        const quorlex::LeftOutRows out = quorlex::leftOutRows(from, to, rows);
        for (std::int32_t j = 0; j < rows; ++j) {
          const double row = j;
          EXPECT_EQ(from <= row && row < to, out.begin <= j && j < out.end)
              << "row " << j << " of " << rows << ", from " << from << ", to " << to;
        }
      }
  }
}

TEST(NearestNeighbours, SelectionKeepsTheReferenceWhereCountsOutgrowExactIntegers) {
  // About 2^31 rows of 2^30 columns make some 2^61 steps for one row of X, far past 2^53, up to
  // which a double holds every whole number. This check stands before the skip because it needs no
  // fast kernel.
  EXPECT_EQ(quorlex::referenceNeighbourKernel().scan,
            quorlex::selectNeighbourKernel(INT32_MAX, 1 << 30).scan);
  const std::vector<NeighbourKernel> fast = quorlex::supportedNeighbourKernels();
  if (fast.empty()) GTEST_SKIP() << "no fast kernel here";
  // 20000 * 300 is 6 million, well within exact range, so the choice has to be the first kernel of
  // the supported list. The order of that list therefore matters.
  EXPECT_EQ(fast.front().scan, quorlex::selectNeighbourKernel(20000, 300).scan);
}

// The public entry point: its own choice of kernel and split.
TEST(NearestNeighbours, TheEntryPointMatchesTheReference) {
  std::mt19937_64 rng(99);
  for (int n = 0; n < 20; ++n) {
    const Case c = tallCase(rng);
    for (const int t : {1, 4, 16}) {
      std::vector<double> out(3 * static_cast<std::size_t>(c.rowsX));
      // No kernel or split options are passed, only the number of threads, so what is compared is
      // whatever the library picks for itself.
      quorlex::findNearestNeighbours(c.search(), t, quorlex::StopCheck{}, out.data());
      EXPECT_EQ("", difference(reference(c), out)) << c.describe() << ", " << t << " threads";
    }
  }
}

// A big enough search for every thread to get pieces, and for stop checks.
Case bigCase() {
  std::mt19937_64 rng(3);
  // Serves only as a start: sizes, values, bounds and switches are all set anew below. An X it may
  // have filled is ignored, since sameArray makes search() point at DB.
  Case c = tallCase(rng);
  c.rowsDB = c.rowsX = 2000;
  c.dimension = 64;
  c.sameArray = true;
  c.DB.resize(static_cast<std::size_t>(c.rowsDB) * c.dimension);
  double level = 0.0;
  std::normal_distribution<double> step(0.0, 1.0);
  // Overwrites every value, those kept by resize included, so none of the NaN or infinities from
  // tallCase remain.
  for (double& v : c.DB) v = level += step(rng);
  // Scalar bounds, not relative to the row: DB rows 0, 1 and 2 are left out for every row of X.
  // They also replace per-row bounds that would be too short for the 2000 rows set above.
  c.from = {-2.0};
  c.to = {3.0};
  // Without abandoning, the work does not depend on the values: 2000 rows against 1997 over 64
  // columns is about 256 million terms.
  c.earlyAbandon = false;
  c.tonormalize = true;
  return c;
}

TEST(NearestNeighbours, AThreadThatCannotStartLeavesTheResultAsItWas) {
  const Case c = bigCase();
  const std::vector<double> expected = reference(c);
  for (const NeighbourKernel& kernel : quorlex::supportedNeighbourKernels())
    for (const int failing : {0, 1, 2, 6}) {
      quorlex::SplitOptions split = threads(7);
      // Losing a thread must not surface as an error or as missing rows. An exception would escape
      // run() and fail the test, and a row nobody took over would still hold run()'s fill value.
      split.failingStart = failing;
      EXPECT_EQ("", difference(expected, run(c, kernel, split)))
          << kernel.name << ", start " << failing << " of 7 fails";
    }
}

// Says stop at its k-th question and remembers whether any came from
// another thread than the one that made it.
struct StopAfter {
  long k;
  // Atomic so that a question wrongly put by a worker thread is recorded without a data race,
  // rather than upsetting the very test that looks for it.
  std::atomic<long> asked{0};
  // Taken when the object is made, so it has to be made on the thread that then calls the search.
  std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> askedElsewhere{false};

  static bool requested(void* self) {
    StopAfter& s = *static_cast<StopAfter*>(self);
    if (std::this_thread::get_id() != s.caller) s.askedElsewhere = true;
    // The count is raised before the comparison, so k = 1 stops at the first question. Later
    // questions also get a yes.
    return ++s.asked >= s.k;
  }
};

TEST(NearestNeighbours, AStopCheckThatFiresInterruptsAndReleasesEverything) {
  const Case c = bigCase();
  const NeighbourKernel kernel = quorlex::selectNeighbourKernel(c.rowsDB, c.dimension);
  for (const int t : {1, 4})
    for (const long k : {1L, 2L, 3L, 10L}) {
      SCOPED_TRACE(std::to_string(t) + " threads, stop at check " + std::to_string(k));
      StopAfter stop{k};
      quorlex::SplitOptions split = threads(t);
      // The search has to ask k times before it is done, or nothing is thrown and the test fails.
      // The size of bigCase and a polling interval of 0 are there to give it enough occasions, up
      // to the tenth.
      split.pollMicroseconds = 0;
      const long before = quorlex_test::liveBlocks();
      EXPECT_THROW(run(c, kernel, split, quorlex::StopCheck{StopAfter::requested, &stop}),
                   quorlex::Interrupted);
      // The result vector inside run() is freed as the exception passes through, so a block still
      // alive here was left by the search.
      EXPECT_EQ(before, quorlex_test::liveBlocks());
      EXPECT_FALSE(stop.askedElsewhere);
      EXPECT_GE(stop.asked.load(), k);
    }
}

TEST(NearestNeighbours, AStopCheckThatNeverFiresIsAskedOnTheCallingThreadOnly) {
  const Case c = bigCase();
  const NeighbourKernel kernel = quorlex::selectNeighbourKernel(c.rowsDB, c.dimension);
  for (const int t : {1, 4}) {
    // A limit no count can reach in practice, so the check answers no throughout and the full
    // result is expected.
    StopAfter stop{std::numeric_limits<long>::max()};
    quorlex::SplitOptions split = threads(t);
    split.pollMicroseconds = 0;
    EXPECT_EQ("", difference(reference(c),
                             run(c, kernel, split, quorlex::StopCheck{StopAfter::requested, &stop})));
    EXPECT_FALSE(stop.askedElsewhere);
    // Without at least one question, the check on the calling thread would pass without having
    // tested anything.
    EXPECT_GT(stop.asked.load(), 0);
  }
}

struct Outcome {
  bool threw;
  long leftBehind;
  long made;
};

// Runs the call with its k-th allocation set to fail; k = 0 lets all of them succeed and serves to
// count them. Only std::bad_alloc is taken as the expected failure. The call arrives already
// wrapped in std::function, so an allocation for the wrapping comes before the counting starts.
Outcome runFailing(long k, const std::function<void()>& call) {
  const long before = quorlex_test::liveBlocks();
  quorlex_test::failAllocation(k);
  bool threw = false;
  try {
    call();
  } catch (const std::bad_alloc&) {
    threw = true;
  }
  // Read right after the call, before the allocator is set back, so that the count is that of the
  // call.
  const long made = quorlex_test::allocationsMade();
  quorlex_test::failAllocation(0);
  return {threw, quorlex_test::liveBlocks() - before, made};
}

// Every allocation of the search failed in turn, the workers' too: each
// gives std::bad_alloc and leaves no block behind.
TEST(NearestNeighbours, EveryAllocationFailureReleasesEverything) {
  // Small: the reference allocates a result per pair. Three pieces of X rows.
  std::mt19937_64 rng(8);
  Case c;
  c.rowsX = 60;
  c.rowsDB = 30;
  c.dimension = 5;
  std::uniform_int_distribution<int> small(-2, 2);
  c.DB.resize(static_cast<std::size_t>(c.rowsDB) * c.dimension);
  for (double& v : c.DB) v = small(rng);
  c.tonormalize = true;
  for (const bool sameArray : {false, true})
    for (const NeighbourKernel& kernel : kernelsUnderTest())
      for (const int t : {1, 3}) {
        c.sameArray = sameArray;
        if (sameArray) c.rowsX = c.rowsDB;
        if (!sameArray) {
          // The passes with X as DB cut rowsX to 30, so the size is set in each round, and the
          // per-row bounds below are resized to match.
          c.rowsX = 60;
          c.X.resize(static_cast<std::size_t>(c.rowsX) * c.dimension);
          for (double& v : c.X) v = small(rng);
        }
        c.from.resize(static_cast<std::size_t>(c.rowsX));
        c.to.resize(static_cast<std::size_t>(c.rowsX));
        for (std::int32_t i = 0; i < c.rowsX; ++i) {
          // Each row leaves out the DB row of its own number. When X has 60 rows and DB 30, the
          // ranges from row 30 on lie past the end and leave out nothing.
          c.from[i] = i;
          c.to[i] = i + 1.0;
        }
        SCOPED_TRACE(std::string(kernel.name) + ", " + std::to_string(t) + " threads" +
                     (sameArray ? ", X is DB" : ""));
        // Allocated outside the call, so it is neither counted nor made to fail.
        std::vector<double> out(3 * static_cast<std::size_t>(c.rowsX));
        const auto call = [&] {
          quorlex::findNearestNeighboursWith(kernel, c.search(), threads(t), quorlex::StopCheck{},
                                             out.data());
        };
        // The clean run gives the number of allocations to go through. The assertions stop the
        // test if that run already fails or leaks, or if it allocates nothing, in which case the
        // loop below would check nothing.
        const Outcome clean = runFailing(0, call);
        ASSERT_FALSE(clean.threw);
        ASSERT_EQ(0, clean.leftBehind);
        ASSERT_GT(clean.made, 0);
        // If the clean run made 12 allocations, this fails the 1st to the 12th in turn. It relies
        // on each repeat allocating at least as often as the clean run, on several threads too: a
        // k that is never reached throws nothing and is reported.
        for (long k = 1; k <= clean.made; ++k) {
          const Outcome failed = runFailing(k, call);
          EXPECT_TRUE(failed.threw) << "allocation " << k << " of " << clean.made;
          EXPECT_EQ(0, failed.leftBehind) << "allocation " << k << " of " << clean.made;
        }
      }
}

TEST(NearestNeighbours, TheProcessMayRunOnAThreadAtLeast) {
  const int count = quorlex::processThreadCount();
  EXPECT_GE(count, 1);
  // 65536 is only a plausibility limit, to catch a count that is nonsense rather than merely
  // large.
  EXPECT_LE(count, 1 << 16);
}

}  // namespace
