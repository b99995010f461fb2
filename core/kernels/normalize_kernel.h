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

// target[k] = (source[k] - mean) / deviation along one row.
template <class V>
void rewriteRow(const double* source, double* target, std::int32_t dimension, double mean,
                double deviation) {
  using F = typename V::F;
  constexpr int L = V::kLanes;
  const F m = V::set1(mean);
  const F s = V::set1(deviation);
  std::int32_t k = 0;
  for (; k + 2 * L <= dimension; k += 2 * L) {
    const F a = V::div(V::sub(V::load(source + k), m), s);
    const F b = V::div(V::sub(V::load(source + k + L), m), s);
    V::store(target + k, a);
    V::store(target + k + L, b);
  }
  for (; k < dimension; ++k) target[k] = (source[k] - mean) / deviation;
}

// Target row r receives source row r z-normalized; a target row may be its
// source row. Groups of NV vectors of rows share the passes over their
// values, so NV independent sums hide the adder's latency.
template <class V, int NV>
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
    for (int g = 0; g < n; ++g)
      rewriteRow<V>(rows[g], target[r0 + g], dimension, means[g], deviations[g]);
  }
}

}  // namespace
}  // namespace quorlex
