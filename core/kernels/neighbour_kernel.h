// Each row's nearest neighbour on vectors, written once over a vector type V
// and compiled once per instruction set (nearest_neighbours_sse2.cpp,
// nearest_neighbours_avx2.cpp, each with its own flags). Everything here has
// internal linkage, as in scan_kernel.h, whose pair loops it shares.
//
// A group's X rows lie across the lanes, and each lane keeps its own best
// and its own left-out rows: no lane waits for another, and a new best
// restarts nothing. Exactness is scan_kernel.h's, lane by lane: a lane sums
// its pair term by term in the reference's order and counts a term only when
// its test before it, against the lane's own best, passes. A lane whose DB
// row is left out gets -1 as its threshold, so it stops before its first
// term, and its terms and sum are dropped. After each DB row a lane keeps
// its sum when it is below its best (ordered: NaN never), so the first
// smallest wins as in the reference; a stopped sum lies above the best (or
// is NaN) and never wins. Without early abandoning every pair not left out
// costs `dimension` terms, and the lanes keep their first smallest sums.
// The groups of a call run over DB together, stretch by stretch, so that
// each stretch comes from memory once for all of them; a lane's state goes
// from one stretch to the next unchanged.
//
// For k > 1 (kLists) a lane's best is its row's k-th best, its threshold,
// and the rows themselves go to its row's list outside the registers
// (NeighbourLists): after each DB row the lanes whose sum fell below their
// threshold (rare once the lists are full) put it into their lists in DB
// row order, so ties keep the earlier row, and take their new thresholds.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/kernels/kernels.h"
#include "core/kernels/scan_kernel.h"

