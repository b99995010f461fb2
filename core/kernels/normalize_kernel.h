// Z-normalization of many rows at once, written over a vector type V and
// compiled once per instruction set (z_normalize_sse2.cpp, z_normalize_avx2.cpp,
// each with its own flags). Everything here has internal linkage.
//
// Exactness: each lane holds one row, and its sums run term by term in the
// row's order from +0.0 with the same operations as rangeMean and
// rangeStdDev (sum + value; then d = value - mean, sum + d * d; the sums
// divided by n and by n - 1 formed as doubles; the correctly rounded square
// root), so a lane's mean and deviation have the bits of the straightforward
// code. Lanes run across rows, never across one row's sum. The rewrite,
// (value - mean) / deviation, works on each value alone and so runs along
// the row, with the row's own mean and deviation in every lane.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/kernels/kernels.h"

namespace quorlex {
namespace {

// The mean and the deviation of rows[g] in lane g, for NV vectors of lanes.
template <class V, int NV>
void meansAndDeviations(const double* const* rows, std::int32_t dimension,
                        typename V::F (&mean)[NV], typename V::F (&deviation)[NV]) {
  using F = typename V::F;
  constexpr int L = V::kLanes;
  F sum[NV];
  for (int v = 0; v < NV; ++v) sum[v] = V::zero();
  std::int32_t k = 0;
  for (; k + 1 < dimension; k += 2) {
    for (int v = 0; v < NV; ++v) {
      F first, second;
      V::columnPair(rows + v * L, k, first, second);
      sum[v] = V::add(V::add(sum[v], first), second);
    }
  }
  if (k < dimension)
    for (int v = 0; v < NV; ++v) sum[v] = V::add(sum[v], V::column(rows + v * L, k));
  const F n = V::set1(static_cast<double>(dimension));
  for (int v = 0; v < NV; ++v) mean[v] = V::div(sum[v], n);

  // A one-value row's deviation is that value itself.
  if (dimension == 1) {
    for (int v = 0; v < NV; ++v) deviation[v] = V::column(rows + v * L, 0);
    return;
  }
  for (int v = 0; v < NV; ++v) sum[v] = V::zero();
  for (k = 0; k + 1 < dimension; k += 2) {
    for (int v = 0; v < NV; ++v) {
      F first, second;
      V::columnPair(rows + v * L, k, first, second);
      const F d0 = V::sub(first, mean[v]);
      sum[v] = V::add(sum[v], V::mul(d0, d0));
      const F d1 = V::sub(second, mean[v]);
      sum[v] = V::add(sum[v], V::mul(d1, d1));
    }
  }
  if (k < dimension) {
    for (int v = 0; v < NV; ++v) {
      const F d = V::sub(V::column(rows + v * L, k), mean[v]);
      sum[v] = V::add(sum[v], V::mul(d, d));
    }
  }
  const F divisor = V::set1(static_cast<double>(dimension - 1));
  for (int v = 0; v < NV; ++v) deviation[v] = V::sqrt(V::div(sum[v], divisor));
}

// Doubles in a cache line: the rewrite's unit.
constexpr std::int32_t kLineValues = 64 / sizeof(double);

// target[k] = (source[k] - mean) / deviation along one row, a line of values
// at a time, prefetching the line at the same place of `ahead`, a row the
// next group reads: its first pass then finds its rows in cache instead of
// waiting on memory. Streamed, the target's whole lines are written around
// the cache (no read of the fresh line first, nothing evicted); its first and
// last partial lines are stored plainly, since a partial streamed line costs
// more than the read it saves (on 100,000 rows of 256: 24 ms streamed so,
// 44 ms with the partial lines streamed too, 31-35 ms through the cache;
// prefetching two groups ahead or into the second-level cache only was within
// the noise of one group ahead).
template <class V, TargetWrites kWrites>
void rewriteRow(const double* source, double* target, std::int32_t dimension, double mean,
                double deviation, const double* ahead) {
  using F = typename V::F;
  constexpr int L = V::kLanes;
  const F m = V::set1(mean);
  const F s = V::set1(deviation);
  std::int32_t k = 0;
  if (kWrites == TargetWrites::kStreamed)
    for (; k < dimension && reinterpret_cast<std::uintptr_t>(target + k) % 64 != 0; ++k)
      target[k] = (source[k] - mean) / deviation;
  for (; k + kLineValues <= dimension; k += kLineValues) {
    V::prefetch(ahead + k);
    for (int j = 0; j < kLineValues; j += L) {
      const F q = V::div(V::sub(V::load(source + k + j), m), s);
      if (kWrites == TargetWrites::kStreamed)
        V::stream(target + k + j, q);
      else
        V::store(target + k + j, q);
    }
  }
  V::prefetch(ahead + (dimension - 1));
  for (; k < dimension; ++k) target[k] = (source[k] - mean) / deviation;
}

// Target row r receives source row r z-normalized; a target row may be its
// source row. Groups of NV vectors of rows share the passes over their
// values, so NV independent sums hide the adder's latency. (Running the next
// group's two passes interleaved with this group's rewrite, to overlap the
// divider with the sums, gained nothing: 17.0 against 17.3 ms on rows in
// cache.)
template <class V, int NV, TargetWrites kWrites>
void zNormalizeRowsInto(const double* const* source, double* const* target,
                        std::int32_t rowCount, std::int32_t dimension) {
  using F = typename V::F;
  constexpr int L = V::kLanes;
  constexpr int G = NV * L;
  if (dimension == 0) return;  // empty rows: nothing to write
  for (std::int32_t r0 = 0; r0 < rowCount; r0 += G) {
    const int n = rowCount - r0 < G ? static_cast<int>(rowCount - r0) : G;
    // Lanes past the last row read the group's first row again and are
    // never written.
    const double* rows[G];
    for (int g = 0; g < G; ++g) rows[g] = source[r0 + (g < n ? g : 0)];
    F mean[NV], deviation[NV];
    meansAndDeviations<V, NV>(rows, dimension, mean, deviation);
    double means[G], deviations[G];
    for (int v = 0; v < NV; ++v) {
      V::store(means + v * L, mean[v]);
      V::store(deviations + v * L, deviation[v]);
    }
    for (int g = 0; g < n; ++g) {
      const std::int32_t next = rowCount - r0 - G > g ? r0 + G + g : r0 + g;
      rewriteRow<V, kWrites>(rows[g], target[r0 + g], dimension, means[g], deviations[g],
                             source[next]);
    }
  }
  if (kWrites == TargetWrites::kStreamed) V::fence();  // streamed lines ordered before the scan
}

// The kernel for either way of writing, as NormalizeFunction takes it.
template <class V, int NV>
void zNormalizeRowsWith(const double* const* source, double* const* target,
                        std::int32_t rowCount, std::int32_t dimension, TargetWrites writes) {
  if (writes == TargetWrites::kStreamed)
    zNormalizeRowsInto<V, NV, TargetWrites::kStreamed>(source, target, rowCount, dimension);
  else
    zNormalizeRowsInto<V, NV, TargetWrites::kCached>(source, target, rowCount, dimension);
}

}  // namespace
}  // namespace quorlex
