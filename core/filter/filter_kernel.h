// The product filter's kernel, written once over a vector type V and compiled
// once per instruction set (filter_sse2.cpp, filter_avx2.cpp,
// filter_avx512.cpp, each with its own flags). Internal linkage throughout,
// as in core/kernels/neighbour_kernel.h.
//
// A tile of MR X rows by NV * kLanes DB rows: its dot products sit in
// registers while the k loop runs over both packed panels (X values
// broadcast, DB values loaded a vector at a time, one fused multiply-add per
// term), then the epilogue turns them into each pair's bounds on the literal
// sum and compares the lower ones with the rows' thresholds. Pairs at or
// below go to FilterPanels::note, out of line: about one a row once the
// thresholds have settled.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/filter/product_filter.h"

namespace quorlex {
namespace {

template <class V, int MR, int NV>
void filterTile(const FilterPanels& p, const double* packedX, const double* packedDB,
                std::int32_t firstRow, std::int32_t firstColumn) {
  using F = typename V::F;
  constexpr int L = V::kLanes;
  constexpr int NR = NV * L;
  const std::int32_t dimension = p.dimension;
  F dot[MR][NV];
  for (int r = 0; r < MR; ++r)
    for (int v = 0; v < NV; ++v) dot[r][v] = V::zero();
  for (std::int32_t k = 0; k < dimension; ++k) {
    F y[NV];
    for (int v = 0; v < NV; ++v) y[v] = V::load(packedDB + k * NR + v * L);
    for (int r = 0; r < MR; ++r) {
      const F x = V::broadcast(packedX + k * MR + r);
      for (int v = 0; v < NV; ++v) dot[r][v] = V::mulAdd(x, y[v], dot[r][v]);
    }
  }
  // The bounds of filterBounds (product_filter.cpp): the approximate sum
  // A = (|x'|^2 + |y'|^2) - 2 x'.y', its error at most
  // slopeNorms * (|x'|^2 + |y'|^2) + slopeValue * |A| + floor.
  const F two = V::set1(2.0);
  const F slopeNorms = V::set1(p.slopeNorms);
  const F slopeValue = V::set1(p.slopeValue);
  const F floor = V::set1(p.floor);
  F normY[NV], lowShift[NV], highShift[NV];
  for (int v = 0; v < NV; ++v) {
    normY[v] = V::load(p.normDB + firstColumn + v * L);
    lowShift[v] = V::load(p.lowShift + firstColumn + v * L);
    highShift[v] = V::load(p.highShift + firstColumn + v * L);
  }
  for (int r = 0; r < MR; ++r) {
    const std::int32_t row = firstRow + r;
    const F normX = V::set1(p.normX[row]);
    for (int v = 0; v < NV; ++v) {
      const F norms = V::add(normX, normY[v]);
      const F value = V::sub(norms, V::mul(two, dot[r][v]));
      const F error =
          V::add(V::add(V::mul(slopeNorms, norms), V::mul(slopeValue, V::absolute(value))), floor);
      const F lower = V::add(V::sub(value, error), lowShift[v]);
      const int hits = V::atOrBelow(lower, V::set1(p.thresholds[row]));
      if (hits == 0) continue;
      double lowers[L], uppers[L];
      V::store(lowers, lower);
      V::store(uppers, V::add(V::add(value, error), highShift[v]));
      for (int l = 0; l < L; ++l)
        if ((hits >> l & 1) != 0)
          p.note(p.context, row, firstColumn + v * L + l, lowers[l], uppers[l]);
    }
  }
}

// DB panels [panelFrom, panelTo) against every X panel of the piece, each DB
// panel staying in the first-level cache while the X panels pass it.
template <class V, int MR, int NV>
void filterPanels(const FilterPanels& p, std::int32_t panelFrom, std::int32_t panelTo) {
  constexpr int NR = NV * V::kLanes;
  const std::ptrdiff_t dimension = p.dimension;
  for (std::int32_t panel = panelFrom; panel < panelTo; ++panel) {
    const double* packedDB = p.packedDB + panel * dimension * NR;
    for (std::int32_t x = 0; x < p.panelsX; ++x)
      filterTile<V, MR, NV>(p, p.packedX + x * dimension * MR, packedDB, x * MR, panel * NR);
  }
}

}  // namespace
}  // namespace quorlex