namespace quorlex {
namespace {

// ---- Shapes, and asking whether to give up ----
//
// The group and tile shapes are the vector type's (vector_sse2.h,
// vector_avx2.h), the prefetch distances scan_kernel.h's.

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The most DB rows between asks whether to give up, and so the most rows of
// a stretch (see stretchRows).
constexpr std::int32_t kRowsBetweenAsks = 256;

// The values in a stretch of DB rows, at most: 2^15 doubles, 256 kB, half
// of a core's 512 kB second-level cache on the benchmark's AMD EPYC machine,
// so that a stretch stays there while every group of a piece runs
// over it. At least 8 rows a stretch, however long the rows.
constexpr std::int32_t kStretchValues = std::int32_t{1} << 15;
constexpr std::int32_t kLeastStretchRows = 8;

// The stretches below are the hot loops: everything they call goes inline
// into them. Left to its limits on a file's growth, GCC put groupPair,
// fullTile and groupPairStopped out of line once the lists doubled the
// instantiations, and the one-neighbour search took some 1.8 times as long.
#define QUORLEX_INLINE_ALL_CALLS __attribute__((flatten))

// Called through the pointer directly: an inline helper from a header could
// leave an out-of-line copy compiled for this instruction set.
bool givenUp(const StopCheck& abandon) {
  return abandon.requested != nullptr && abandon.requested(abandon.context);
}

// ---- A group's lanes ----

// Lanes that compare DB row `row`: row < begin or row >= end.
template <class V>
typename V::F comparing(typename V::F row, typename V::F begin, typename V::F end) {
  return V::orMask(V::less(row, begin), V::notLess(row, end));
}

// A group's lanes: what carries over from one stretch of DB rows to the
// next. `count` counts terms under early abandoning, compared pairs without.
template <class V, int NV>
struct GroupLanes {
  typename V::F begin[NV], end[NV], best[NV], bestRow[NV];
  typename V::I count[NV];
};

// The first n of G lanes get rows X[0 .. n - 1]; the others repeat row 0
// and leave every DB row out.
template <class V, int NV>
void startGroup(const double* const* X, const LeftOutRows* leftOut, int n, std::int32_t dimension,
                double* xt, GroupLanes<V, NV>& lanes) {
  constexpr int G = NV * V::kLanes;
  const double* rows[G];
  double begin[G], end[G];
  for (int g = 0; g < G; ++g) {
    rows[g] = X[g < n ? g : 0];
    begin[g] = g < n ? static_cast<double>(leftOut[g].begin) : -kInfinity;
    end[g] = g < n ? static_cast<double>(leftOut[g].end) : kInfinity;
  }
  transposeGroup<G>(rows, 0, dimension, xt);
  for (int v = 0; v < NV; ++v) {
    lanes.begin[v] = V::load(begin + v * V::kLanes);
    lanes.end[v] = V::load(end + v * V::kLanes);
    lanes.best[v] = V::set1(kLargestFinite);
    lanes.bestRow[v] = V::zero();
    lanes.count[v] = V::zeroCount();
  }
}

// The first n lanes' results; with lists, their operations only.
template <class V, int NV, bool kLists>
void finishGroup(const GroupLanes<V, NV>& lanes, std::uint64_t termsPerCount, int n,
                 NeighbourResult* results) {
  constexpr int L = V::kLanes;
  constexpr int G = NV * L;
  double bests[G], rows[G];
  std::uint64_t counts[G];
  for (int v = 0; v < NV; ++v) {
    V::store(bests + v * L, lanes.best[v]);
    V::store(rows + v * L, lanes.bestRow[v]);
    V::storeCount(counts + v * L, lanes.count[v]);
  }
  for (int g = 0; g < n; ++g) {
    const double operations = static_cast<double>(counts[g] * termsPerCount);
    if constexpr (kLists)
      results[g].operations = operations;
    else
      results[g] = NeighbourResult{rows[g], std::sqrt(bests[g]), operations};
  }
}

// The lanes of `below` put DB row `row` with their sums into their rows'
// lists, lowest lane first, and take their new thresholds.
template <class V, int NV>
void keepInLists(const typename V::F (&sum)[NV], unsigned below, std::int32_t row,
                 const NeighbourLists& lists, typename V::F (&threshold)[NV]) {
  constexpr int L = V::kLanes;
  constexpr int G = NV * L;
  double sums[G], thresholds[G];
  for (int v = 0; v < NV; ++v) {
    V::store(sums + v * L, sum[v]);
    V::store(thresholds + v * L, threshold[v]);
  }
  for (int g = 0; g < G; ++g)
    if ((below >> g & 1u) != 0) thresholds[g] = keepNeighbour(lists, g, sums[g], row);
  for (int v = 0; v < NV; ++v) threshold[v] = V::load(thresholds + v * L);
}

// The lanes whose sum is below their threshold, lane v * kLanes + l as bit.
template <class V, int NV>
unsigned lanesBelow(const typename V::F (&sum)[NV], const typename V::F (&threshold)[NV]) {
  unsigned bits = 0;
  for (int v = 0; v < NV; ++v)
    bits |= static_cast<unsigned>(V::bits(V::less(sum[v], threshold[v]))) << (v * V::kLanes);
  return bits;
}

// ---- One stretch of DB rows against a group ----

// With early abandoning: DB rows [from, to) against the group, one at a time.
template <class V, int NV, bool kLists>
QUORLEX_INLINE_ALL_CALLS
void abandoningStretch(const double* xt, const double* const* DB, std::int32_t from,
                       std::int32_t to, std::int32_t rowCountDB, std::int32_t dimension,
                       const NeighbourLists& lists, GroupLanes<V, NV>& lanes) {
  using F = typename V::F;
  using I = typename V::I;
  F begin[NV], end[NV], best[NV], bestRow[NV];
  I count[NV];
  for (int v = 0; v < NV; ++v) {
    begin[v] = lanes.begin[v];
    end[v] = lanes.end[v];
    best[v] = lanes.best[v];
    bestRow[v] = lanes.bestRow[v];
    count[v] = lanes.count[v];
  }
  const F stopAtOnce = V::set1(-1.0);
  for (std::int32_t j = from; j < to; ++j) {
    if (j + kAhead < rowCountDB) prefetchRow(DB[j + kAhead], dimension);
    const F row = V::set1(static_cast<double>(j));
    F compared[NV], threshold[NV];
    for (int v = 0; v < NV; ++v) {
      compared[v] = comparing<V>(row, begin[v], end[v]);
      threshold[v] = V::select(compared[v], best[v], stopAtOnce);
    }
    F sum[NV];
    I terms[NV];
    groupPair<V, NV>(xt, DB[j], dimension, threshold, sum, terms);
    F nan = V::andMask(compared[0], V::nanLanes(sum[0]));
    for (int v = 1; v < NV; ++v) nan = V::orMask(nan, V::andMask(compared[v], V::nanLanes(sum[v])));
    if (V::bits(nan) != 0) groupPairStopped<V, NV>(xt, DB[j], dimension, threshold, sum, terms);
    for (int v = 0; v < NV; ++v)
      count[v] = V::addCount(count[v], V::keepCounts(terms[v], compared[v]));
    if constexpr (kLists) {
      const unsigned below = lanesBelow<V, NV>(sum, threshold);
      if (below != 0) keepInLists<V, NV>(sum, below, j, lists, best);
      continue;
    }
    for (int v = 0; v < NV; ++v) {
      const F better = V::less(sum[v], threshold[v]);
      best[v] = V::select(better, sum[v], best[v]);
      bestRow[v] = V::select(better, row, bestRow[v]);
    }
  }
  for (int v = 0; v < NV; ++v) {
    lanes.best[v] = best[v];
    lanes.bestRow[v] = bestRow[v];
    lanes.count[v] = count[v];
  }
}

// Sums of left-out pairs become NaN, which never wins; `compared` counts the others.
template <class V, int NV, int T>
void dropLeftOut(typename V::F (&sum)[NV][T], const std::int32_t* rowOf,
                 const typename V::F (&begin)[NV], const typename V::F (&end)[NV],
                 typename V::I (&compared)[NV]) {
  for (int t = 0; t < T; ++t) {
    const typename V::F row = V::set1(static_cast<double>(rowOf[t]));
    for (int v = 0; v < NV; ++v) {
      const typename V::F lanes = comparing<V>(row, begin[v], end[v]);
      sum[v][t] = V::select(lanes, sum[v][t], V::set1(kNaN));
      compared[v] = V::countAlive(compared[v], lanes);
    }
  }
}

// A tile's sums in DB row order: with lists, each DB row's sums below the
// thresholds go into the lists; else each lane keeps its first smallest.
template <class V, int NV, int T, bool kLists>
void keepTile(const typename V::F (&sum)[NV][T], const std::int32_t* rowOf,
              const NeighbourLists& lists, typename V::F (&best)[NV],
              typename V::F (&bestRow)[NV]) {
  if constexpr (!kLists) {
    keepFirstSmallest<V, NV, T>(sum, rowOf, best, bestRow);
  } else {
    for (int t = 0; t < T; ++t) {
      typename V::F rowSums[NV];
      for (int v = 0; v < NV; ++v) rowSums[v] = sum[v][t];
      const unsigned below = lanesBelow<V, NV>(rowSums, best);
      if (below != 0) keepInLists<V, NV>(rowSums, below, rowOf[t], lists, best);
    }
  }
}

// Without early abandoning: DB rows [from, to) against the group in tiles
// of T DB rows.
template <class V, int NV, int T, bool kLists>
QUORLEX_INLINE_ALL_CALLS
void fullStretch(const double* xt, const double* const* DB, std::int32_t from, std::int32_t to,
                 std::int32_t rowCountDB, std::int32_t dimension, const NeighbourLists& lists,
                 GroupLanes<V, NV>& lanes) {
  using F = typename V::F;
  F best[NV], bestRow[NV];
  typename V::I compared[NV];
  for (int v = 0; v < NV; ++v) {
    best[v] = lanes.best[v];
    bestRow[v] = lanes.bestRow[v];
    compared[v] = lanes.count[v];
  }
  for (std::int32_t j = from; j < to;) {
    const int m = to - j < T ? to - j : T;
    const double* rows[T];
    std::int32_t rowOf[T];
    for (int t = 0; t < m; ++t) {
      rows[t] = DB[j + t];
      rowOf[t] = j + t;
    }
    j += m;
    // The next tile's rows.
    for (int p = 0; p < T && j + p < rowCountDB; ++p)
      prefetchRow(DB[j + p], dimension, kTilePrefetchValues);
    if (m == T) {
      F sum[NV][T];
      fullTile<V, NV, T>(xt, rows, dimension, sum);
      dropLeftOut<V, NV, T>(sum, rowOf, lanes.begin, lanes.end, compared);
      keepTile<V, NV, T, kLists>(sum, rowOf, lists, best, bestRow);
      continue;
    }
    for (int t = 0; t < m; ++t) {
      F sum[NV][1];
      fullTile<V, NV, 1>(xt, rows + t, dimension, sum);
      dropLeftOut<V, NV, 1>(sum, rowOf + t, lanes.begin, lanes.end, compared);
      keepTile<V, NV, 1, kLists>(sum, rowOf + t, lists, best, bestRow);
    }
  }
  for (int v = 0; v < NV; ++v) {
    lanes.best[v] = best[v];
    lanes.bestRow[v] = bestRow[v];
    lanes.count[v] = compared[v];
  }
}

// ---- The groups of a piece over all of DB ----

// DB rows per stretch: a stretch of DB stays in the core's cache while
// every group of a call runs over it (and the stop is asked between them).
std::int32_t stretchRows(std::int32_t dimension) {
  const std::int32_t rows = dimension > 0 ? kStretchValues / dimension : kRowsBetweenAsks;
  return rows < kLeastStretchRows ? kLeastStretchRows
                                  : rows > kRowsBetweenAsks ? kRowsBetweenAsks : rows;
}

// The lists of the rows from `first` on.
NeighbourLists listsFrom(const NeighbourLists& lists, std::int32_t first) {
  return NeighbourLists{lists.entries + static_cast<std::ptrdiff_t>(first) * lists.capacity,
                        lists.sizes + first, lists.capacity, lists.k};
}

// Groups of the first n rows of X (n a multiple of the group's width, at
// most kNeighbourScratchRows, or less than one group) over DB, stretch by
// stretch, so that each stretch comes from memory once for all of them.
template <class V, int NV, bool kAbandon, bool kLists>
bool neighbourGroups(const double* const* X, const LeftOutRows* leftOut, int n,
                     const double* const* DB, std::int32_t rowCountDB, std::int32_t dimension,
                     double* xt, const StopCheck& abandon, const NeighbourLists& lists,
                     NeighbourResult* results) {
  constexpr int G = NV * V::kLanes;
  constexpr int T = V::kTileRows;
  const int groups = n <= G ? 1 : n / G;
  const int lanesUsed = n <= G ? n : G;
  const std::ptrdiff_t xtSize = static_cast<std::ptrdiff_t>(G) * dimension;
  GroupLanes<V, NV> lanes[kNeighbourScratchRows / G];
  for (int g = 0; g < groups; ++g)
    startGroup<V, NV>(X + g * G, leftOut + g * G, lanesUsed, dimension, xt + g * xtSize, lanes[g]);
  // Whole tiles in each stretch without early abandoning.
  const std::int32_t stretch = kAbandon ? stretchRows(dimension) : stretchRows(dimension) / T * T;
  for (std::int32_t j = 0; j < rowCountDB; j += stretch) {
    if (j > 0 && givenUp(abandon)) return false;
    const std::int32_t to = rowCountDB - j < stretch ? rowCountDB : j + stretch;
    for (int g = 0; g < groups; ++g) {
      const NeighbourLists groupLists = kLists ? listsFrom(lists, g * G) : lists;
      if constexpr (kAbandon)
        abandoningStretch<V, NV, kLists>(xt + g * xtSize, DB, j, to, rowCountDB, dimension,
                                         groupLists, lanes[g]);
      else
        fullStretch<V, NV, T, kLists>(xt + g * xtSize, DB, j, to, rowCountDB, dimension,
                                      groupLists, lanes[g]);
    }
    countWork(abandon, static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(to - j));
  }
  const std::uint64_t termsPerCount = kAbandon ? 1 : static_cast<std::uint64_t>(dimension);
  for (int g = 0; g < groups; ++g)
    finishGroup<V, NV, kLists>(lanes[g], termsPerCount, lanesUsed, results + g * G);
  return true;
}

// The first rows of X (`remaining` of them) in the narrowest group of up to
// NV vectors that holds them, or in as many full groups as the scratch
// holds; `taken` gets how many.
template <class V, int NV, bool kAbandon, bool kLists>
bool neighbourGroup(const double* const* X, std::int32_t remaining, const LeftOutRows* leftOut,
                    const double* const* DB, std::int32_t rowCountDB, std::int32_t dimension,
                    double* xt, const StopCheck& abandon, const NeighbourLists& lists,
                    NeighbourResult* results, int& taken) {
  constexpr int G = NV * V::kLanes;
  if constexpr (NV > 1) {
    if (remaining <= G - V::kLanes)
      return neighbourGroup<V, NV - 1, kAbandon, kLists>(X, remaining, leftOut, DB, rowCountDB,
                                                         dimension, xt, abandon, lists, results,
                                                         taken);
  }
  // As many whole groups as the scratch holds, or the rest in one.
  constexpr std::int32_t kMost = kNeighbourScratchRows / G * G;
  taken = remaining < G ? static_cast<int>(remaining)
                        : static_cast<int>((remaining < kMost ? remaining : kMost) / G * G);
  return neighbourGroups<V, NV, kAbandon, kLists>(X, leftOut, taken, DB, rowCountDB, dimension,
                                                  xt, abandon, lists, results);
}

template <class V, bool kLists>
bool scanNeighbourRows(const double* const* X, std::int32_t rowCount, const LeftOutRows* leftOut,
                       const double* const* DB, std::int32_t rowCountDB, std::int32_t dimension,
                       bool earlyAbandon, double* scratch, const StopCheck& abandon,
                       const NeighbourLists& lists, NeighbourResult* results) {
  for (std::int32_t i = 0; i < rowCount;) {
    int taken = 0;
    const NeighbourLists rowLists = kLists ? listsFrom(lists, i) : lists;
    const bool finished =
        earlyAbandon ? neighbourGroup<V, V::kGroupVectors, true, kLists>(
                           X + i, rowCount - i, leftOut + i, DB, rowCountDB, dimension, scratch,
                           abandon, rowLists, results + i, taken)
                     : neighbourGroup<V, V::kTileVectors, false, kLists>(
                           X + i, rowCount - i, leftOut + i, DB, rowCountDB, dimension, scratch,
                           abandon, rowLists, results + i, taken);
    if (!finished) return false;
    i += taken;
  }
  return true;
}

template <class V>
bool scanNeighbours(const double* const* X, std::int32_t rowCount, const LeftOutRows* leftOut,
                    const double* const* DB, std::int32_t rowCountDB, std::int32_t dimension,
                    bool earlyAbandon, double* scratch, const StopCheck& abandon,
                    const NeighbourLists* lists, NeighbourResult* results) {
  if (lists != nullptr)
    return scanNeighbourRows<V, true>(X, rowCount, leftOut, DB, rowCountDB, dimension,
                                      earlyAbandon, scratch, abandon, *lists, results);
  return scanNeighbourRows<V, false>(X, rowCount, leftOut, DB, rowCountDB, dimension,
                                     earlyAbandon, scratch, abandon, NeighbourLists{}, results);
}

// The scratch and piece shapes kernels.h promises for V.
template <class V>
constexpr bool shapesFit(std::int32_t pieceRows, std::int32_t scratchRows) {
  constexpr int abandoning = V::kGroupVectors * V::kLanes;
  constexpr int full = V::kTileVectors * V::kLanes;
  return pieceRows % abandoning == 0 && pieceRows % full == 0 && scratchRows >= abandoning &&
         scratchRows >= full;
}

}  // namespace
}  // namespace quorlex
