// The fast exact scan, written once over a vector type V and compiled once per
// instruction set (nearest_pair_sse2.cpp, nearest_pair_avx2.cpp, each with its
// own flags). Everything here has internal linkage, so no copy compiled for
// one instruction set can be linked into another's code.
//
// Exactness: each lane sums one pair, term by term in the reference's order,
// with the same subtraction, product and sum per term; lanes run across
// pairs, never across a row. Under early abandoning a lane's stop is the
// reference's: a term is counted only when the test before it,
// !(bestSoFar < sum), passes and every earlier one did; lanes that have
// stopped may go on computing beside the others, but those terms are never
// counted, and a stopped sum stays above the threshold (or turns NaN), so it
// never wins. Integer term counts and the lane with the first smallest sum
// replace the reference's double sums of counts and its sequential
// comparisons, with the same results. One X row's scan runs batches of DB
// rows with the threshold of the batch's start; the first pair in scan order
// whose sum falls below it ends the batch, so every pair before it saw
// exactly the reference's threshold, and the scan restarts after it with the
// new best. A group of X rows gives each lane a threshold of its own, which
// falls to each new best along its row as the reference's does: lane 0
// starts from the best so far, each later lane from a guess of the best the
// rows before it leave, and a lane is kept only when its guess equals that
// best, bit for bit, so every kept lane saw exactly the reference's
// thresholds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include <xmmintrin.h>

#include "core/kernels/kernels.h"

