#include "core/filter/product_filter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

#include "core/kernels/kernels.h"
#include "core/nearest_pair.h"

namespace quorlex {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The rows the bound covers: every value at most 2^400 in magnitude (NaN and
// infinities are not). Translated values then stay below 2^401, squares and
// their sums below 2^833, far from overflow; underflow is covered by the
// bound's floor. Other rows get the literal sum with every row.
constexpr double kCoveredLimit = 0x1p400;

bool covered(const double* row, std::int32_t dimension) {
  for (std::int32_t k = 0; k < dimension; ++k)
    if (!(std::fabs(row[k]) <= kCoveredLimit)) return false;
  return true;
}

struct Bound {
  double slopeNorms;
  double slopeValue;
  double floor;
};

// gamma(n) = n u / (1 - n u), u = 2^-53: a product of n roundings lies
// within a factor 1 +- gamma(n) (Higham, Accuracy and Stability of Numerical
// Algorithms, ch. 3).
double gamma(double n) {
  const double nu = n * 0x1p-53;
  return nu / (1.0 - nu);
}

// How far the filter's value can lie from the literal sum, for rows of
// `dimension` values the bound covers. With u = 2^-53, eta = 2^-1074 (the
// absolute error of a rounding that underflows), g = gamma(d), g' =
// gamma(d + 2), rows x, y, centre c, x' = fl(x - c), y' = fl(y - c):
//
// 1. The translation. |x'_i - (x_i - c_i)| <= u |x'_i| (exact when it
//    underflows), so | |x' - y'| - |x - y| | <= u (|x'| + |y'|) = u N, and
//    with D = |x - y|^2, D' = |x' - y'|^2 <= N^2: |D - D'| <= 3 u N^2, and
//    N^2 <= 2 (|x'|^2 + |y'|^2).
// 2. The norms and the dot product: nx = fl(sum x'_i^2) and the kernel's dot
//    (fused or not, each term through at most d roundings) are within
//    g |x'|^2 + d eta and g |x'||y'| + d eta; so |x'|^2 + |y'|^2 <=
//    (M + 2 d eta) / (1 - g) with M = nx + ny, and
//    |M - 2 dot - D'| <= 2 g (|x'|^2 + |y'|^2) + 4 d eta.
// 3. The combination A = fl(fl(nx + ny) - 2 dot), 2 dot exact: M' =
//    fl(nx + ny) is within u M', M <= M' (1 + 2u), and A within u |A| of
//    M' - 2 dot. With 1 and 2: |A - D| <= E = ((2 g + 6 u) / (1 - g)
//    (1 + 2 u) + u) M' + u |A| + 5 d eta.
// 4. The literal sum F (squaredDistance's order: a difference, its square,
//    d - 1 sums, all terms >= 0) is within g' D + d eta of D, and D <=
//    |A| + E: |F - A| <= E (1 + g') + g' |A| + d eta.
// 5. The bound computed: W = fl(fl(a M') + fl(b |A|)) + floor) and then
//    fl(A -+ W) round once more each. Taking a = ((2 g + 6 u) / (1 - g)
//    (1 + 2 u) + u) (1 + g'), b = u (1 + g') + g' + 2 u (the last
//    roundings), both times 1 + 2^-30 (which covers every rounding of these
//    constants and of W), and floor = 64 (d + 1) eta (at least 11 d eta plus
//    the underflow of the last five roundings): fl(A - W) <= F <= fl(A + W).
Bound filterBound(std::int32_t dimension) {
  constexpr double u = 0x1p-53;
  constexpr double margin = 1.0 + 0x1p-30;
  const double d = dimension;
  const double g = gamma(d);
  const double g2 = gamma(d + 2.0);
  const double slopeNorms = ((2.0 * g + 6.0 * u) / (1.0 - g) * (1.0 + 2.0 * u) + u) * (1.0 + g2);
  const double slopeValue = u * (1.0 + g2) + g2 + 2.0 * u;
  return Bound{slopeNorms * margin, slopeValue * margin, std::ldexp(64.0 * (d + 1.0), -1074)};
}

// Room for `count` doubles in a std::vector; std::bad_alloc where that
// cannot be (std::vector itself would throw std::length_error).
std::size_t valuesFor(std::uint64_t count) {
  if (count > static_cast<std::uint64_t>(PTRDIFF_MAX) / sizeof(double)) throw std::bad_alloc();
  return static_cast<std::size_t>(count);
}

std::int32_t piecesOf(std::int64_t count, std::int64_t pieceSize) {
  return static_cast<std::int32_t>((count + pieceSize - 1) / pieceSize);
}

// A pair whose lower bound was at or below its row's threshold when the
// kernel saw it.
struct Candidate {
  std::int32_t row;
  double lower;
};

// What one X row of a piece gathers over DB.
struct RowFilter {
  LeftOutRows leftOut;
  std::vector<double> upper;  // a max-heap of its k smallest upper bounds
  std::vector<Candidate> candidates;  // in DB row order
};

struct PieceNotes {
  double* thresholds;
  RowFilter* rows;
  std::size_t k;  // min(k, rowCountDB): the upper bounds a threshold takes
};

// A pair the kernel passes on: a candidate unless left out, and its upper
// bound among its row's k smallest so far. The threshold only falls, so a
// pair whose lower bound lies above the final threshold was above it when
// seen, or kept and then dropped at the end.
void notePair(void* context, std::int32_t row, std::int32_t column, double lower, double upper) {
  const PieceNotes& notes = *static_cast<const PieceNotes*>(context);
  RowFilter& filter = notes.rows[row];
  if (filter.leftOut.begin <= column && column < filter.leftOut.end) return;
  filter.candidates.push_back(Candidate{column, lower});
  if (!(upper < notes.thresholds[row])) return;
  std::vector<double>& heap = filter.upper;
  if (heap.size() == notes.k) {
    std::pop_heap(heap.begin(), heap.end());
    heap.back() = upper;
  } else {
    heap.push_back(upper);
  }
  std::push_heap(heap.begin(), heap.end());
  if (heap.size() == notes.k) notes.thresholds[row] = heap.front();
}

struct FilterJob {
  const NeighbourSearch& search;
  const FilterKernel& kernel;
  Bound bound;
  std::uint32_t* literalSums;
  const PreparedRows& rows;
  std::int32_t panelsDB;
  std::int32_t panelsPerPackPiece;
  std::int32_t pieceRows;
  std::int32_t panelsPerCall;  // between asks whether to give up
  std::vector<unsigned char> coveredDB;
  std::vector<double> centre;
  std::vector<double> packedDB, normDB, lowShift, highShift;
  double* out;
};

// The centre: the mean of the covered DB rows, summed in row order.
void centrePiece(void* context, std::size_t, const StopCheck&) {
  FilterJob& job = *static_cast<FilterJob*>(context);
  const std::int32_t dimension = job.search.dimension;
  std::vector<double>& centre = job.centre;
  double count = 0.0;
  for (std::int32_t j = 0; j < job.search.rowCountDB; ++j) {
    const double* row = job.rows.DB[j];
    job.coveredDB[j] = covered(row, dimension);
    if (!job.coveredDB[j]) continue;
    count = count + 1.0;
    for (std::int32_t k = 0; k < dimension; ++k) centre[k] = centre[k] + row[k];
  }
  if (count > 0.0)
    for (double& value : centre) value = value / count;
}

// Row `row` translated by the centre into a panel, `stride` values apart;
// returns its squared norm.
double packTranslated(const double* row, const std::vector<double>& centre, std::int32_t stride,
                      double* panel) {
  double norm = 0.0;
  for (std::size_t k = 0; k < centre.size(); ++k) {
    const double value = row[k] - centre[k];
    panel[k * stride] = value;
    norm = norm + value * value;
  }
  return norm;
}

void packPiece(void* context, std::size_t piece, const StopCheck&) {
  FilterJob& job = *static_cast<FilterJob*>(context);
  const std::int32_t nr = job.kernel.tileColumns;
  const std::ptrdiff_t dimension = job.search.dimension;
  const std::int32_t first = static_cast<std::int32_t>(piece) * job.panelsPerPackPiece;
  const std::int32_t last = std::min(job.panelsDB, first + job.panelsPerPackPiece);
  for (std::int32_t panel = first; panel < last; ++panel) {
    double* values = job.packedDB.data() + panel * dimension * nr;
    for (std::int32_t c = 0; c < nr; ++c) {
      const std::int32_t j = panel * nr + c;
      const bool inDB = j < job.search.rowCountDB;
      if (inDB && job.coveredDB[j]) {
        job.normDB[j] = packTranslated(job.rows.DB[j], job.centre, nr, values + c);
        continue;
      }
      for (std::ptrdiff_t k = 0; k < dimension; ++k) values[k * nr + c] = 0.0;
      job.lowShift[j] = inDB ? -kInfinity : kNaN;
      job.highShift[j] = inDB ? kInfinity : kNaN;
    }
  }
}

// Row i's nearest among the pairs that need the literal sum, in DB row order
// as the reference k-scan takes them.
void decideRow(const FilterJob& job, std::int32_t i, const RowFilter& filter, bool rowCovered,
               double threshold) {
  const NeighbourSearch& search = job.search;
  const double* x = job.rows.X[i];
  const std::int32_t capacity = static_cast<std::int32_t>(
      std::min<std::uint64_t>(search.k, static_cast<std::uint64_t>(search.rowCountDB)));
  std::vector<Neighbour> nearest(static_cast<std::size_t>(capacity));
  std::int32_t size = 0;
  const NeighbourLists list{nearest.data(), &size, capacity, search.k};
  double kthBest = kLargestFinite;
  std::uint32_t literalSums = 0;
  const auto literal = [&](std::int32_t j) {
    ++literalSums;
    const double sum = squaredDistance(x, job.rows.DB[j], search.dimension, false, 0.0)->sum;
    if (sum < kthBest) kthBest = keepNeighbour(list, 0, sum, j);
  };
  const LeftOutRows& leftOut = filter.leftOut;
  if (rowCovered) {
    for (const Candidate& candidate : filter.candidates)
      if (candidate.lower <= threshold) literal(candidate.row);
  } else {
    for (std::int32_t j = 0; j < search.rowCountDB; ++j)
      if (!(leftOut.begin <= j && j < leftOut.end)) literal(j);
  }
  if (job.literalSums != nullptr) job.literalSums[i] = literalSums;
  const std::int64_t compared =
      search.rowCountDB - std::max<std::int64_t>(0, std::int64_t{leftOut.end} - leftOut.begin);
  writeNeighbours(nearest.data(), size, search.k, static_cast<std::size_t>(search.rowCountX),
                  static_cast<std::size_t>(i),
                  static_cast<double>(static_cast<std::uint64_t>(compared) *
                                      static_cast<std::uint64_t>(search.dimension)),
                  job.out);
}

void searchPiece(void* context, std::size_t piece, const StopCheck& abandon) {
  const FilterJob& job = *static_cast<const FilterJob*>(context);
  const NeighbourSearch& search = job.search;
  const std::int32_t mr = job.kernel.tileRows;
  const std::int32_t first = static_cast<std::int32_t>(piece) * job.pieceRows;
  const std::int32_t count = std::min(job.pieceRows, search.rowCountX - first);
  const std::int32_t panelsX = piecesOf(count, mr);
  const std::size_t padded = static_cast<std::size_t>(panelsX) * mr;
  // At least a value a row, so that rows of no values still have an address.
  std::vector<double> packedX(valuesFor(std::uint64_t{padded} * std::max(1, search.dimension)),
                              0.0);
  std::vector<double> normX(padded, 0.0);
  std::vector<double> thresholds(padded, kNaN);
  std::vector<RowFilter> filters(static_cast<std::size_t>(count));
  std::vector<unsigned char> rowCovered(static_cast<std::size_t>(count));
  for (std::int32_t r = 0; r < count; ++r) {
    const std::int32_t i = first + r;
    filters[r].leftOut =
        leftOutRows(search.excludeFrom[search.excludeFromPerRow ? i : 0],
                    search.excludeTo[search.excludeToPerRow ? i : 0], search.rowCountDB);
    rowCovered[r] = covered(job.rows.X[i], search.dimension);
    if (!rowCovered[r]) continue;
    double* panel = packedX.data() + static_cast<std::ptrdiff_t>(r / mr) * search.dimension * mr;
    normX[r] = packTranslated(job.rows.X[i], job.centre, mr, panel + r % mr);
    thresholds[r] = kInfinity;
  }
  const PieceNotes notes{thresholds.data(), filters.data(),
                         static_cast<std::size_t>(std::min<std::uint64_t>(
                             search.k, static_cast<std::uint64_t>(search.rowCountDB)))};
  const FilterPanels panels{packedX.data(),      normX.data(),         panelsX,
                            job.packedDB.data(), job.normDB.data(),    job.lowShift.data(),
                            job.highShift.data(), search.dimension,    job.bound.slopeNorms,
                            job.bound.slopeValue, job.bound.floor,     thresholds.data(),
                            notePair,            const_cast<PieceNotes*>(&notes)};
  const std::int32_t nr = job.kernel.tileColumns;
  for (std::int32_t panel = 0; panel < job.panelsDB; panel += job.panelsPerCall) {
    if (panel > 0 && stopRequested(abandon)) return;
    const std::int32_t end = std::min(job.panelsDB, panel + job.panelsPerCall);
    job.kernel.run(panels, panel, end);
    const std::int64_t rowsDB = std::min<std::int64_t>(search.rowCountDB, std::int64_t{end} * nr) -
                                std::int64_t{panel} * nr;
    countWork(abandon, static_cast<std::uint64_t>(count) * static_cast<std::uint64_t>(rowsDB));
  }
  for (std::int32_t r = 0; r < count; ++r)
    decideRow(job, first + r, filters[r], rowCovered[r] != 0, thresholds[r]);
}

// Rows of X a piece: its panels of X (up to 512 kB) stay in the second-level
// cache (1 MB a core on the benchmark's machine) while the packed DB passes
// from memory, once a piece; every thread gets some four pieces, of at
// least 72 rows. With 128 kB and no least size, 1000 queries against 50,000
// rows of 960 took 2.5 s instead of 1.8 on one thread, DB coming from
// memory three times as often.
std::int32_t pieceRowsFor(const NeighbourSearch& search, std::int32_t tileRows, int threads) {
  const std::int64_t cached = std::max<std::int64_t>(1, 65536 / std::max(1, search.dimension));
  const std::int64_t shared =
      std::max<std::int64_t>(72, piecesOf(search.rowCountX, 4 * std::max(threads, 1)));
  const std::int64_t rows = std::min<std::int64_t>({cached, shared, 192});
  return static_cast<std::int32_t>(std::max<std::int64_t>(1, piecesOf(rows, tileRows)) *
                                   tileRows);
}

}  // namespace

void findNearestNeighboursFiltered(const FilterKernel& kernel, const NeighbourSearch& search,
                                   const SplitOptions& split, const StopCheck& stop, double* out,
                                   const FilterOptions& options) {
  expectWork(stop, pairsOf(search));
  if (search.rowCountX == 0) return;
  PreparedRows rows{nullptr, nullptr};
  const std::int32_t nr = kernel.tileColumns;
  const std::int32_t panelsDB = piecesOf(search.rowCountDB, nr);
  const std::uint64_t paddedDB = static_cast<std::uint64_t>(panelsDB) * nr;
  const std::int64_t panelValues = std::int64_t{nr} * std::max(1, search.dimension);
  FilterJob job{search,
                kernel,
                options.boundErrors ? filterBound(search.dimension) : Bound{0.0, 0.0, 0.0},
                options.literalSums,
                rows,
                panelsDB,
                static_cast<std::int32_t>(std::max<std::int64_t>(1, (1 << 15) / panelValues)),
                pieceRowsFor(search, kernel.tileRows, split.threads),
                1,
                std::vector<unsigned char>(static_cast<std::size_t>(search.rowCountDB)),
                std::vector<double>(static_cast<std::size_t>(search.dimension), 0.0),
                std::vector<double>(valuesFor(paddedDB * std::max(1, search.dimension))),
                std::vector<double>(valuesFor(paddedDB), 0.0),
                std::vector<double>(valuesFor(paddedDB), 0.0),
                std::vector<double>(valuesFor(paddedDB), 0.0),
                out};
  // Some 2^22 terms (a millisecond or less) between asks.
  job.panelsPerCall = static_cast<std::int32_t>(
      std::max<std::int64_t>(1, (std::int64_t{1} << 22) / (panelValues * job.pieceRows)));
  const WorkStage stages[] = {
      {1, centrePiece, &job},
      {static_cast<std::size_t>(piecesOf(panelsDB, job.panelsPerPackPiece)), packPiece, &job},
      {static_cast<std::size_t>(piecesOf(search.rowCountX, job.pieceRows)), searchPiece, &job},
  };
  runOnPreparedRows(search, stages, 3, split, stop, rows);
}

}  // namespace quorlex
