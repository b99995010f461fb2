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
#include "core/row_block.h"

namespace quorlex {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The rows the centre is the mean of: every value at most 2^400 in
// magnitude (NaN and infinities are not), so that the centre and the
// translated values stay far from overflow.
constexpr double kCentreLimit = 0x1p400;

// The rows the bound covers: every value translated at most 2^40 in
// magnitude (so at most 2^40 in float too), and rows of at most 2^22
// values. Products then stay below 2^80, dot products below 2^102, far from
// float's overflow at 2^128, and d 2^-24 below 1/4. Other rows (NaN and
// infinities among them) get the literal sum with every row. Tiny values
// are covered by the floor: pairs closer than it all get the literal sum,
// which costs time only.
constexpr double kProductLimit = 0x1p40;
constexpr std::int32_t kProductMostDimension = 1 << 22;

struct Bound {
  double slopeNorms;
  double slopeValue;
  double floor;
};

// gamma(n) = n u / (1 - n u): a product of n roundings to nearest with unit
// roundoff u lies within a factor 1 +- gamma(n) (Higham, Accuracy and
// Stability of Numerical Algorithms, ch. 3).
double gamma(double n, double u) {
  const double nu = n * u;
  return nu / (1.0 - nu);
}

// How far the filter's value can lie from the literal sum, for rows of
// `dimension` values the bound covers. With u = 2^-53 and eta = 2^-1074
// (double's unit roundoff and the absolute error of a rounding that
// underflows), s = 2^-24 and eta_s = 2^-149 (float's, generously: a float
// rounding that underflows errs by at most 2^-150), g = gamma(d) and
// g' = gamma(d + 2) in double, g_s = gamma(d) in float; rows x, y, centre c,
// x' = fl(x - c) in double, x_f = fl_s(x') in float:
//
// 1. Translation and conversion. |x'_i - (x_i - c_i)| <= u |x'_i| (exact
//    when it underflows), |x_f,i - x'_i| <= s |x_f,i| + 2^-150, and |x'_i|
//    <= (1 + s) |x_f,i| + 2^-150; so x_f - (x - c) = e with |e_i| <=
//    t |x_f,i| + a0, t = s + u (1 + s), a0 = (1 + u) 2^-150. With P =
//    |x_f - y_f|, Q = |x - y|, N = |x_f| + |y_f| and b = 2 a0 sqrt(d):
//    |P - Q| <= t N + b, and as P <= N, |P^2 - Q^2| <= (t N + b)(2 N + t N
//    + b) <= (2 t + t^2) N^2 + (1 + t)(2 b N) + b^2; with 2 b N <= 2^-60
//    N^2 + 2^60 b^2 and N^2 <= 2 S, S = |x_f|^2 + |y_f|^2: |P^2 - D| <=
//    c1 S + f1, D = Q^2, c1 = 2 (2 t + t^2 + (1 + t) 2^-60), f1 = ((1 + t)
//    2^60 + 1) b^2 (about d 2^-238).
// 2. The norms and the dot product. Each x_f,i^2 is exact in double (a
//    float's square, at least 2^-298), so nx = fl(sum x_f,i^2) in double
//    lies within g |x_f|^2, its partial sums never subnormal. The kernel's
//    dot in float (fused or not, each term through at most d roundings)
//    lies within g_s sum |x_f,i y_f,i| + d eta_s <= g_s S / 2 + d eta_s of
//    x_f.y_f. So with M = nx + ny: S <= M / (1 - g), and |M - 2 dot - P^2|
//    <= (g + g_s) S + 2 d eta_s.
// 3. The combination A = fl(fl(nx + ny) - 2 dot) in double, 2 dot exact:
//    M' = fl(nx + ny) is within u M', M <= M' (1 + 2 u), and A within
//    u |A| of M' - 2 dot (no subnormal: every value is a multiple of
//    2^-298). With 1 and 2: |A - D| <= E = a M' + u |A| + e0, a = u +
//    (g + g_s + c1) (1 + 2 u) / (1 - g), e0 = 2 d eta_s + f1.
// 4. The literal sum F (squaredDistance's order: a difference, its square,
//    d - 1 sums, all terms >= 0) is within g' D + d eta of D, and D <=
//    |A| + E: |F - A| <= E (1 + g') + g' |A| + d eta.
// 5. The bound computed: W = fl(fl(fl(a' M') + fl(b' |A|)) + floor) and
//    then fl(A -+ W) round once more each. Taking a' = a (1 + g'), b' =
//    u (1 + g') + g' + 2 u (the last roundings), both times 1 + 2^-30
//    (which covers every rounding of these constants and of W), and floor =
//    4 (d + 1) eta_s (at least (1 + g') e0 + d eta and the underflow of the
//    last five roundings): fl(A - W) <= F <= fl(A + W).
Bound filterBound(std::int32_t dimension) {
  constexpr double u = 0x1p-53;
  constexpr double s = 0x1p-24;
  constexpr double margin = 1.0 + 0x1p-30;
  const double d = dimension;
  const double g = gamma(d, u);
  const double g2 = gamma(d + 2.0, u);
  const double gs = gamma(d, s);
  const double t = s + u * (1.0 + s);
  const double c1 = 2.0 * (2.0 * t + t * t + (1.0 + t) * 0x1p-60);
  const double a = u + (g + gs + c1) * (1.0 + 2.0 * u) / (1.0 - g);
  const double slopeNorms = a * (1.0 + g2);
  const double slopeValue = u * (1.0 + g2) + g2 + 2.0 * u;
  return Bound{slopeNorms * margin, slopeValue * margin, std::ldexp(4.0 * (d + 1.0), -149)};
}

// Room for `count` doubles in a std::vector; std::bad_alloc where that
// cannot be (std::vector itself would throw std::length_error).
std::size_t valuesFor(std::uint64_t count) {
  if (count > static_cast<std::uint64_t>(PTRDIFF_MAX) / sizeof(double)) throw std::bad_alloc();
  return static_cast<std::size_t>(count);
}

// The packed DB's block: `panels` panels of `panelValues` floats (an even
// count), each held as a row of doubles; std::bad_alloc where a panel
// would not fit a row.
RowBlock packedBlockFor(std::int32_t panels, std::int64_t panelValues) {
  if (panelValues / 2 > INT32_MAX) throw std::bad_alloc();
  return RowBlock(panels, static_cast<std::int32_t>(panelValues / 2));
}

std::int32_t piecesOf(std::int64_t count, std::int64_t pieceSize) {
  return static_cast<std::int32_t>((count + pieceSize - 1) / pieceSize);
}

// DB panels a packing piece: some 512 rows (4 kB of each host column, read
// in order), at most 2^19 values (a few hundred microseconds).
std::int32_t packPanelsFor(std::int32_t tileColumns, std::int64_t panelValues) {
  return static_cast<std::int32_t>(std::max<std::int64_t>(
      1, std::min<std::int64_t>(512 / tileColumns, (std::int64_t{1} << 19) / panelValues)));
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
  std::int32_t firstColumn;  // the DB row of the kernel's column 0
};

// A pair the kernel passes on: a candidate unless left out, and its upper
// bound among its row's k smallest so far. The threshold only falls, so a
// pair whose lower bound lies above the final threshold was above it when
// seen, or kept and then dropped at the end.
void notePair(void* context, std::int32_t row, std::int32_t column, double lower, double upper) {
  const PieceNotes& notes = *static_cast<const PieceNotes*>(context);
  column += notes.firstColumn;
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

// Where the engine reads a matrix's rows: value k of row j at
// values[j * rowStep + k * valueStep]. Rows as they are come straight from
// the host's columns (rowStep 1, valueStep the column's length), normalized
// ones from the block runOnPreparedRows made (rowStep the dimension,
// valueStep 1).
struct RowSource {
  const double* values;
  std::ptrdiff_t rowStep;
  std::ptrdiff_t valueStep;
};

RowSource rowSource(const double* columns, std::int32_t rowCount, const double* const* prepared,
                    const NeighbourSearch& search) {
  if (!search.tonormalize) return RowSource{columns, 1, rowCount};
  return RowSource{rowCount > 0 ? prepared[0] : nullptr, search.dimension, 1};
}

// Rows [first, first + count) of `source` into `rows`, one after the other,
// value by value in the source's order of columns (a plain copy: no bit
// changes).
void copyRows(const RowSource& source, std::int32_t first, std::int32_t count,
              std::int32_t dimension, double* rows) {
  for (std::ptrdiff_t k = 0; k < dimension; ++k)
    for (std::ptrdiff_t r = 0; r < count; ++r)
      rows[r * dimension + k] = source.values[(first + r) * source.rowStep + k * source.valueStep];
}

// Value k of a panel's row `lane` set to 0 for every k: a row the bound does
// not cover, or padding.
void clearLane(float* panel, std::int32_t tile, std::int32_t lane, std::int32_t dimension) {
  for (std::ptrdiff_t k = 0; k < dimension; ++k) panel[k * tile + lane] = 0.0f;
}

// Rows [first, first + count) of `source` translated by the centre and
// rounded to float by a kernel's `pack` into panels of `tile` rows from
// `panels` on (value k of a panel's row r at k * tile + r), with the
// squared norms of those floats in double, each square exact, summed in
// value order, and whether the bound covers each row (every value
// translated within kProductLimit). Value by value over all the rows, so
// that the host's columns stream; a row not covered is packed as zeros with
// the norm 0.
void packRows(FilterPackFunction pack, const RowSource& source, std::int32_t first,
              std::int32_t count, const std::vector<double>& centre, std::int32_t tile,
              float* panels, double* norms, unsigned char* covered) {
  const std::ptrdiff_t dimension = static_cast<std::ptrdiff_t>(centre.size());
  std::fill(norms, norms + count, 0.0);
  std::vector<unsigned char> outside(static_cast<std::size_t>(count),
                                     dimension <= kProductMostDimension ? 0 : 1);
  for (std::ptrdiff_t k = 0; k < dimension && count > 0; ++k) {
    const double* column = source.values + first * source.rowStep + k * source.valueStep;
    for (std::int32_t from = 0; from < count; from += tile)
      pack(column + from * source.rowStep, source.rowStep, std::min(tile, count - from),
           centre[k], kProductLimit, panels + from * dimension + k * tile, norms + from,
           outside.data() + from);
  }
  for (std::int32_t r = 0; r < count; ++r) {
    covered[r] = outside[r] == 0;
    if (covered[r] != 0) continue;
    clearLane(panels + r / tile * dimension * tile, tile, r % tile,
              static_cast<std::int32_t>(dimension));
    norms[r] = 0.0;
  }
}

struct FilterJob {
  const NeighbourSearch& search;
  const FilterKernel& kernel;
  Bound bound;
  std::uint32_t* literalSums;
  // Read only for a normalized search.
  const PreparedRows& rows;
  std::int32_t panelsDB;
  std::int32_t panelsPerPackPiece;
  std::int32_t pieceRows;
  std::int32_t panelsPerCall;  // between asks whether to give up
  std::vector<double> centre;
  std::vector<std::ptrdiff_t> centreRows;
  // Per centre piece and sampled row: whether a value is past kCentreLimit.
  std::vector<unsigned char> centreOutside;
  // On huge pages where the system offers them, unset: its pages first
  // touched by the packing threads. Panels of an even count of floats, held
  // as rows of doubles.
  RowBlock packedBlock;
  float* packedDB;  // null where the one piece packs DB as it goes
  std::vector<double> normDB, lowShift, highShift;
  double* out;
};

// The centre: the mean of up to kCentreRows DB rows spread evenly over DB
// in runs of kCentreRunRows adjacent rows (whole cache lines of a host's
// column), those within kCentreLimit, summed in row order, on pieces of
// columns: single rows strided over the host's columns, on one piece, took
// some 20 ms of 0.13 s on 15 threads. Any centre gives the same
// results; one amid the rows keeps the bound tight, and a sample finds it
// for little: the mean of all rows, alone on one thread, read all of DB
// while the other threads waited. With that and the packed DB zeroed on the
// calling thread, 1000 queries against 50,000 rows of 960 took 0.36 s on 15
// threads; sampled and first touched by the packing threads, 0.18 to 0.21
// (interleaved medians of 5, the machine shared).
constexpr std::int64_t kCentreRows = 1024;
constexpr std::int64_t kCentreRunRows = 8;

RowSource sourceDB(const FilterJob& job) {
  return rowSource(job.search.DB, job.search.rowCountDB, job.rows.DB, job.search);
}

RowSource sourceX(const FilterJob& job) {
  return rowSource(job.search.X, job.search.rowCountX, job.rows.X, job.search);
}

// The centre's columns a piece, in two stages over the sampled rows: first
// which rows have a value past kCentreLimit, then the sums of the others.
constexpr std::int32_t kCentreColumns = 64;

// The sampled rows, in order.
std::vector<std::ptrdiff_t> centreRowsOf(std::int64_t rowCount) {
  const std::int64_t samples = std::min(rowCount, kCentreRows);
  const std::int64_t runs = kCentreRows / kCentreRunRows;
  std::vector<std::ptrdiff_t> rows(static_cast<std::size_t>(samples));
  for (std::int64_t i = 0; i < samples; ++i)
    rows[i] = samples < kCentreRows ? i : i / kCentreRunRows * rowCount / runs + i % kCentreRunRows;
  return rows;
}

double centreValue(const FilterJob& job, const RowSource& source, std::size_t i,
                   std::ptrdiff_t k) {
  return source.values[job.centreRows[i] * source.rowStep + k * source.valueStep];
}

std::ptrdiff_t centreColumnsEnd(const FilterJob& job, std::size_t piece) {
  return std::min<std::ptrdiff_t>(job.search.dimension,
                                  static_cast<std::ptrdiff_t>(piece + 1) * kCentreColumns);
}

void centreOutsidePiece(void* context, std::size_t piece, const StopCheck&) {
  FilterJob& job = *static_cast<FilterJob*>(context);
  const RowSource source = sourceDB(job);
  const std::size_t samples = job.centreRows.size();
  unsigned char* outside = job.centreOutside.data() + piece * samples;
  for (std::ptrdiff_t k = static_cast<std::ptrdiff_t>(piece) * kCentreColumns;
       k < centreColumnsEnd(job, piece); ++k)
    for (std::size_t i = 0; i < samples; ++i)
      if (!(std::fabs(centreValue(job, source, i, k)) <= kCentreLimit)) outside[i] = 1;
}

void centreSumPiece(void* context, std::size_t piece, const StopCheck&) {
  FilterJob& job = *static_cast<FilterJob*>(context);
  const RowSource source = sourceDB(job);
  const std::size_t samples = job.centreRows.size();
  std::vector<unsigned char> taken(samples, 1);
  for (std::size_t v = 0; v < job.centreOutside.size(); ++v)
    if (job.centreOutside[v] != 0) taken[v % samples] = 0;
  double count = 0.0;
  for (const unsigned char t : taken)
    if (t != 0) count = count + 1.0;
  for (std::ptrdiff_t k = static_cast<std::ptrdiff_t>(piece) * kCentreColumns;
       k < centreColumnsEnd(job, piece); ++k) {
    double sum = 0.0;
    for (std::size_t i = 0; i < samples; ++i)
      if (taken[i] != 0) sum = sum + centreValue(job, source, i, k);
    job.centre[k] = count > 0.0 ? sum / count : 0.0;
  }
}

// DB's panels [firstPanel, lastPanel) into `panels`: the last one's padding
// as zeros with NaN bounds, rows the bound does not cover with infinite ones.
void packDB(FilterJob& job, std::int32_t firstPanel, std::int32_t lastPanel, float* panels) {
  const std::int32_t nr = job.kernel.tileColumns;
  const std::int32_t dimension = job.search.dimension;
  const std::int32_t first = firstPanel * nr;
  const std::int32_t count = std::min(job.search.rowCountDB, lastPanel * nr) - first;
  std::vector<unsigned char> covered(static_cast<std::size_t>(count));
  packRows(job.kernel.pack, sourceDB(job), first, count, job.centre, nr, panels,
           job.normDB.data() + first, covered.data());
  for (std::int32_t r = 0; r < count; ++r) {
    if (covered[r] != 0) continue;
    job.lowShift[first + r] = -kInfinity;
    job.highShift[first + r] = kInfinity;
  }
  for (std::int32_t r = count; r < lastPanel * nr - first; ++r) {
    clearLane(panels + static_cast<std::ptrdiff_t>(r / nr) * dimension * nr, nr, r % nr,
              dimension);
    job.lowShift[first + r] = kNaN;
    job.highShift[first + r] = kNaN;
  }
}

void packPiece(void* context, std::size_t piece, const StopCheck&) {
  FilterJob& job = *static_cast<FilterJob*>(context);
  const std::int32_t firstPanel = static_cast<std::int32_t>(piece) * job.panelsPerPackPiece;
  packDB(job, firstPanel, std::min(job.panelsDB, firstPanel + job.panelsPerPackPiece),
         job.packedDB + static_cast<std::ptrdiff_t>(firstPanel) * job.kernel.tileColumns *
                            job.search.dimension);
}

// DB rows a literal scan of all DB copies at a time: a few hundred kB.
constexpr std::int64_t kScanBlockValues = std::int64_t{1} << 15;

// Row i's nearest among the pairs that need the literal sum, in DB row order
// as the reference k-scan takes them; x is its row, copied. The DB rows the
// sums need are copied into `scratch` first: one a candidate, or all of DB
// a block at a time for a row the bound does not cover.
void decideRow(const FilterJob& job, std::int32_t i, const double* x, const RowFilter& filter,
               bool rowCovered, double threshold, std::vector<double>& scratch) {
  const NeighbourSearch& search = job.search;
  const RowSource source = sourceDB(job);
  const std::int32_t capacity = static_cast<std::int32_t>(
      std::min<std::uint64_t>(search.k, static_cast<std::uint64_t>(search.rowCountDB)));
  std::vector<Neighbour> nearest(static_cast<std::size_t>(capacity));
  std::int32_t size = 0;
  const NeighbourLists list{nearest.data(), &size, capacity, search.k};
  double kthBest = kLargestFinite;
  std::uint32_t literalSums = 0;
  const auto literal = [&](std::int32_t j, const double* row) {
    ++literalSums;
    const double sum = squaredDistance(x, row, search.dimension, false, 0.0)->sum;
    if (sum < kthBest) kthBest = keepNeighbour(list, 0, sum, j);
  };
  const LeftOutRows& leftOut = filter.leftOut;
  const std::int32_t blockRows =
      rowCovered ? 1
                 : static_cast<std::int32_t>(std::max<std::int64_t>(
                       1, kScanBlockValues / std::max(1, search.dimension)));
  scratch.resize(valuesFor(std::uint64_t{static_cast<std::uint32_t>(blockRows)} *
                           static_cast<std::uint32_t>(std::max(1, search.dimension))));
  if (rowCovered) {
    for (const Candidate& candidate : filter.candidates) {
      if (!(candidate.lower <= threshold)) continue;
      copyRows(source, candidate.row, 1, search.dimension, scratch.data());
      literal(candidate.row, scratch.data());
    }
  } else {
    for (std::int32_t first = 0; first < search.rowCountDB; first += blockRows) {
      const std::int32_t count = std::min(blockRows, search.rowCountDB - first);
      copyRows(source, first, count, search.dimension, scratch.data());
      for (std::int32_t j = first; j < first + count; ++j)
        if (!(leftOut.begin <= j && j < leftOut.end))
          literal(j, scratch.data() + static_cast<std::ptrdiff_t>(j - first) * search.dimension);
    }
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
  FilterJob& job = *static_cast<FilterJob*>(context);
  const NeighbourSearch& search = job.search;
  const std::int32_t mr = job.kernel.tileRows;
  const std::int32_t first = static_cast<std::int32_t>(piece) * job.pieceRows;
  const std::int32_t count = std::min(job.pieceRows, search.rowCountX - first);
  const std::int32_t panelsX = piecesOf(count, mr);
  const std::size_t padded = static_cast<std::size_t>(panelsX) * mr;
  const std::size_t dimension = static_cast<std::size_t>(search.dimension);
  // The piece's rows copied once for the literal sums.
  std::vector<double> rowsX(
      valuesFor(std::uint64_t{static_cast<std::uint32_t>(count)} * dimension));
  copyRows(sourceX(job), first, count, search.dimension, rowsX.data());
  // At least a value a row, so that rows of no values still have an address.
  std::vector<float> packedX(
      valuesFor(std::uint64_t{padded} * std::max<std::size_t>(1, dimension)), 0.0f);
  std::vector<double> normX(padded, 0.0);
  std::vector<unsigned char> rowCovered(static_cast<std::size_t>(count));
  packRows(job.kernel.pack, sourceX(job), first, count, job.centre, mr, packedX.data(),
           normX.data(), rowCovered.data());
  std::vector<double> thresholds(padded, kNaN);
  std::vector<RowFilter> filters(static_cast<std::size_t>(count));
  for (std::int32_t r = 0; r < count; ++r) {
    const std::int32_t i = first + r;
    filters[r].leftOut =
        leftOutRows(search.excludeFrom[search.excludeFromPerRow ? i : 0],
                    search.excludeTo[search.excludeToPerRow ? i : 0], search.rowCountDB);
    if (rowCovered[r] != 0) thresholds[r] = kInfinity;
  }
  PieceNotes notes{thresholds.data(), filters.data(),
                   static_cast<std::size_t>(
                       std::min<std::uint64_t>(search.k, static_cast<std::uint64_t>(search.rowCountDB))),
                   0};
  FilterPanels panels{packedX.data(),      normX.data(),         panelsX,
                      job.packedDB,        job.normDB.data(),    job.lowShift.data(),
                      job.highShift.data(), search.dimension,    job.bound.slopeNorms,
                      job.bound.slopeValue, job.bound.floor,     thresholds.data(),
                      notePair,            &notes};
  // DB packed beforehand is one block; otherwise (a search of one piece)
  // the piece packs DB here a block at a time into memory it reuses.
  const std::int32_t nr = job.kernel.tileColumns;
  const bool packHere = job.packedDB == nullptr;
  const std::int32_t blockPanels = packHere ? job.panelsPerPackPiece : std::max(1, job.panelsDB);
  std::vector<float> block(
      packHere ? valuesFor(std::uint64_t{static_cast<std::uint32_t>(blockPanels)} * nr *
                           std::max<std::size_t>(1, dimension))
               : 0);
  for (std::int32_t firstPanel = 0; firstPanel < job.panelsDB; firstPanel += blockPanels) {
    const std::int32_t lastPanel = std::min(job.panelsDB, firstPanel + blockPanels);
    const std::ptrdiff_t firstRow = std::ptrdiff_t{firstPanel} * nr;
    if (packHere) packDB(job, firstPanel, lastPanel, block.data());
    panels.packedDB = packHere ? block.data() : job.packedDB + firstRow * search.dimension;
    panels.normDB = job.normDB.data() + firstRow;
    panels.lowShift = job.lowShift.data() + firstRow;
    panels.highShift = job.highShift.data() + firstRow;
    notes.firstColumn = static_cast<std::int32_t>(firstRow);
    for (std::int32_t panel = firstPanel; panel < lastPanel; panel += job.panelsPerCall) {
      if (panel > 0 && stopRequested(abandon)) return;
      const std::int32_t end = std::min(lastPanel, panel + job.panelsPerCall);
      job.kernel.run(panels, panel - firstPanel, end - firstPanel);
      const std::int64_t rowsDB =
          std::min<std::int64_t>(search.rowCountDB, std::int64_t{end} * nr) - std::int64_t{panel} * nr;
      countWork(abandon, static_cast<std::uint64_t>(count) * static_cast<std::uint64_t>(rowsDB));
    }
  }
  std::vector<double> scratch;
  for (std::int32_t r = 0; r < count; ++r)
    decideRow(job, first + r, rowsX.data() + r * dimension, filters[r], rowCovered[r] != 0,
              thresholds[r], scratch);
}

// Rows of X a piece: its panels of X (up to 512 kB) stay in the second-level
// cache (1 MB a core on the benchmark's machine) while the packed DB passes
// from memory, once a piece; every thread gets some four pieces, of at
// least 72 rows. With 128 kB and no least size, 1000 queries against 50,000
// rows of 960 took 2.5 s instead of 1.8 on one thread, DB coming from
// memory three times as often.
std::int32_t pieceRowsFor(const NeighbourSearch& search, std::int32_t tileRows, int threads) {
  const std::int64_t cachedValues = (512 << 10) / sizeof(float);
  const std::int64_t cached =
      std::max<std::int64_t>(1, cachedValues / std::max(1, search.dimension));
  const std::int64_t shared =
      std::max<std::int64_t>(72, piecesOf(search.rowCountX, 4 * std::max(threads, 1)));
  const std::int64_t rows = std::min<std::int64_t>({cached, shared, 192});
  return static_cast<std::int32_t>(std::max<std::int64_t>(1, piecesOf(rows, tileRows)) *
                                   tileRows);
}

// On one thread, a few X rows against many DB rows: one piece of all X,
// which packs DB a block at a time as it goes, so that the packed DB is
// never written out whole (its fresh pages alone, zeroed by the system,
// cost about as much as packing it). Up to 4 MB of packed X, read from the
// last-level cache while each DB panel passes (about 4 bytes a cycle,
// whatever the dimension), and a per-row state of a few MB.
bool packsAsItGoes(const NeighbourSearch& search, int threads) {
  const std::int64_t packedX = std::int64_t{search.rowCountX} * std::max(1, search.dimension) *
                               static_cast<std::int64_t>(sizeof(float));
  return threads <= 1 && 4 * std::int64_t{search.rowCountX} <= search.rowCountDB &&
         packedX <= (std::int64_t{4} << 20);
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
  const bool packHere = packsAsItGoes(search, split.threads);
  FilterJob job{search,
                kernel,
                options.boundErrors ? filterBound(search.dimension) : Bound{0.0, 0.0, 0.0},
                options.literalSums,
                rows,
                panelsDB,
                packPanelsFor(nr, panelValues),
                packHere ? static_cast<std::int32_t>(piecesOf(search.rowCountX, kernel.tileRows) *
                                                     kernel.tileRows)
                         : pieceRowsFor(search, kernel.tileRows, split.threads),
                1,
                std::vector<double>(static_cast<std::size_t>(search.dimension), 0.0),
                centreRowsOf(search.rowCountDB),
                {},
                packedBlockFor(packHere ? 0 : panelsDB, panelValues),
                nullptr,
                std::vector<double>(valuesFor(paddedDB), 0.0),
                std::vector<double>(valuesFor(paddedDB), 0.0),
                std::vector<double>(valuesFor(paddedDB), 0.0),
                out};
  if (!packHere && panelsDB > 0) job.packedDB = reinterpret_cast<float*>(job.packedBlock.rows()[0]);
  // Some 2^22 terms (a millisecond or less) between asks.
  job.panelsPerCall = static_cast<std::int32_t>(
      std::max<std::int64_t>(1, (std::int64_t{1} << 22) / (panelValues * job.pieceRows)));
  const std::size_t centrePieces =
      static_cast<std::size_t>(piecesOf(search.dimension, kCentreColumns));
  job.centreOutside.assign(centrePieces * job.centreRows.size(), 0);
  const WorkStage stages[] = {
      {centrePieces, centreOutsidePiece, &job},
      {centrePieces, centreSumPiece, &job},
      {packHere ? 0 : static_cast<std::size_t>(piecesOf(panelsDB, job.panelsPerPackPiece)),
       packPiece, &job},
      {static_cast<std::size_t>(piecesOf(search.rowCountX, job.pieceRows)), searchPiece, &job},
  };
  // Rows as they are need no copy: the stages read the host's columns.
  if (search.tonormalize) {
    runOnPreparedRows(search, stages, 4, split, stop, rows);
  } else {
    runStages(stages, 4, split, stop);
  }
}

}  // namespace quorlex
