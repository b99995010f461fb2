// The product filter's kernel, written once over a vector of floats S (and
// S::Wide, the vector of doubles of half its lanes) and compiled once per
// instruction set (filter_sse2.cpp, filter_avx2.cpp, filter_avx512.cpp, each
// with its own flags). Internal linkage throughout, as in
// core/kernels/neighbour_kernel.h.
//
// A tile of MR X rows by NV * kLanes DB rows: its dot products, in float,
// sit in registers while the k loop runs over both packed panels (X values
// broadcast, DB values loaded a vector at a time, one fused multiply-add per
// term), then the epilogue widens them to double, turns them into each
// pair's bounds on the literal sum and compares the lower ones with the
// rows' thresholds. Pairs at or below go to FilterPanels::note, out of line:
// about one a row once the thresholds have settled.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/filter/product_filter.h"

namespace quorlex {
namespace {

template <class S, int MR, int NV>
void filterTile(const FilterPanels& p, const float* packedX, const float* packedDB,
                std::int32_t firstRow, std::int32_t firstColumn) {
  using F = typename S::F;
  using D = typename S::Wide;
  using W = typename D::F;
  constexpr int L = S::kLanes;
  constexpr int H = D::kLanes;  // L / 2
  constexpr int NR = NV * L;
  const std::int32_t dimension = p.dimension;
  F dot[MR][NV];
  for (int r = 0; r < MR; ++r)
    for (int v = 0; v < NV; ++v) dot[r][v] = S::zero();
  for (std::int32_t k = 0; k < dimension; ++k) {
    F y[NV];
    for (int v = 0; v < NV; ++v) y[v] = S::load(packedDB + k * NR + v * L);
    for (int r = 0; r < MR; ++r) {
      const F x = S::broadcast(packedX + k * MR + r);
      for (int v = 0; v < NV; ++v) dot[r][v] = S::mulAdd(x, y[v], dot[r][v]);
    }
  }
  // The bounds of filterBound (product_filter.cpp), in double: the
  // approximate sum A = (|x_f|^2 + |y_f|^2) - 2 x_f.y_f, its error at most
  // slopeNorms * (|x_f|^2 + |y_f|^2) + slopeValue * |A| + floor.
  const W two = D::set1(2.0);
  const W slopeNorms = D::set1(p.slopeNorms);
  const W slopeValue = D::set1(p.slopeValue);
  const W floor = D::set1(p.floor);
  for (int r = 0; r < MR; ++r) {
    const std::int32_t row = firstRow + r;
    const W normX = D::set1(p.normX[row]);
    for (int v = 0; v < NV; ++v) {
      const W halves[2] = {S::lowHalf(dot[r][v]), S::highHalf(dot[r][v])};
      for (int h = 0; h < 2; ++h) {
        const std::int32_t column = firstColumn + v * L + h * H;
        const W norms = D::add(normX, D::load(p.normDB + column));
        const W value = D::sub(norms, D::mul(two, halves[h]));
        const W error = D::add(
            D::add(D::mul(slopeNorms, norms), D::mul(slopeValue, D::absolute(value))), floor);
        const W lower = D::add(D::sub(value, error), D::load(p.lowShift + column));
        const int hits = D::atOrBelow(lower, D::set1(p.thresholds[row]));
        if (hits == 0) continue;
        double lowers[H], uppers[H];
        D::store(lowers, lower);
        D::store(uppers, D::add(D::add(value, error), D::load(p.highShift + column)));
        for (int l = 0; l < H; ++l)
          if ((hits >> l & 1) != 0) p.note(p.context, row, column + l, lowers[l], uppers[l]);
      }
    }
  }
}

// DB panels [panelFrom, panelTo) against every X panel of the piece, each DB
// panel staying in the first-level cache while the X panels pass it.
template <class S, int MR, int NV>
void filterPanels(const FilterPanels& p, std::int32_t panelFrom, std::int32_t panelTo) {
  constexpr int NR = NV * S::kLanes;
  const std::ptrdiff_t dimension = p.dimension;
  for (std::int32_t panel = panelFrom; panel < panelTo; ++panel) {
    const float* packedDB = p.packedDB + panel * dimension * NR;
    for (std::int32_t x = 0; x < p.panelsX; ++x)
      filterTile<S, MR, NV>(p, p.packedX + x * dimension * MR, packedDB, x * MR, panel * NR);
  }
}

// FilterPackFunction over doubles D: a host's column (step 1) a vector at a
// time, the same operations one value at a time elsewhere. The vector
// conversion of a value past float's range gives infinity; the scalar one
// is not asked to.
template <class D>
void filterPack(const double* values, std::ptrdiff_t step, std::int32_t count, double shift,
                double limit, float* slice, double* norms, unsigned char* outside) {
  constexpr int H = D::kLanes;
  std::int32_t r = 0;
  if (step == 1) {
    const typename D::F shifts = D::set1(shift);
    const typename D::F limits = D::set1(limit);
    for (; r + H <= count; r += H) {
      const typename D::F translated = D::sub(D::load(values + r), shifts);
      const int within = D::atOrBelow(D::absolute(translated), limits);
      if (within != (1 << H) - 1)
        for (int l = 0; l < H; ++l)
          if ((within >> l & 1) == 0) outside[r + l] = 1;
      D::storeAsFloats(slice + r, translated);
      const typename D::F rounded = D::roundedToFloat(translated);
      D::store(norms + r, D::add(D::load(norms + r), D::mul(rounded, rounded)));
    }
  }
  for (; r < count; ++r) {
    const double translated = values[r * step] - shift;
    const bool within = std::fabs(translated) <= limit;
    if (!within) outside[r] = 1;
    const float value = within ? static_cast<float>(translated) : 0.0f;
    slice[r] = value;
    norms[r] = norms[r] + static_cast<double>(value) * value;
  }
}

}  // namespace
}  // namespace quorlex
