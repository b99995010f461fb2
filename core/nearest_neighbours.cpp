/*
 * Finds for each row of X its k nearest rows of DB by squared distance and writes positions,
 * distances and a count of summed terms into one column-by-column result. The sequential reference
 * copies both matrices into rows and scans them pair by pair; its scans are also offered as a
 * kernel to the threaded search. That search runs in stages over numbered pieces: the host's
 * matrices are first copied, and if asked normalized, into row blocks, then pieces of X are
 * scanned against the whole of DB. The stages share the row pointers, which must be filled in
 * before the stages start. Each piece writes only its own rows, so pieces need no lock on the
 * result.
 */
#include "core/nearest_neighbours.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/filter/product_filter.h"
#include "core/kernels/kernels.h"
#include "core/nearest_pair.h"
#include "core/row_block.h"
#include "core/row_set.h"
#include "core/work_split.h"

namespace quorlex {

// Keeps the smallest sum seen so far and hands it to each distance call as the limit for
// abandoning. The comparison is strict, so of equal sums the earliest row stays, and a NaN sum is
// never taken. If no row qualifies, the position is 0 and the distance sqrt(kLargestFinite).
NeighbourResult scanNeighbourReference(const double* x, const double* const* DB,
                                       std::int32_t rowCountDB, std::int32_t dimension,
                                       double excludeFrom, double excludeTo, bool earlyAbandon) {
  double bestSoFar = kLargestFinite;
  double posDB = 0.0;
  double operations = 0.0;
  for (std::int32_t j = 0; j < rowCountDB; ++j) {
    const double row = static_cast<double>(j);
    // The left-out range is half open: bounds 3 and 6 skip rows 3, 4 and 5. Equal or reversed
    // bounds skip nothing, and neither does a NaN bound, since both comparisons must hold.
    if (excludeFrom <= row && row < excludeTo) continue;
    const std::unique_ptr<DistanceResult> d =
        squaredDistance(x, DB[j], dimension, earlyAbandon, bestSoFar);
    operations = operations + d->terms;
    if (d->sum < bestSoFar) {
      bestSoFar = d->sum;
      posDB = row;
    }
  }
  // Sums are compared squared, so a single root at the end is enough.
  return NeighbourResult{posDB, std::sqrt(bestSoFar), operations};
}

// The k-best form of the scan above, with a list sorted by sum. Until the list holds k entries the
// limit stays kLargestFinite, so every smaller sum gets in; a list shorter than k at the end means
// too few rows qualified. k must be at least 1, because the last entry is read once the size
// equals k.
NeighbourScan scanNeighboursReference(const double* x, const double* const* DB,
                                      std::int32_t rowCountDB, std::int32_t dimension,
                                      double excludeFrom, double excludeTo, bool earlyAbandon,
                                      std::uint64_t k) {
  NeighbourScan scan{{}, 0.0};
  std::vector<Neighbour>& nearest = scan.nearest;
  double kthBest = kLargestFinite;
  for (std::int32_t j = 0; j < rowCountDB; ++j) {
    const double row = static_cast<double>(j);
    if (excludeFrom <= row && row < excludeTo) continue;
    const std::unique_ptr<DistanceResult> d =
        squaredDistance(x, DB[j], dimension, earlyAbandon, kthBest);
    scan.operations = scan.operations + d->terms;
    if (!(d->sum < kthBest)) continue;
    // upper_bound places a new sum behind its equals, which keeps the earlier row first. With k =
    // 2 and sums 1, 4, a further 1 goes in second, the 4 drops out and the limit becomes 1; a
    // third 1 is then refused by the strict test.
    const auto after = std::upper_bound(
        nearest.begin(), nearest.end(), d->sum,
        [](double sum, const Neighbour& entry) { return sum < entry.sum; });
    nearest.insert(after, Neighbour{d->sum, j});
    if (nearest.size() > k) nearest.pop_back();
    if (nearest.size() == k) kthBest = nearest.back().sum;
  }
  return scan;
}

// Fills row i of a matrix with 2k + 1 columns: k positions, k distances, then the operations. With
// k = 2, rowCount = 10 and i = 3 the positions go to elements 3 and 13, the distances to 23 and
// 33, the operations to 43.
void writeNeighbours(const Neighbour* nearest, std::int32_t size, std::uint64_t k,
                     std::size_t rowCount, std::size_t i, double operations, double* out) {
  const double noNeighbour = std::sqrt(kLargestFinite);
  for (std::uint64_t p = 0; p < k; ++p) {
    // `nearest` may hold fewer than k entries; places from `size` on are filled without reading
    // it.
    const bool found = p < static_cast<std::uint64_t>(size);
    out[p * rowCount + i] = found ? static_cast<double>(nearest[p].row) : 0.0;
    out[(k + p) * rowCount + i] = found ? std::sqrt(nearest[p].sum) : noNeighbour;
  }
  out[2 * k * rowCount + i] = operations;
}

namespace {

OwnedRowSet rowsOf(const double* values, std::int32_t rowCount, std::int32_t dimension,
                   bool tonormalize) {
  OwnedRowSet rows(allocRows(rowCount, dimension), rowCount);
  copyColumnsToRows(values, static_cast<std::size_t>(rowCount), 0,
                    static_cast<std::size_t>(rowCount), static_cast<std::size_t>(dimension),
                    rows.get());
  if (tonormalize) zNormalizeRows(rows.get(), rowCount, dimension);
  return rows;
}

}  // namespace

// Runs wholly on the calling thread and asks no stop check. For k = 1 it writes three columns, the
// same layout writeNeighbours gives for that k.
void findNearestNeighboursReference(const NeighbourSearch& search, double* out) {
  const OwnedRowSet X = rowsOf(search.X, search.rowCountX, search.dimension, search.tonormalize);
  const OwnedRowSet DB =
      rowsOf(search.DB, search.rowCountDB, search.dimension, search.tonormalize);
  const std::size_t n = static_cast<std::size_t>(search.rowCountX);
  for (std::int32_t i = 0; i < search.rowCountX; ++i) {
    // A bound is either one value per row of X or a single value shared by all of them, read at
    // index 0; the two bounds choose independently.
    const double from = search.excludeFrom[search.excludeFromPerRow ? i : 0];
    const double to = search.excludeTo[search.excludeToPerRow ? i : 0];
    if (search.k > 1) {
      const NeighbourScan scan =
          scanNeighboursReference(X.get()[i], DB.get(), search.rowCountDB, search.dimension, from,
                                  to, search.earlyAbandon, search.k);
      writeNeighbours(scan.nearest.data(), static_cast<std::int32_t>(scan.nearest.size()),
                      search.k, n, static_cast<std::size_t>(i), scan.operations, out);
      continue;
    }
    const NeighbourResult r = scanNeighbourReference(X.get()[i], DB.get(), search.rowCountDB,
                                                     search.dimension, from, to,
                                                     search.earlyAbandon);
    out[i] = r.posDB;
    out[n + i] = r.dist;
    out[2 * n + i] = r.operations;
  }
}

// Puts the two reference scans behind the kernel signature; the unnamed pointer is the scratch
// space, which they do not need. A null `lists` selects the single-neighbour scan. With lists,
// only `operations` is set in each result, as positions and sums go to the lists. On false the
// rows not yet reached are left unwritten, so the caller must discard the piece.
bool scanNeighboursReferenceRows(const double* const* X, std::int32_t rowCount,
                                 const LeftOutRows* leftOut, const double* const* DB,
                                 std::int32_t rowCountDB, std::int32_t dimension,
                                 bool earlyAbandon, double*, const StopCheck& abandon,
                                 const NeighbourLists* lists, NeighbourResult* results) {
  for (std::int32_t r = 0; r < rowCount; ++r) {
    if (stopRequested(abandon)) return false;
    // Whole bounds leave out the same rows as the doubles they came from.
    if (lists == nullptr) {
      results[r] = scanNeighbourReference(X[r], DB, rowCountDB, dimension, leftOut[r].begin,
                                          leftOut[r].end, earlyAbandon);
    } else {
      const NeighbourScan scan =
          scanNeighboursReference(X[r], DB, rowCountDB, dimension, leftOut[r].begin,
                                  leftOut[r].end, earlyAbandon, lists->k);
      // Each row owns a stretch of `capacity` entries starting at r * capacity, so `capacity` must
      // be at least the smaller of k and the rows of DB.
      std::copy(scan.nearest.begin(), scan.nearest.end(),
                lists->entries + static_cast<std::ptrdiff_t>(r) * lists->capacity);
      lists->sizes[r] = static_cast<std::int32_t>(scan.nearest.size());
      results[r].operations = scan.operations;
    }
    // Counts left-out rows too, so that the rows of X together add up to the total of pairsOf.
    countWork(abandon, static_cast<std::uint64_t>(rowCountDB));
  }
  return true;
}

NeighbourKernel referenceNeighbourKernel() {
  return NeighbourKernel{"reference", scanNeighboursReferenceRows, 0};
}

namespace {

// Values per piece of the copy into rows: some tens of microseconds each.
constexpr std::size_t kPrepareValues = std::size_t{1} << 15;

struct HostMatrix {
  const double* values;  // column by column, rowCount values apart
  std::int32_t rowCount;
  double* const* rows;   // where its rows go
  std::size_t pieces;    // of rowsPerPreparePiece rows, the last one shorter
};

// The first stage of a search: copying (and normalizing) the host's rows
// into blocks.
struct PrepareJob {
  const NeighbourSearch& search;
  HostMatrix matrices[2];  // DB, then X unless it is the same array
  int matrixCount;
  std::size_t rowsPerPreparePiece;
};

// The search proper: the rows of X in pieces of kNeighbourPieceRows.
struct NeighbourJob {
  const NeighbourSearch& search;
  const NeighbourKernel& kernel;
  // A reference, because the pointers are still null when the job is built and are filled in
  // before the stages run.
  const PreparedRows& rows;
  double* out;
};

// Pieces are numbered through all matrices in turn. If DB has 3 pieces and X has 2, piece 4 passes
// over DB's three and becomes piece 1 of X.
void preparePiece(void* context, std::size_t piece, const StopCheck&) {
  const PrepareJob& job = *static_cast<const PrepareJob*>(context);
  int m = 0;
  while (piece >= job.matrices[m].pieces) piece -= job.matrices[m++].pieces;
  const HostMatrix& matrix = job.matrices[m];
  const std::size_t rowCount = static_cast<std::size_t>(matrix.rowCount);
  const std::size_t first = piece * job.rowsPerPreparePiece;
  // The last piece may be short: 10 rows at 4 per piece give piece 2 the first row 8 and a count
  // of 2.
  const std::size_t count = std::min(job.rowsPerPreparePiece, rowCount - first);
  const std::int32_t dimension = job.search.dimension;
  copyColumnsToRows(matrix.values, rowCount, first, count, static_cast<std::size_t>(dimension),
                    matrix.rows + first);
  if (job.search.tonormalize)
    zNormalizeRows(matrix.rows + first, static_cast<std::int32_t>(count), dimension);
}

// Scans one run of X's rows against all of DB. Bounds, scratch, lists and results are local to the
// call, so concurrent pieces share only input and write to separate rows of `out`.
void searchPiece(void* context, std::size_t piece, const StopCheck& abandon) {
  const NeighbourJob& job = *static_cast<const NeighbourJob*>(context);
  const NeighbourSearch& search = job.search;
  const std::int32_t first = static_cast<std::int32_t>(piece) * kNeighbourPieceRows;
  const std::int32_t count = std::min(kNeighbourPieceRows, search.rowCountX - first);
  LeftOutRows leftOut[kNeighbourPieceRows];
  for (std::int32_t r = 0; r < count; ++r) {
    const std::int32_t i = first + r;
    leftOut[r] = leftOutRows(search.excludeFrom[search.excludeFromPerRow ? i : 0],
                             search.excludeTo[search.excludeToPerRow ? i : 0], search.rowCountDB);
  }
  const ScratchBuffer scratch(static_cast<std::uint64_t>(job.kernel.scratchRows) *
                              static_cast<std::uint64_t>(search.dimension));
  // For k > 1 the piece's lists; the result's size, which the caller has
  // seen fit, bounds theirs.
  const std::int32_t capacity = static_cast<std::int32_t>(
      std::min<std::uint64_t>(search.k, static_cast<std::uint64_t>(search.rowCountDB)));
  const bool keepLists = search.k > 1;
  // With k = 1 both vectors stay empty and the kernel gets a null list pointer. With 4 rows, k =
  // 10 and 6 rows in DB, the capacity is 6 and 24 entries are made.
  std::vector<Neighbour> entries(keepLists ? static_cast<std::size_t>(count) * capacity : 0);
  std::vector<std::int32_t> sizes(keepLists ? count : 0, 0);
  const NeighbourLists lists{entries.data(), sizes.data(), capacity, search.k};
  NeighbourResult results[kNeighbourPieceRows];
  // False means the scan was stopped; nothing of this piece is then copied to `out`.
  if (!job.kernel.scan(job.rows.X + first, count, leftOut, job.rows.DB, search.rowCountDB,
                       search.dimension, search.earlyAbandon, scratch.values, abandon,
                       keepLists ? &lists : nullptr, results))
    return;
  const std::size_t n = static_cast<std::size_t>(search.rowCountX);
  if (keepLists) {
    for (std::int32_t r = 0; r < count; ++r)
      writeNeighbours(entries.data() + static_cast<std::ptrdiff_t>(r) * capacity, sizes[r],
                      search.k, n, static_cast<std::size_t>(first + r), results[r].operations,
                      job.out);
    return;
  }
  for (std::int32_t r = 0; r < count; ++r) {
    const std::size_t i = static_cast<std::size_t>(first + r);
    job.out[i] = results[r].posDB;
    job.out[n + i] = results[r].dist;
    job.out[2 * n + i] = results[r].operations;
  }
}

// Rounds up, so a remainder gets its own piece: 10 items by 4 give 13 / 4 = 3. No items give no
// pieces; pieceSize must not be 0.
std::size_t piecesOf(std::size_t count, std::size_t pieceSize) {
  return (count + pieceSize - 1) / pieceSize;
}

// Roughly the terms the scan computes, and the copy: under early abandoning
// most pairs stop within the first quarter of their terms (measured: a
// quarter to a half on random walks). About three a nanosecond on one core.
double estimatedWork(const NeighbourSearch& search) {
  // Worked out in double, as the product of two row counts can exceed 32 bits.
  const double dimension = search.dimension;
  const double pairs = static_cast<double>(search.rowCountX) * search.rowCountDB;
  // With abandoning, dimension 100 counts as 25 terms, dimension 20 as 8 and dimension 4 as its
  // full 4: a quarter, but not below 8 unless the row itself is shorter.
  const double termsPerPair =
      search.earlyAbandon ? std::max(std::min(dimension, 8.0), dimension / 4.0) : dimension;
  const double values = (static_cast<double>(search.rowCountX) + search.rowCountDB) * dimension;
  return pairs * termsPerPair + values * (search.tonormalize ? 3.0 : 1.0);
}

// Starting and joining a thread costs some 0.05 ms here (15: 0.6 to 0.9 ms
// on a busy machine); each thread gets at least about 0.3 ms of work, so a
// call below 0.6 ms stays on the calling thread.
constexpr double kWorkPerThread = 1.0e6;

// Work of 3.7e6 with 8 threads allowed gives 3. The estimate is cast to int only when it lies
// below `threads`, so a huge one cannot overflow.
int threadsFor(const NeighbourSearch& search, int threads) {
  const double most = estimatedWork(search) / kWorkPerThread;
  if (most < 2.0) return 1;
  return most < threads ? static_cast<int>(most) : threads;
}

}  // namespace

std::uint64_t pairsOf(const NeighbourSearch& search) {
  return static_cast<std::uint64_t>(search.rowCountX) *
         static_cast<std::uint64_t>(search.rowCountDB);
}

// Puts the preparing stage in front of the caller's stages and runs them all. The row blocks
// belong to this call, so the pointers left in `rows` must not be used after it returns.
void runOnPreparedRows(const NeighbourSearch& search, const WorkStage* later,
                       std::size_t laterCount, const SplitOptions& split, const StopCheck& stop,
                       PreparedRows& rows) {
  // When X and DB are the same array with the same row count, one block serves both and is
  // prepared once.
  const bool sameArray = search.X == search.DB && search.rowCountX == search.rowCountDB;
  const RowBlock blockDB(search.rowCountDB, search.dimension);
  const std::unique_ptr<const RowBlock> blockX(
      sameArray ? nullptr : new RowBlock(search.rowCountX, search.dimension));
  // Must come before runStages: the later stages' contexts refer to this very object and read the
  // pointers from it.
  rows = PreparedRows{sameArray ? blockDB.rows() : blockX->rows(), blockDB.rows()};
  // The inner max avoids a division by zero for dimension 0, the outer one keeps at least one row
  // per piece when a row exceeds kPrepareValues. Dimension 100 gives 327 rows, dimension 50000
  // gives 1.
  const std::size_t rowsPerPreparePiece =
      std::max<std::size_t>(1, kPrepareValues / std::max<std::size_t>(1, search.dimension));

  PrepareJob job{search, {}, 0, rowsPerPreparePiece};
  job.matrices[job.matrixCount++] =
      HostMatrix{search.DB, search.rowCountDB, blockDB.rows(),
                 piecesOf(static_cast<std::size_t>(search.rowCountDB), rowsPerPreparePiece)};
  if (!sameArray)
    job.matrices[job.matrixCount++] =
        HostMatrix{search.X, search.rowCountX, blockX->rows(),
                   piecesOf(static_cast<std::size_t>(search.rowCountX), rowsPerPreparePiece)};
  std::size_t preparePieces = 0;
  for (int m = 0; m < job.matrixCount; ++m) preparePieces += job.matrices[m].pieces;

  // Preparation goes first because the later stages read the rows it fills. The stage holds a
  // pointer to `job`, which has to outlive runStages.
  std::vector<WorkStage> stages{{preparePieces, preparePiece, &job}};
  stages.insert(stages.end(), later, later + laterCount);
  runStages(stages.data(), stages.size(), split, stop);
}

// Announces the number of pairs before anything else, even when X has no rows and there is nothing
// to search or write. `job` takes `rows` by reference while it is still null; runOnPreparedRows
// fills it.
void findNearestNeighboursWith(const NeighbourKernel& kernel, const NeighbourSearch& search,
                               const SplitOptions& split, const StopCheck& stop, double* out) {
  expectWork(stop, pairsOf(search));
  if (search.rowCountX == 0) return;
  PreparedRows rows{nullptr, nullptr};
  NeighbourJob job{search, kernel, rows, out};
  const WorkStage searchStage{
      piecesOf(static_cast<std::size_t>(search.rowCountX), kNeighbourPieceRows), searchPiece, &job};
  runOnPreparedRows(search, &searchStage, 1, split, stop, rows);
}

void findNearestNeighbours(const NeighbourSearch& search, int threads, const StopCheck& stop,
                           double* out) {
  SplitOptions split;
  split.threads = threadsFor(search, threads);
  // The filter is considered only without early abandoning; a null answer falls through to the
  // plain kernel. Both routes get the same thread count.
  const FilterKernel* filter =
      search.earlyAbandon ? nullptr : selectFilterKernel(search.rowCountDB, search.dimension);
  if (filter != nullptr) return findNearestNeighboursFiltered(*filter, search, split, stop, out);
  findNearestNeighboursWith(selectNeighbourKernel(search.rowCountDB, search.dimension), search,
                            split, stop, out);
}

}  // namespace quorlex
