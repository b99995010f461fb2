// The second exact engine of findNearestNeighbours without early abandoning:
// a matrix product as a filter, then the literal sums. Every pair's squared
// distance is first had from the rows' squared norms (in double) and their
// dot product (the rows translated by a common centre and rounded to float,
// fused multiply-adds in float, a register tile per kernel), with a rigorous
// bound on how far it can lie from the literal sum squaredDistance
// computes. Only the pairs whose lower bound does not exceed
// their row's k-th smallest upper bound get the literal sum, and those sums
// decide in the reference k-scan's order: every output has the reference's
// bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/nearest_neighbours.h"
#include "core/stop_check.h"
#include "core/work_split.h"

namespace quorlex {

// What a kernel works on: one piece of X rows, packed, against DB, packed.
struct FilterPanels {
  // The piece's rows translated by the centre and rounded to float, MR rows
  // a panel: value k of the panel's row r at k * MR + r.
  const float* packedX;
  const double* normX;  // per piece row: the squared norm of those floats
  std::int32_t panelsX;
  // DB translated the same way, NR rows a panel, value k of the panel's row
  // c at k * NR + c; the last panel padded.
  const float* packedDB;
  const double* normDB;     // per DB row, padding included
  // Added to each DB row's lower and upper bound: 0, or -inf and +inf for a
  // row the bound does not cover (its pairs always get the literal sum), or
  // NaN for padding (never a candidate).
  const double* lowShift;
  const double* highShift;
  std::int32_t dimension;
  // The bound's coefficients: error <= slopeNorms * (|x_f|^2 + |y_f|^2)
  // + slopeValue * |A| + floor (all 0 with the bound switched off).
  double slopeNorms;
  double slopeValue;
  double floor;
  // Per piece row: the k-th smallest upper bound so far, +inf while fewer
  // than k pairs have one, NaN for a row that is scanned literally.
  const double* thresholds;
  // A pair whose lower bound is at or below its row's threshold; may lower
  // the threshold.
  void (*note)(void* context, std::int32_t row, std::int32_t column, double lower, double upper);
  void* context;
};

using FilterPanelsFunction = void (*)(const FilterPanels& panels, std::int32_t panelFrom,
                                      std::int32_t panelTo);

// One value of `count` rows, `step` apart in `values`, translated by
// `shift` and rounded to float into slice[0 .. count); each square (in
// double, exact) added to its row's norm, and a row with a value whose
// translation is past `limit` in magnitude (or NaN) marked in `outside`.
// A value so marked may be packed as anything.
using FilterPackFunction = void (*)(const double* values, std::ptrdiff_t step, std::int32_t count,
                                    double shift, double limit, float* slice, double* norms,
                                    unsigned char* outside);

struct FilterKernel {
  const char* name;
  FilterPanelsFunction run;
  FilterPackFunction pack;
  std::int32_t tileRows;     // MR: X rows a panel
  std::int32_t tileColumns;  // NR: DB rows a panel
};

// Every filter kernel this machine can run, fastest first; empty off x86.
std::vector<FilterKernel> supportedFilterKernels();

// The filter findNearestNeighbours runs without early abandoning: the
// fastest supported kernel, or none (nullptr) where the scans are not
// measured to lose: rows shorter than kFilterLeastDimension; off x86; and
// where a row's term count could outgrow exact integers in a double. Long
// rows on many threads take the filter too since its product is in float and
// its packed DB on huge pages: 1000 queries against 50,000 rows of 960 took
// 0.74, 0.34, 0.19 and 0.14 s on 2, 4, 8 and 15 threads against the scan's
// 3.35, 1.59, 0.83 and 0.58 (the machine shared).
constexpr std::int32_t kFilterLeastDimension = 8;
const FilterKernel* selectFilterKernel(std::int32_t rowCountDB, std::int32_t dimension);

struct FilterOptions {
  // For the test that shows the bound matters: every bound 0, so that the
  // product's rounding alone decides which pairs get the literal sum.
  bool boundErrors = true;
  // When given, per X row: how many pairs got the literal sum (for tests and
  // the benchmark).
  std::uint32_t* literalSums = nullptr;
};

// The search (early abandoning off) on the product filter: the bits of
// findNearestNeighboursReference, however the work is split; threads, stop
// and errors as findNearestNeighboursWith.
void findNearestNeighboursFiltered(const FilterKernel& kernel, const NeighbourSearch& search,
                                   const SplitOptions& split, const StopCheck& stop, double* out,
                                   const FilterOptions& options = FilterOptions{});

// One kernel per instruction set, with its tile: call only where
// supportedFilterKernels lists it. The tiles are named here so that the
// table of kernels never runs code compiled for a set it has not asked for.
constexpr std::int32_t kSse2FilterRows = 4, kSse2FilterColumns = 4;
constexpr std::int32_t kAvx2FilterRows = 6, kAvx2FilterColumns = 16;
constexpr std::int32_t kAvx512FilterRows = 12, kAvx512FilterColumns = 32;
void filterPanelsSse2(const FilterPanels& panels, std::int32_t panelFrom, std::int32_t panelTo);
void filterPanelsAvx2(const FilterPanels& panels, std::int32_t panelFrom, std::int32_t panelTo);
void filterPanelsAvx512(const FilterPanels& panels, std::int32_t panelFrom, std::int32_t panelTo);
void filterPackSse2(const double* values, std::ptrdiff_t step, std::int32_t count, double shift,
                    double limit, float* slice, double* norms, unsigned char* outside);
void filterPackAvx2(const double* values, std::ptrdiff_t step, std::int32_t count, double shift,
                    double limit, float* slice, double* norms, unsigned char* outside);
void filterPackAvx512(const double* values, std::ptrdiff_t step, std::int32_t count, double shift,
                      double limit, float* slice, double* norms, unsigned char* outside);

}  // namespace quorlex