namespace quorlex {
namespace {

// ---- Shapes ----
//
// The constants below hold for every instruction set; the vector types give
// the rest (vector_sse2.h, vector_avx2.h: kGroupVectors, kTileVectors,
// kTileRows, kRowVectors, each explained there). They decide only how much
// work runs between tests and how far ahead memory is fetched, never which
// terms are counted, so no value here can change a result.

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Terms between the tests whether every lane of a batch or group has
// stopped (a group's first block is half as long, see groupPair). A lane
// that has stopped computes on until the next test, uncounted; testing more
// often costs more than it saves, testing less often wastes more terms. On
// AVX2 with groups of 12 rows, when every block was 8 terms, each measured
// against 8 on the benchmark's rows (interleaved medians of 9 runs): blocks
// of 4 took 305.7 ms against 283.9, blocks of 16 278.3 against 264.9 on the
// uniform vectors of dimension 64, and neither was faster on the windows.
constexpr int kBlock = 8;

// Under early abandoning a group of X rows meets each DB row for a few
// terms and moves on, so the next DB rows are fetched ahead: the row kAhead
// rows on, its first kPrefetchValues values (8 cache lines from the row's
// start, where every pair begins); the processor's own prefetcher follows a
// row that goes on.
constexpr std::int32_t kAhead = 8;
constexpr std::int32_t kPrefetchValues = 64;

// One X row against DB rows (scanRow) reads little of most rows before they
// stop, and a batch is soon done: the first values of the rows kRowAhead
// ahead are fetched, and the processor's own prefetcher follows a row that
// goes on. On 1 x 100,000 windows of 256: 3.8-5.0 ms against 4.7-6.0 ms for
// the next batch's first 64 values (noisy, on a shared machine); more values
// a row (24 to 64) or other distances (16, 48, 64 rows) were no faster.
constexpr std::int32_t kRowAhead = 32;
constexpr std::int32_t kRowPrefetchValues = 16;

// Without early abandoning every pair runs to the end: the rows of the next
// tile are fetched while this one runs, their first kTilePrefetchValues
// values (all of a row of up to 128; DB seldom fits in the cache).
constexpr std::int32_t kTilePrefetchValues = 128;

// ---- Helpers every scan shares ----

// Whether any lane of the NV vectors has not stopped.
template <class V, int NV>
bool anyAlive(const typename V::F (&alive)[NV]) {
  int bits = 0;
  for (int v = 0; v < NV; ++v) bits |= V::bits(alive[v]);
  return bits != 0;
}

// Lanes whose sum fell below the threshold, lane v * kLanes + l as bit.
template <class V, int NV>
unsigned belowThreshold(const typename V::F (&sum)[NV], typename V::F threshold) {
  unsigned bits = 0;
  for (int v = 0; v < NV; ++v)
    bits |= static_cast<unsigned>(V::bits(V::less(sum[v], threshold))) << (v * V::kLanes);
  return bits;
}

// The lowest set bit's place; `bits` is not zero.
inline int lowestBit(unsigned bits) {
  int lane = 0;
  while ((bits & 1u) == 0) {
    bits >>= 1;
    ++lane;
  }
  return lane;
}

// How many DB rows of `workPerRow` make a stretch of the stop check, in
// whole multiples of `multiple`: rounded up, so that each chunk of them ends
// a stretch and asks.
inline std::int32_t rowsPerStretch(std::uint64_t stretch, std::uint64_t workPerRow,
                                   std::int32_t multiple) {
  const std::uint64_t perMultiple = workPerRow * static_cast<std::uint64_t>(multiple);
  const std::uint64_t multiples = stretch / perMultiple + (stretch % perMultiple != 0 ? 1 : 0);
  const std::uint64_t most = static_cast<std::uint64_t>(INT32_MAX / multiple);
  return static_cast<std::int32_t>(multiples < 1 ? 1 : multiples < most ? multiples : most) *
         multiple;
}

// One term for one vector of pairs: the test made before it, then the term.
template <class V, bool kAbandon>
inline void addTerm(typename V::F x, typename V::F y, typename V::F threshold,
                    typename V::F& sum, typename V::F& alive, typename V::I& count) {
  if (kAbandon) {
    alive = V::andMask(alive, V::notLess(threshold, sum));
    count = V::countAlive(count, alive);
  }
  const typename V::F d = V::sub(x, y);
  sum = V::add(sum, V::mul(d, d));
}

// Two terms, (a0 - b0)^2 and then (a1 - b1)^2, with the test before the
// first only: its pass is counted, and the sum after the first term is kept
// while the tests pass (see termsFromEvenTests).
template <class V>
inline void addTermPairTestingFirst(typename V::F a0, typename V::F b0, typename V::F a1,
                                    typename V::F b1, typename V::F threshold, typename V::F& sum,
                                    typename V::I& count, typename V::F& afterPassed) {
  const typename V::F passed = V::notLess(threshold, sum);
  count = V::countAlive(count, passed);
  const typename V::F d0 = V::sub(a0, b0);
  sum = V::add(sum, V::mul(d0, d0));
  afterPassed = V::select(passed, sum, afterPassed);
  const typename V::F d1 = V::sub(a1, b1);
  sum = V::add(sum, V::mul(d1, d1));
}

// With the test made before the even terms only, each lane's count of the
// tests that passed, e, becomes its count of terms: e + (e - 1) + [the sum
// after term 2e - 2 passes]. The sums never decrease (none is NaN), so every
// odd term before 2e - 1 passed too; afterPassed holds the sum after term
// 2e - 2. A lane that never passed (e = 0, afterPassed still 0, its
// threshold not negative) keeps 0.
template <class V>
typename V::I termsFromEvenTests(typename V::I passed, typename V::F threshold,
                                 typename V::F afterPassed) {
  return V::lessOne(V::countAlive(V::addCount(passed, passed), V::notLess(threshold, afterPassed)));
}

// The first `most` values of a row into the cache, one prefetch per cache
// line of 8 values.
void prefetchRow(const double* row, std::int32_t dimension, std::int32_t most = kPrefetchValues) {
  for (std::int32_t k = 0; k < dimension && k < most; k += 8)
    _mm_prefetch(reinterpret_cast<const char*>(row + k), _MM_HINT_T0);
}

// The next (up to) `most` DB rows from j on that are not left out; moves j
// past them. Returns how many it took.
inline int takeRows(const double* const* DB, std::int32_t rowCountDB, std::int32_t excluded, int most,
             std::int32_t& j, const double** rows, std::int32_t* rowOf) {
  int n = 0;
  for (; n < most && j < rowCountDB; ++j) {
    if (j == excluded) continue;
    rows[n] = DB[j];
    rowOf[n++] = j;
  }
  return n;
}

// Rows x0 .. x0 + G - 1 of X, value k of row x0 + g at xt[k * G + g].
template <int G>
void transposeGroup(const double* const* X, std::int32_t x0, std::int32_t dimension,
                    double* xt) {
  for (int g = 0; g < G; ++g) {
    const double* row = X[x0 + g];
    for (std::int32_t k = 0; k < dimension; ++k)
      xt[static_cast<std::ptrdiff_t>(k) * G + g] = row[k];
  }
}

// ---- One row of X against DB rows, DB rows across the lanes ----
//
// A batch is G = NV * kLanes DB rows (fewer at the end), one per lane, read
// column by column; all of a batch runs with the threshold of its start.

// A batch's lanes before its first term: the first n alive with a sum of
// zero, the unused ones NaN, which is never below the threshold.
template <class V, int NV>
void startBatch(int n, typename V::F (&sum)[NV], typename V::F (&alive)[NV],
                typename V::I (&count)[NV]) {
  for (int v = 0; v < NV; ++v) {
    alive[v] = V::firstLanes(n - v * V::kLanes);
    sum[v] = V::select(alive[v], V::zero(), V::set1(kNaN));
    count[v] = V::zeroCount();
  }
}

// Terms k and k + 1 of x against every lane's row.
template <class V, int NV, bool kAbandon>
void addTermPairToBatch(const double* x, const double* const* rows, std::int32_t k,
                        typename V::F threshold, typename V::F (&sum)[NV],
                        typename V::F (&alive)[NV], typename V::I (&count)[NV]) {
  constexpr int L = V::kLanes;
  const typename V::F x0 = V::broadcast(x + k);
  const typename V::F x1 = V::broadcast(x + k + 1);
  for (int v = 0; v < NV; ++v) {
    typename V::F y0, y1;
    V::columnPair(rows + v * L, k, y0, y1);
    addTerm<V, kAbandon>(x0, y0, threshold, sum[v], alive[v], count[v]);
    addTerm<V, kAbandon>(x1, y1, threshold, sum[v], alive[v], count[v]);
  }
}

// Term k of x alone against every lane's row: the last of an odd dimension.
template <class V, int NV, bool kAbandon>
void addLastTermToBatch(const double* x, const double* const* rows, std::int32_t k,
                        typename V::F threshold, typename V::F (&sum)[NV],
                        typename V::F (&alive)[NV], typename V::I (&count)[NV]) {
  const typename V::F x0 = V::broadcast(x + k);
  for (int v = 0; v < NV; ++v)
    addTerm<V, kAbandon>(x0, V::column(rows + v * V::kLanes, k), threshold, sum[v], alive[v],
                         count[v]);
}

// Every term of a batch, two at a time, in blocks of kBlock terms (a single
// pair near the end, and a last term alone for an odd dimension), each
// lane's stop remembered; under early abandoning the batch ends at a block's
// start once every lane has stopped.
template <class V, int NV, bool kAbandon>
void batchRememberingStops(const double* x, const double* const* rows, int n,
                           std::int32_t dimension, typename V::F threshold,
                           typename V::F (&sum)[NV], typename V::I (&count)[NV]) {
  typename V::F alive[NV];
  startBatch<V, NV>(n, sum, alive, count);
  std::int32_t k = 0;
  while (k < dimension) {
    if (kAbandon && !anyAlive<V, NV>(alive)) break;
    const std::int32_t steps = dimension - k >= kBlock ? kBlock : 2;
    for (std::int32_t t = 0; t < steps && k + 1 < dimension; t += 2, k += 2)
      addTermPairToBatch<V, NV, kAbandon>(x, rows, k, threshold, sum, alive, count);
    if (k + 1 == dimension) {
      addLastTermToBatch<V, NV, kAbandon>(x, rows, k, threshold, sum, alive, count);
      ++k;
    }
  }
}

// The same batch under early abandoning with the test before every second
// term only and no memory of stopped lanes, as groupPair counts (see there):
// exact while no lane's sum turns NaN, which the caller checks. Unused lanes
// start at +infinity, which never passes a test and is never below.
template <class V, int NV>
void batchTestingOnce(const double* x, const double* const* rows, int n, std::int32_t dimension,
                      typename V::F threshold, typename V::F (&sum)[NV],
                      typename V::I (&count)[NV]) {
  using F = typename V::F;
  constexpr int L = V::kLanes;
  F afterPassed[NV];
  for (int v = 0; v < NV; ++v) {
    sum[v] = V::select(V::firstLanes(n - v * L), V::zero(),
                       V::set1(std::numeric_limits<double>::infinity()));
    count[v] = V::zeroCount();
    afterPassed[v] = V::zero();
  }
  std::int32_t k = 0;
  const std::int32_t pairsEnd = dimension - dimension % 2;
  while (k < pairsEnd) {
    const std::int32_t blockEnd = pairsEnd - k >= kBlock ? k + kBlock : pairsEnd;
    for (; k < blockEnd; k += 2) {
      const F x0 = V::broadcast(x + k);
      const F x1 = V::broadcast(x + k + 1);
      for (int v = 0; v < NV; ++v) {
        F y0, y1;
        V::columnPair(rows + v * L, k, y0, y1);
        addTermPairTestingFirst<V>(x0, y0, x1, y1, threshold, sum[v], count[v], afterPassed[v]);
      }
    }
    F passing = V::notLess(threshold, sum[0]);
    for (int v = 1; v < NV; ++v) passing = V::orMask(passing, V::notLess(threshold, sum[v]));
    if (V::bits(passing) == 0) break;
  }
  if (k > 0)
    for (int v = 0; v < NV; ++v)
      count[v] = termsFromEvenTests<V>(count[v], threshold, afterPassed[v]);
  if (k + 1 == dimension) {
    const F xk = V::broadcast(x + k);
    for (int v = 0; v < NV; ++v) {
      count[v] = V::countAlive(count[v], V::notLess(threshold, sum[v]));
      const F d = V::sub(xk, V::column(rows + v * L, k));
      sum[v] = V::add(sum[v], V::mul(d, d));
    }
  }
}

// Without early abandoning the threshold plays no part: the batch's first
// smallest sum in order, if below the best, is the new best, and every pair
// counts `dimension` terms.
inline void keepBatchSmallest(const double* sums, int n, std::int32_t i, const std::int32_t* rowOf,
                              std::int32_t dimension, ScanState& state) {
  for (int g = 0; g < n; ++g) {
    if (sums[g] < state.bestSoFar) {
      state.bestSoFar = sums[g];
      state.posX = i;
      state.posDB = rowOf[g];
    }
  }
  state.operations += static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(dimension);
}

// Under early abandoning: the first pair whose sum fell below the batch's
// threshold is the new best, and only the pairs up to it count their terms;
// the pairs after it run again with the new best, so j moves back to the
// row after it.
template <class V, int NV>
void keepBatchFirstBelow(const typename V::F (&sum)[NV], typename V::F threshold,
                         const double* sums, const std::uint64_t* terms, int n, std::int32_t i,
                         const std::int32_t* rowOf, std::int32_t& j, ScanState& state) {
  const unsigned below = belowThreshold<V, NV>(sum, threshold);
  const int last = below == 0 ? n - 1 : lowestBit(below);
  for (int g = 0; g <= last; ++g) state.operations += terms[g];
  if (below != 0) {
    state.bestSoFar = sums[last];
    state.posX = i;
    state.posDB = rowOf[last];
    j = rowOf[last] + 1;
  }
}

// Row i of X against DB rows from `from` on, with early abandoning when
// kAbandon; updates `state`. Batch by batch: take the next G rows not left
// out, fetch the rows ahead, start the lanes, add the terms, keep what the
// batch found.
template <class V, int NV, bool kAbandon>
void scanRow(const double* x, std::int32_t i, std::int32_t from, const double* const* DB,
             std::int32_t rowCountDB, std::int32_t dimension, std::int32_t excluded,
             ScanState& state) {
  using F = typename V::F;
  using I = typename V::I;
  constexpr int L = V::kLanes;
  constexpr int G = NV * L;
  static_assert(kRowAhead >= G, "a batch's rows are fetched before it starts");
  // The first kRowPrefetchValues values of the kRowAhead rows from `from` on.
  for (std::int64_t p = from; p < std::int64_t{from} + kRowAhead && p < rowCountDB; ++p)
    prefetchRow(DB[p], dimension, kRowPrefetchValues);
  std::int32_t j = from;
  while (j < rowCountDB) {
    const double* rows[G];
    std::int32_t rowOf[G];
    const int n = takeRows(DB, rowCountDB, excluded, G, j, rows, rowOf);
    if (n == 0) return;
    for (int g = n; g < G; ++g) rows[g] = x;  // unused lanes: read something valid
    // Up to kRowAhead rows past those taken (at most G more since the last batch).
    for (std::int64_t p = std::int64_t{j} + kRowAhead - G; p < std::int64_t{j} + kRowAhead && p < rowCountDB; ++p)
      prefetchRow(DB[p], dimension, kRowPrefetchValues);

    const F threshold = V::set1(state.bestSoFar);
    F sum[NV];
    I count[NV];
    if (kAbandon) {
      batchTestingOnce<V, NV>(x, rows, n, dimension, threshold, sum, count);
      // A lane that stopped and then turned NaN would have passed again.
      F nan = V::nanLanes(sum[0]);
      for (int v = 1; v < NV; ++v) nan = V::orMask(nan, V::nanLanes(sum[v]));
      if (V::bits(nan) != 0)
        batchRememberingStops<V, NV, true>(x, rows, n, dimension, threshold, sum, count);
    } else {
      batchRememberingStops<V, NV, false>(x, rows, n, dimension, threshold, sum, count);
    }

    double sums[G];
    std::uint64_t terms[G];
    for (int v = 0; v < NV; ++v) {
      V::store(sums + v * L, sum[v]);
      V::storeCount(terms + v * L, count[v]);
    }
    if (!kAbandon) {
      keepBatchSmallest(sums, n, i, rowOf, dimension, state);
      continue;
    }
    keepBatchFirstBelow<V, NV>(sum, threshold, sums, terms, n, i, rowOf, j, state);
  }
}

// scanRow over DB rows from `from` on in chunks of a stretch of the stop
// check each, asked before each chunk: asked inside scanRow's loop, it cost
// the single query some 15%. Where a chunk ends only changes where a batch
// ends, which the results never depend on.
template <class V, bool kAbandon>
void scanRowInStretches(const double* x, std::int32_t i, std::int32_t from,
                        const double* const* DB, std::int32_t rowCountDB, std::int32_t dimension,
                        std::int32_t excluded, ScanState& state, StopPoller& poller) {
  const std::int32_t chunk = rowsPerStretch(poller.stretch(), pairsWork(1, dimension), 1);
  for (std::int32_t j = from; j < rowCountDB;) {
    const std::int32_t end = rowCountDB - j > chunk ? j + chunk : rowCountDB;
    poller.charge(pairsWork(static_cast<std::uint64_t>(end - j), dimension));
    scanRow<V, V::kRowVectors, kAbandon>(x, i, j, DB, end, dimension, excluded, state);
    j = end;
  }
}

// ---- A group of X rows against every DB row, under early abandoning ----
//
// A group is G = NV * kLanes rows of X, transposed into xt (transposeGroup),
// one per lane; each DB row is broadcast to the lanes.

template <int G>
struct GroupOutcome {
  std::uint64_t terms[G];     // each lane's terms over every DB row
  std::int32_t lastBelow[G];  // the last DB row whose sum fell below the lane's threshold, or -1
  double best[G];             // the lane's threshold at the end: its start, or that row's sum
};

// One block of kTerms terms (even) of groupPair from k on, the test before
// every second term; moves k past it. Returns whether a lane has not stopped.
template <class V, int NV, int kTerms>
bool groupBlock(const double* xt, const double* y, const typename V::F (&threshold)[NV],
                std::int32_t& k,
                typename V::F (&sum)[NV], typename V::I (&terms)[NV],
                typename V::F (&afterPassed)[NV]) {
  using F = typename V::F;
  constexpr int G = NV * V::kLanes;
  for (int t = 0; t < kTerms; t += 2, k += 2) {
    const F y0 = V::broadcast(y + k);
    const F y1 = V::broadcast(y + k + 1);
    const double* xk = xt + static_cast<std::ptrdiff_t>(k) * G;
    for (int v = 0; v < NV; ++v) {
      addTermPairTestingFirst<V>(y0, V::load(xk + v * V::kLanes), y1,
                                 V::load(xk + G + v * V::kLanes), threshold[v], sum[v],
                                 terms[v], afterPassed[v]);
    }
  }
  F alive = V::notLess(threshold[0], sum[0]);
  for (int v = 1; v < NV; ++v) alive = V::orMask(alive, V::notLess(threshold[v], sum[v]));
  return V::bits(alive) != 0;
}

// The terms of one DB row against the group, each counted when its lane's
// test passes; threshold[v] holds the thresholds of vector v's lanes, none
// negative in a lane whose count is used (the first test is taken as
// passed). The test alone suffices, with no memory of stopped lanes, while a
// lane's sum is not NaN: a stopped sum lies above the threshold and never
// decreases. A stopped lane whose sum turns NaN would pass again, so a pair
// that ends with a NaN sum is redone by groupPairStopped.
//
// In whole blocks the test runs before every second term only. The sums grow
// monotonically, so with e passing tests before the even terms 0, 2, ..,
// 2e - 2, every odd term before 2e - 1 passes too, and term 2e - 1 passes
// when the sum after term 2e - 2 does: that sum is kept while the tests pass.
// Each term is y - x, the exact negation of x - y (rounding to nearest is
// symmetric), so its square has the same bits, and x comes straight from
// memory into the subtraction.
template <class V, int NV>
void groupPair(const double* xt, const double* y, std::int32_t dimension,
               const typename V::F (&threshold)[NV], typename V::F (&sum)[NV],
               typename V::I (&terms)[NV]) {
  using F = typename V::F;
  constexpr int G = NV * V::kLanes;
  F afterPassed[NV];
  std::int32_t k = 0;
  bool goOn = true;
  if (dimension >= kBlock / 2) {
    // A short first block: where most pairs stop within a few terms, the
    // group need not run a whole block for them. Its first test passes in
    // every lane whose threshold is not negative (0 is not above it), so
    // the first two terms run untested, the first from a sum of 0 (0 + s
    // is s).
    const F y0 = V::broadcast(y);
    const F y1 = V::broadcast(y + 1);
    for (int v = 0; v < NV; ++v) {
      const F d0 = V::sub(y0, V::load(xt + v * V::kLanes));
      afterPassed[v] = V::mul(d0, d0);
      const F d1 = V::sub(y1, V::load(xt + G + v * V::kLanes));
      sum[v] = V::add(afterPassed[v], V::mul(d1, d1));
      terms[v] = V::countAlive(V::zeroCount(), V::allLanes());
    }
    k = 2;
    goOn = groupBlock<V, NV, kBlock / 2 - 2>(xt, y, threshold, k, sum, terms, afterPassed);
  } else {
    for (int v = 0; v < NV; ++v) {
      sum[v] = V::zero();
      terms[v] = V::zeroCount();
      afterPassed[v] = V::zero();
    }
  }
  while (goOn && dimension - k >= kBlock)
    goOn = groupBlock<V, NV, kBlock>(xt, y, threshold, k, sum, terms, afterPassed);
  if (k > 0)
    for (int v = 0; v < NV; ++v)
      terms[v] = termsFromEvenTests<V>(terms[v], threshold[v], afterPassed[v]);
  for (; goOn && k < dimension; ++k) {
    const F yk = V::broadcast(y + k);
    for (int v = 0; v < NV; ++v) {
      terms[v] = V::countAlive(terms[v], V::notLess(threshold[v], sum[v]));
      const F d = V::sub(yk, V::load(xt + static_cast<std::ptrdiff_t>(k) * G + v * V::kLanes));
      sum[v] = V::add(sum[v], V::mul(d, d));
    }
  }
}

// The same pair with each lane's stop remembered, for sums that turn NaN.
template <class V, int NV>
void groupPairStopped(const double* xt, const double* y, std::int32_t dimension,
                      const typename V::F (&threshold)[NV], typename V::F (&sum)[NV],
                      typename V::I (&terms)[NV]) {
  constexpr int G = NV * V::kLanes;
  typename V::F alive[NV];
  for (int v = 0; v < NV; ++v) {
    sum[v] = V::zero();
    terms[v] = V::zeroCount();
    alive[v] = V::allLanes();
  }
  for (std::int32_t k = 0; k < dimension; ++k) {
    const typename V::F yk = V::broadcast(y + k);
    for (int v = 0; v < NV; ++v)
      addTerm<V, true>(V::load(xt + static_cast<std::ptrdiff_t>(k) * G + v * V::kLanes), yk,
                       threshold[v], sum[v], alive[v], terms[v]);
  }
}

// Every DB row against the group under early abandoning, each lane from its
// own threshold, which falls to each sum below it, as the best does along
// one X row in the reference: each lane's terms and best are the
// reference's for its row, given the best it starts from.
template <class V, int NV>
void scanGroupAbandoning(const double* xt, const double* const* DB, std::int32_t rowCountDB,
                         std::int32_t dimension, std::int32_t excluded, const double* start,
                         GroupOutcome<NV * V::kLanes>& out, StopPoller& poller) {
  using F = typename V::F;
  using I = typename V::I;
  constexpr int L = V::kLanes;
  constexpr int G = NV * L;
  F threshold[NV];
  I count[NV];
  for (int v = 0; v < NV; ++v) {
    threshold[v] = V::load(start + v * L);
    count[v] = V::zeroCount();
  }
  for (int g = 0; g < G; ++g) out.lastBelow[g] = -1;
  // A copy the loop keeps in registers: the caller's would be reloaded
  // after every store to `out`.
  StopPoller rows = poller;
  for (std::int32_t j = 0; j < rowCountDB; ++j) {
    rows.charge(pairsWork(G, dimension));
    if (j + kAhead < rowCountDB) prefetchRow(DB[j + kAhead], dimension);
    if (j == excluded) continue;
    F sum[NV];
    I terms[NV];
    groupPair<V, NV>(xt, DB[j], dimension, threshold, sum, terms);
    // Most pairs end above the threshold in every lane: one test rules out
    // both rare cases, a NaN sum and a sum at or below the threshold.
    F rare = V::notLess(threshold[0], sum[0]);
    for (int v = 1; v < NV; ++v) rare = V::orMask(rare, V::notLess(threshold[v], sum[v]));
    if (V::bits(rare) == 0) {
      for (int v = 0; v < NV; ++v) count[v] = V::addCount(count[v], terms[v]);
      continue;
    }
    F nan = V::nanLanes(sum[0]);
    for (int v = 1; v < NV; ++v) nan = V::orMask(nan, V::nanLanes(sum[v]));
    if (V::bits(nan) != 0) groupPairStopped<V, NV>(xt, DB[j], dimension, threshold, sum, terms);
    for (int v = 0; v < NV; ++v) count[v] = V::addCount(count[v], terms[v]);
    unsigned below = 0;
    for (int v = 0; v < NV; ++v) {
      const F lower = V::less(sum[v], threshold[v]);
      threshold[v] = V::select(lower, sum[v], threshold[v]);
      below |= static_cast<unsigned>(V::bits(lower)) << (v * L);
    }
    for (int g = 0; g < G; ++g)
      if ((below >> g & 1u) != 0) out.lastBelow[g] = j;
  }
  poller = rows;
  for (int v = 0; v < NV; ++v) {
    V::storeCount(out.terms + v * L, count[v]);
    V::store(out.best + v * L, threshold[v]);
  }
}

// ---- A group of X rows against every DB row without early abandoning ----

// Without early abandoning: every pair runs to the end, so tiles of G X rows
// times T DB rows share their loads. Gives each lane's first smallest sum.
template <class V, int NV, int T>
void fullTile(const double* xt, const double* const* y, std::int32_t dimension,
              typename V::F (&sum)[NV][T]) {
  constexpr int L = V::kLanes;
  constexpr int G = NV * L;
  for (int v = 0; v < NV; ++v)
    for (int t = 0; t < T; ++t) sum[v][t] = V::zero();
  for (std::int32_t k = 0; k < dimension; ++k) {
    typename V::F xk[NV];
    for (int v = 0; v < NV; ++v) xk[v] = V::load(xt + static_cast<std::ptrdiff_t>(k) * G + v * L);
    for (int t = 0; t < T; ++t) {
      const typename V::F yk = V::broadcast(y[t] + k);
      for (int v = 0; v < NV; ++v) {
        // Half the subtractions on the multiply-add units balances the adders.
        const typename V::F d = v % 2 == 0 ? V::sub(xk[v], yk) : V::subOnFma(xk[v], yk);
        sum[v][t] = V::add(sum[v][t], V::mul(d, d));
      }
    }
  }
}

template <class V, int NV, int T>
void keepFirstSmallest(const typename V::F (&sum)[NV][T], const std::int32_t* rowOf,
                       typename V::F (&best)[NV], typename V::F (&bestRow)[NV]) {
  for (int t = 0; t < T; ++t) {
    const typename V::F row = V::set1(static_cast<double>(rowOf[t]));
    for (int v = 0; v < NV; ++v) {
      const typename V::F smaller = V::less(sum[v][t], best[v]);
      best[v] = V::select(smaller, sum[v][t], best[v]);
      bestRow[v] = V::select(smaller, row, bestRow[v]);
    }
  }
}

// DB rows from j up to `end` against the group in tiles of T; moves j to
// end and returns how many rows it compared.
template <class V, int NV, int T>
std::uint64_t scanTiles(const double* xt, const double* const* DB, std::int32_t end,
                        std::int32_t rowCountDB, std::int32_t dimension, std::int32_t excluded,
                        std::int32_t& j, typename V::F (&best)[NV], typename V::F (&bestRow)[NV]) {
  std::uint64_t compared = 0;
  while (j < end) {
    const double* rows[T];
    std::int32_t rowOf[T];
    const int n = takeRows(DB, end, excluded, T, j, rows, rowOf);
    // The rows of the tile after this one.
    for (int p = 0; p < T && j + p < rowCountDB; ++p)
      prefetchRow(DB[j + p], dimension, kTilePrefetchValues);
    compared += static_cast<std::uint64_t>(n);
    if (n == T) {
      typename V::F sum[NV][T];
      fullTile<V, NV, T>(xt, rows, dimension, sum);
      keepFirstSmallest<V, NV, T>(sum, rowOf, best, bestRow);
    } else {
      for (int t = 0; t < n; ++t) {
        typename V::F sum[NV][1];
        fullTile<V, NV, 1>(xt, rows + t, dimension, sum);
        keepFirstSmallest<V, NV, 1>(sum, rowOf + t, best, bestRow);
      }
    }
  }
  return compared;
}

template <class V, int NV, int T>
void scanGroupFull(const double* xt, std::int32_t x0, const double* const* DB,
                   std::int32_t rowCountDB, std::int32_t dimension, std::int32_t excluded,
                   ScanState& state, StopPoller& poller) {
  constexpr int L = V::kLanes;
  constexpr int G = NV * L;
  typename V::F best[NV], bestRow[NV];
  for (int v = 0; v < NV; ++v) {
    best[v] = V::set1(kLargestFinite);
    bestRow[v] = V::zero();
  }
  // The stop check between chunks of a stretch of whole tiles: asked inside
  // the tile loop, it cost that loop some 5%.
  const std::int32_t chunk = rowsPerStretch(poller.stretch(), pairsWork(G, dimension), T);
  std::int32_t j = 0;
  std::uint64_t compared = 0;
  while (j < rowCountDB) {
    const std::int32_t end = rowCountDB - j > chunk ? j + chunk : rowCountDB;
    poller.charge(pairsWork(static_cast<std::uint64_t>(G) * static_cast<std::uint64_t>(end - j),
                            dimension));
    compared += scanTiles<V, NV, T>(xt, DB, end, rowCountDB, dimension, excluded, j, best, bestRow);
  }
  double bests[G], bestRows[G];
  for (int v = 0; v < NV; ++v) {
    V::store(bests + v * L, best[v]);
    V::store(bestRows + v * L, bestRow[v]);
  }
  for (int g = 0; g < G; ++g) {
    if (bests[g] < state.bestSoFar) {
      state.bestSoFar = bests[g];
      state.posX = x0 + g;
      state.posDB = static_cast<std::int32_t>(bestRows[g]);
    }
  }
  state.operations += G * compared * static_cast<std::uint64_t>(dimension);
}

// ---- The whole scan ----

// The sum of one pair over every term, added in the reference's order.
inline double wholeSum(const double* x, const double* y, std::int32_t dimension) {
  double sum = 0.0;
  for (std::int32_t k = 0; k < dimension; ++k) {
    const double d = x[k] - y[k];
    sum = sum + d * d;
  }
  return sum;
}

// The thresholds the lanes of a group start from: lane 0 the best so far,
// exact; each further lane a guess of the best the rows before it leave.
// New bests come in runs, row after row, each near the DB row after the
// last (in overlapping windows, along a diagonal), so the guess follows the
// best's diagonal: lane g + 1 starts from the least sum of row i + g with
// the kGuessRows DB rows from the diagonal's on, where that is below lane
// g's start, and the diagonal goes on from that DB row, else one DB row
// further. Only while a run may go on, the best found in the last G rows:
// elsewhere the lanes start from the best so far (which holds while no row
// before them finds a new best), and a group costs no more sums than its
// scan of every DB row.
constexpr std::int32_t kGuessRows = 4;

template <int G>
void guessThresholds(const double* const* X, std::int32_t i, const double* const* DB,
                     std::int32_t rowCountDB, std::int32_t dimension, std::int32_t excluded,
                     const ScanState& state, double* start) {
  start[0] = state.bestSoFar;
  const bool inRun = state.bestSoFar < kLargestFinite && i - state.posX <= G;
  // The best's diagonal at row i - 1.
  std::int64_t at = std::int64_t{state.posDB} + (i - 1 - std::int64_t{state.posX});
  for (int g = 0; g + 1 < G; ++g) {
    start[g + 1] = start[g];
    if (!inRun) continue;
    std::int64_t next = at + 1;
    for (std::int64_t j = at < 0 ? 0 : at; j < at + kGuessRows && j < rowCountDB; ++j) {
      if (j == excluded) continue;
      const double sum = wholeSum(X[i + g], DB[j], dimension);
      if (sum < start[g + 1]) {
        start[g + 1] = sum;
        next = j;
      }
    }
    at = next;
  }
}

template <class V>
void scanAbandoning(const double* const* X, std::int32_t rowCountX, const double* const* DB,
                    std::int32_t rowCountDB, std::int32_t dimension, std::int32_t excluded,
                    double* xt, ScanState& state, StopPoller& poller) {
  constexpr int NV = V::kGroupVectors;
  constexpr int G = NV * V::kLanes;
  std::int32_t i = 0;
  while (i < rowCountX) {
    if (rowCountX - i < G) {
      scanRowInStretches<V, true>(X[i], i, 0, DB, rowCountDB, dimension, excluded, state, poller);
      ++i;
      continue;
    }
    transposeGroup<G>(X, i, dimension, xt);
    double start[G];
    guessThresholds<G>(X, i, DB, rowCountDB, dimension, excluded, state, start);
    GroupOutcome<G> outcome;
    scanGroupAbandoning<V, NV>(xt, DB, rowCountDB, dimension, excluded, start, outcome, poller);
    // The lanes in order, each kept while it started from the best that the
    // lanes before it left; the group after the first that did not starts
    // at its row.
    int g = 0;
    for (; g < G && (g == 0 || start[g] == state.bestSoFar); ++g) {
      state.operations += outcome.terms[g];
      if (outcome.lastBelow[g] < 0) continue;
      state.bestSoFar = outcome.best[g];
      state.posX = i + g;
      state.posDB = outcome.lastBelow[g];
    }
    i += g;
  }
}

template <class V>
void scanFull(const double* const* X, std::int32_t rowCountX, const double* const* DB,
              std::int32_t rowCountDB, std::int32_t dimension, std::int32_t excluded,
              double* xt, ScanState& state, StopPoller& poller) {
  constexpr int G = V::kTileVectors * V::kLanes;
  std::int32_t i = 0;
  for (; rowCountX - i >= G; i += G) {
    transposeGroup<G>(X, i, dimension, xt);
    scanGroupFull<V, V::kTileVectors, V::kTileRows>(xt, i, DB, rowCountDB, dimension, excluded,
                                                    state, poller);
  }
  for (; i < rowCountX; ++i)
    scanRowInStretches<V, false>(X[i], i, 0, DB, rowCountDB, dimension, excluded, state, poller);
}

// V gives the shapes: kGroupVectors vectors of X rows per group under early
// abandoning, tiles of kTileVectors vectors of X rows times kTileRows DB rows
// without it, kRowVectors vectors of DB rows for one X row. `stop` is asked
// between batches of pairs, before each runs; the scratch block is released
// when it stops the scan.
template <class V>
NearestPairResult scanNearestPair(const double* const* X, std::int32_t rowCountX, double indX,
                                  const double* const* DB, std::int32_t rowCountDB,
                                  std::int32_t dimension, bool earlyAbandon,
                                  const StopCheck& stop) {
  const int G = (earlyAbandon ? V::kGroupVectors : V::kTileVectors) * V::kLanes;
  ScanState state = startScan();
  StopPoller poller(stop);
  const std::int32_t excluded = excludedRow(indX, rowCountDB);
  const ScratchBuffer xt(rowCountX >= G ? static_cast<std::uint64_t>(G) *
                                              static_cast<std::uint64_t>(dimension)
                                        : 0);
  if (earlyAbandon)
    scanAbandoning<V>(X, rowCountX, DB, rowCountDB, dimension, excluded, xt.values, state,
                      poller);
  else
    scanFull<V>(X, rowCountX, DB, rowCountDB, dimension, excluded, xt.values, state, poller);
  return finishScan(state);
}

}  // namespace
}  // namespace quorlex
