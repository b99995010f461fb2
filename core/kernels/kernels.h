// The fast exact scans and the one place that picks among them. Each scan
// returns the same four outputs as scanNearestPairReference, bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/nearest_neighbours.h"
#include "core/nearest_pair.h"
#include "core/stop_check.h"
#include "core/work_split.h"

namespace quorlex {

struct ScanKernel {
  const char* name;
  ScanFunction scan;
};

// The scan findNearestPair runs: the fastest kernel this processor and its
// operating system support, or the reference where none applies.
ScanFunction selectScan(std::int32_t rowCountX, std::int32_t rowCountDB,
                        std::int32_t dimension);

// Every fast kernel this machine can run, fastest first (for tests and the
// benchmark; each must match the reference).
std::vector<ScanKernel> supportedScanKernels();

// The scan for dimension 0: every pair is at distance 0 with no term, so the
// first compared pair in scan order wins and nothing needs to be visited.
NearestPairResult scanDimensionZero(const double* const* X, std::int32_t rowCountX, double indX,
                                    const double* const* DB, std::int32_t rowCountDB,
                                    std::int32_t dimension, bool earlyAbandon,
                                    const StopCheck& stop);

// What this processor and its operating system run, for the other searches'
// kernels: AVX-512 F (with AVX2 and FMA), AVX2 with FMA, and SSE2 (false on
// other processors).
bool processorRunsAvx512();
bool processorRunsAvx2();
bool processorRunsSse2();

// One kernel per instruction set; call only where supportedScanKernels lists it.
NearestPairResult scanNearestPairSse2(const double* const* X, std::int32_t rowCountX,
                                      double indX, const double* const* DB,
                                      std::int32_t rowCountDB, std::int32_t dimension,
                                      bool earlyAbandon, const StopCheck& stop);
NearestPairResult scanNearestPairAvx2(const double* const* X, std::int32_t rowCountX,
                                      double indX, const double* const* DB,
                                      std::int32_t rowCountDB, std::int32_t dimension,
                                      bool earlyAbandon, const StopCheck& stop);

// ---- Each row's nearest neighbour ----

// The DB rows one X row leaves out: begin <= j < end (none when begin >= end).
struct LeftOutRows {
  std::int32_t begin;
  std::int32_t end;
};

// The rows j of [0, rowCountDB) with from <= j && j < to as doubles: the
// bounds rounded up to whole rows and clamped; NaN leaves none out.
LeftOutRows leftOutRows(double from, double to, std::int32_t rowCountDB);

// Where the rows of a piece keep their nearest DB rows for k > 1: row r's
// list at entries + r * capacity, nearest first, sizes[r] long (0 at the
// start). A row's threshold, its k-th best, is the largest finite double
// until its list holds k, then the last entry's sum.
struct NeighbourLists {
  Neighbour* entries;
  std::int32_t* sizes;
  std::int32_t capacity;  // min(k, rowCountDB)
  std::uint64_t k;
};

// Puts DB row `row` with `sum`, below row r's threshold, into row r's list
// after every entry whose sum is at or below `sum`, the (k + 1)-th dropped,
// as scanNeighboursReference does. Returns row r's new threshold.
double keepNeighbour(const NeighbourLists& lists, std::int32_t r, double sum, std::int32_t row);

// Each of the rowCount rows of X against every DB row in order, leaving out
// leftOut[r] for row r. Without lists (k = 1), from the largest finite
// double: results[r] gets the bits scanNeighbourReference gives row r. With
// lists, row r's list and results[r].operations get what
// scanNeighboursReference gives it (results[r]'s other fields are left
// alone). Asks `abandon` between stretches of DB rows and returns false
// once it says so, the results unfinished. `scratch` holds
// scratchRows * dimension doubles.
using NeighbourScanFunction = bool (*)(const double* const* X, std::int32_t rowCount,
                                       const LeftOutRows* leftOut, const double* const* DB,
                                       std::int32_t rowCountDB, std::int32_t dimension,
                                       bool earlyAbandon, double* scratch,
                                       const StopCheck& abandon, const NeighbourLists* lists,
                                       NeighbourResult* results);

// The search hands the kernels pieces of kNeighbourPieceRows rows (whole
// groups with and without early abandoning, for every fast kernel); each
// fast kernel needs kNeighbourScratchRows rows of scratch, so that under
// early abandoning a piece's groups run over DB together.
constexpr std::int32_t kNeighbourPieceRows = 48;
constexpr std::int32_t kNeighbourScratchRows = 48;

struct NeighbourKernel {
  const char* name;
  NeighbourScanFunction scan;
  std::int32_t scratchRows;  // the scratch it needs, in rows of `dimension` doubles
};

// Every fast neighbour kernel this machine can run, fastest first.
std::vector<NeighbourKernel> supportedNeighbourKernels();

// The fastest supported kernel, or the reference where none applies or a
// row's term count could outgrow exact integers in a double.
NeighbourKernel selectNeighbourKernel(std::int32_t rowCountDB, std::int32_t dimension);

// scanNeighbourReference row by row (defined beside it).
NeighbourKernel referenceNeighbourKernel();

// findNearestNeighbours with the kernel and the split given instead of the
// ones it picks, for tests and the benchmark.
void findNearestNeighboursWith(const NeighbourKernel& kernel, const NeighbourSearch& search,
                               const SplitOptions& split, const StopCheck& stop, double* out);

// Row i's k places of a rowCount-by-(2k + 1) result: its `size` nearest,
// then no neighbour, and its operations.
void writeNeighbours(const Neighbour* nearest, std::int32_t size, std::uint64_t k,
                     std::size_t rowCount, std::size_t i, double operations, double* out);

// A search's rows once copied (and normalized) into blocks of their own.
struct PreparedRows {
  double* const* X;
  double* const* DB;
};

// The work both engines count: every row of X against every row of DB
// (those left out included), as a scan passes them or a panel covers them.
std::uint64_t pairsOf(const NeighbourSearch& search);

// Copies (and normalizes) the search's rows into blocks, `rows` then
// pointing at them, and runs the `later` stages after that on the split
// given, as one job: each later stage may read `rows`. Throws as runStages.
void runOnPreparedRows(const NeighbourSearch& search, const WorkStage* later,
                       std::size_t laterCount, const SplitOptions& split, const StopCheck& stop,
                       PreparedRows& rows);

bool scanNeighboursSse2(const double* const* X, std::int32_t rowCount, const LeftOutRows* leftOut,
                        const double* const* DB, std::int32_t rowCountDB, std::int32_t dimension,
                        bool earlyAbandon, double* scratch, const StopCheck& abandon,
                        const NeighbourLists* lists, NeighbourResult* results);
bool scanNeighboursAvx2(const double* const* X, std::int32_t rowCount, const LeftOutRows* leftOut,
                        const double* const* DB, std::int32_t rowCountDB, std::int32_t dimension,
                        bool earlyAbandon, double* scratch, const StopCheck& abandon,
                        const NeighbourLists* lists, NeighbourResult* results);

// What the kernels share, defined in kernel_support.cpp, which is compiled for
// the baseline processor: code in the per-instruction-set files must not end
// up as an out-of-line copy that other files link to.

// The running state of a scan. Terms are counted as integers: the fast scans
// run only where the total cannot exceed 2^53, so every partial sum of the
// reference's double `operations` is exact and equals this count.
struct ScanState {
  double bestSoFar;
  std::int32_t posX;
  std::int32_t posDB;
  std::uint64_t operations;
};

ScanState startScan();
NearestPairResult finishScan(const ScanState& state);

// The DB row that indX leaves out, or -1 when it leaves none out.
std::int32_t excludedRow(double indX, std::int32_t rowCountDB);

// A block of doubles owned for one scan, `values` starting on a cache line
// (the kernels' vector loads from it then never straddle two); throws
// std::bad_alloc when it cannot be had (or its size in bytes does not fit
// size_t).
class ScratchBuffer {
public:
  explicit ScratchBuffer(std::uint64_t count);
  ~ScratchBuffer();
  ScratchBuffer(const ScratchBuffer&) = delete;
  ScratchBuffer& operator=(const ScratchBuffer&) = delete;

private:
  double* const block_;

public:
  double* const values;
};

// ---- Z-normalization of many rows ----

// How a normalization writes its target rows: through the cache, or, for
// fresh rows too many to stay in cache until the scan reads them, streamed
// to memory around it (the bits are the same).
enum class TargetWrites { kCached, kStreamed };

// Target row r receives source row r z-normalized, with the bits of copying
// it and calling zNormalize on it; a target row may be its source row.
using NormalizeFunction = void (*)(const double* const* source, double* const* target,
                                   std::int32_t rowCount, std::int32_t dimension,
                                   TargetWrites writes);

struct NormalizeKernel {
  const char* name;
  NormalizeFunction normalize;
};

// The fastest normalization this processor and its operating system support,
// or zNormalizeRowsIntoReference where none applies.
NormalizeFunction selectNormalize();

// Every fast normalization this machine can run, fastest first.
std::vector<NormalizeKernel> supportedNormalizeKernels();

// One per instruction set; call only where supportedNormalizeKernels lists it.
void zNormalizeRowsSse2(const double* const* source, double* const* target,
                        std::int32_t rowCount, std::int32_t dimension, TargetWrites writes);
void zNormalizeRowsAvx2(const double* const* source, double* const* target,
                        std::int32_t rowCount, std::int32_t dimension, TargetWrites writes);

}  // namespace quorlex
