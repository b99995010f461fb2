#include "core/matrix_profile.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "core/kernels/kernels.h"
#include "core/kernels/profile_kernel.h"
#include "core/nearest_pair.h"
#include "core/profile_windows.h"
#include "core/work_split.h"

namespace quorlex {

namespace {

bool leftOut(const ProfileSearch& search, std::int32_t i, std::int32_t j) {
  if (!search.selfJoin) return false;
  const std::int64_t gap = static_cast<std::int64_t>(i) - static_cast<std::int64_t>(j);
  return (gap < 0 ? -gap : gap) <= search.exclusion;
}

ProfileTaskScan taskScanFor(int lanes) {
  if (lanes == 0) lanes = processorRunsAvx2() ? 4 : processorRunsSse2() ? 2 : 1;
  if (lanes == 4 && processorRunsAvx2()) return scanProfileTaskAvx2;
  if (lanes == 2 && processorRunsSse2()) return scanProfileTaskSse2;
  return scanProfileTaskScalar;
}

// Rows per band: every lane's start is summed directly (about 3 m
// operations), so a band is long against m, and short enough that the error
// bound, which grows with every step, stays tight.
std::int32_t bandRows(std::int32_t window, std::int32_t rows) {
  const std::int64_t wanted = std::min<std::int64_t>(4096, std::max<std::int64_t>(256, 4 * std::int64_t{window}));
  return static_cast<std::int32_t>(std::min<std::int64_t>(wanted, rows));
}

}  // namespace

int profileLaneCountsSupported(int* lanes, int capacity) {
  int count = 0;
  const int all[] = {4, 2, 1};
  for (const int l : all) {
    const bool runs = l == 4 ? processorRunsAvx2() : l == 2 ? processorRunsSse2() : true;
    if (runs && count < capacity) lanes[count++] = l;
  }
  return count;
}

namespace {

// Pairs a task covers at most, so that a stop is seen within milliseconds.
constexpr std::int64_t kPairsPerTask = std::int64_t{1} << 24;

// One search's tasks: bands of rows, each cut into chunks of diagonals. A
// self-join's tasks cover only the diagonals above the zone, each pair
// reported to both its windows.
struct ProfileJob {
  ProfilePass pass;
  ProfileTaskScan scan;
  std::int32_t height;                    // rows per band
  std::vector<std::int64_t> firstChunk;   // per band, and the total at the end
  std::vector<double> bestSum;
  std::vector<std::int32_t> bestColumn;
  // Each row's smallest upper bound over the pairs of the tasks that have
  // reported it: a task starts from these and adds its own before it sums
  // its candidates, so later tasks sum few (any such minimum is a bound the
  // row's best cannot exceed).
  std::unique_ptr<std::atomic<double>[]> smallestUpper;
  std::mutex merging;
  std::uint64_t literalEvaluations = 0;

  // The diagonals of band rows [firstRow, endRow) that hold a pair.
  void diagonals(std::int32_t firstRow, std::int32_t endRow, std::int64_t& first,
                 std::int64_t& end) const {
    end = static_cast<std::int64_t>(pass.columns->count) - firstRow;
    // A zone as wide as the series leaves every diagonal out.
    first = !pass.selfJoin ? -(static_cast<std::int64_t>(endRow) - 1)
            : pass.exclusion < end ? pass.exclusion + 1 : end;
  }

  void cut(std::int64_t threads) {
    const std::int32_t rows = pass.rows->count;
    const std::int64_t bands = (rows + height - 1) / height;
    const std::int64_t forThreads = (4 * threads + bands - 1) / bands;
    firstChunk.assign(static_cast<std::size_t>(bands) + 1, 0);
    for (std::int64_t b = 0; b < bands; ++b) {
      const std::int32_t firstRow = static_cast<std::int32_t>(b * height);
      const std::int32_t endRow = static_cast<std::int32_t>(std::min<std::int64_t>(rows, firstRow + std::int64_t{height}));
      std::int64_t first, end;
      diagonals(firstRow, endRow, first, end);
      const std::int64_t pairs = (end - first) * (endRow - firstRow);
      const std::int64_t chunks =
          end == first ? 0 : std::min(end - first, std::max({std::int64_t{1}, forThreads, pairs / kPairsPerTask}));
      firstChunk[static_cast<std::size_t>(b) + 1] = firstChunk[static_cast<std::size_t>(b)] + chunks;
    }
  }

  ProfileTask task(std::int64_t index) const {
    const std::size_t band = static_cast<std::size_t>(
        std::upper_bound(firstChunk.begin(), firstChunk.end(), index) - firstChunk.begin() - 1);
    const std::int64_t chunk = index - firstChunk[band];
    const std::int64_t chunks = firstChunk[band + 1] - firstChunk[band];
    ProfileTask t{};
    t.firstRow = static_cast<std::int32_t>(static_cast<std::int64_t>(band) * height);
    t.endRow = static_cast<std::int32_t>(std::min<std::int64_t>(pass.rows->count, t.firstRow + std::int64_t{height}));
    std::int64_t first, end;
    diagonals(t.firstRow, t.endRow, first, end);
    t.firstDiagonal = first + (end - first) * chunk / chunks;
    t.endDiagonal = first + (end - first) * (chunk + 1) / chunks;
    return t;
  }

  // The first smallest: equal sums go to the smaller column.
  // Rows `found` of `side`, the ones with a literal sum.
  void merge(const BestsSide& side, const std::vector<std::size_t>& found) {
    for (const std::size_t r : found) {
      const std::size_t i = static_cast<std::size_t>(side.firstRow) + r;
      if (side.sum[r] < bestSum[i] || (side.sum[r] == bestSum[i] && side.column[r] < bestColumn[i])) {
        bestSum[i] = side.sum[r];
        bestColumn[i] = side.column[r];
      }
    }
  }
};

// A side's arrays for `count` rows from `firstRow`, starting from the rows'
// smallest upper bounds so far.
struct SideStorage {
  SideStorage(const ProfileJob& job, std::int32_t firstRow, std::size_t count)
      : upper(count, std::numeric_limits<double>::infinity()), sum(count, kLargestFinite),
        column(count, 0),
        side{upper.data(), sum.data(), column.data(), firstRow} {
    pull(job);
  }
  void pull(const ProfileJob& job) {
    for (std::size_t r = 0; r < upper.size(); ++r)
      upper[r] = std::min(upper[r], job.smallestUpper[static_cast<std::size_t>(side.firstRow) + r]
                                        .load(std::memory_order_relaxed));
  }
  void publish(ProfileJob& job) const {
    for (std::size_t r = 0; r < upper.size(); ++r) {
      std::atomic<double>& shared = job.smallestUpper[static_cast<std::size_t>(side.firstRow) + r];
      double seen = shared.load(std::memory_order_relaxed);
      while (upper[r] < seen && !shared.compare_exchange_weak(seen, upper[r], std::memory_order_relaxed)) {
      }
    }
  }
  std::vector<double> upper;
  std::vector<double> sum;
  std::vector<std::int32_t> column;
  BestsSide side;
};

void runProfileTask(void* context, std::size_t index, const StopCheck&) {
  ProfileJob& job = *static_cast<ProfileJob*>(context);
  const ProfileTask task = job.task(static_cast<std::int64_t>(index));
  const std::size_t count = static_cast<std::size_t>(task.endRow - task.firstRow);
  // The mirrored rows: the columns of the task's pairs.
  const bool mirrored = job.pass.selfJoin;
  const std::int64_t mirrorFirst = task.firstRow + task.firstDiagonal;
  const std::int64_t mirrorEnd = std::min<std::int64_t>(job.pass.columns->count, task.endRow - 1 + task.endDiagonal);
  const std::size_t mirrorCount = mirrored ? static_cast<std::size_t>(mirrorEnd - mirrorFirst) : 0;
  SideStorage rows(job, task.firstRow, count);
  SideStorage mirror(job, static_cast<std::int32_t>(mirrorFirst), mirrorCount);
  // A few candidates per row before a flush.
  std::vector<ProfileCandidate> candidates(8 * count + mirrorCount);
  RowBests bests{{rows.side, mirror.side}, mirrored, candidates.data(), candidates.size(), 0, 0};
  job.scan(job.pass, task, bests);
  for (SideStorage* side : {&rows, &mirror}) {
    side->publish(job);
    side->pull(job);
  }
  sumCandidates(job.pass, bests);
  // Only the rows that got a literal sum, a few of the mirrored ones, are
  // merged under the lock.
  std::vector<std::size_t> foundRows, foundMirrored;
  for (std::size_t r = 0; r < count; ++r)
    if (rows.sum[r] < kLargestFinite) foundRows.push_back(r);
  for (std::size_t r = 0; r < mirrorCount; ++r)
    if (mirror.sum[r] < kLargestFinite) foundMirrored.push_back(r);
  const std::lock_guard<std::mutex> lock(job.merging);
  job.literalEvaluations += bests.literalEvaluations;
  job.merge(rows.side, foundRows);
  job.merge(mirror.side, foundMirrored);
}

}  // namespace

namespace {

// Windows described per piece: a multiple of kWindowBlock.
constexpr std::int32_t kWindowsPerPiece = 128 * kWindowBlock;

// The window descriptions of a search's one or two series, in pieces.
struct Descriptions {
  ProfileWindows* sets[2];
  int setCount;
  ProfileJob* job;

  std::size_t pieces(int set) const {
    return static_cast<std::size_t>((sets[set]->count + kWindowsPerPiece - 1) / kWindowsPerPiece);
  }
  std::size_t pieceCount() const { return pieces(0) + (setCount > 1 ? pieces(1) : 0); }
  // The set and window range of piece `index`.
  ProfileWindows& piece(std::size_t index, std::int32_t& first, std::int32_t& end) const {
    const int set = index < pieces(0) ? 0 : 1;
    const std::size_t local = set == 0 ? index : index - pieces(0);
    first = static_cast<std::int32_t>(local) * kWindowsPerPiece;
    end = std::min(sets[set]->count, first + kWindowsPerPiece);
    return *sets[set];
  }
};

void describeRange(void* context, std::size_t index, const StopCheck&) {
  std::int32_t first, end;
  ProfileWindows& windows = static_cast<Descriptions*>(context)->piece(index, first, end);
  describeWindowRange(windows, first, end);
}

void describeSteps(void* context, std::size_t index, const StopCheck&) {
  std::int32_t first, end;
  ProfileWindows& windows = static_cast<Descriptions*>(context)->piece(index, first, end);
  describeWindowSteps(windows, first, end);
}

// After every window is described: the bound's constants.
void finishDescriptions(void* context, std::size_t, const StopCheck&) {
  const Descriptions& d = *static_cast<Descriptions*>(context);
  for (int set = 0; set < d.setCount; ++set) finishWindows(*d.sets[set]);
  ProfilePass& pass = d.job->pass;
  pass.largestNormSquared = std::max(pass.rows->largestNormSquared, pass.columns->largestNormSquared);
  pass.normalizedMargin = 0.0;
  if (pass.boundErrors && pass.rows->normalized) {
    // Step 5 of the derivation in kernels/profile_kernel.h.
    const double u = 1.1102230246251565e-16;
    pass.normalizedMargin = pass.largestNormSquared * u *
                                (6.1 * static_cast<double>(pass.rows->window) + 80.0) *
                                (1.0 + 1e-6) +
                            std::ldexp(1.0, -900);
  }
}

}  // namespace

void findMatrixProfile(const ProfileSearch& search, int threads, const StopCheck& stop,
                       double* out, const ProfileOptions& options) {
  ProfileWindows rows, otherColumns;
  sizeWindows(search.rowsSeries, search.rowsLength, search.window, search.tonormalize, true, rows);
  if (!search.selfJoin)
    sizeWindows(search.columnsSeries, search.columnsLength, search.window, search.tonormalize,
                true, otherColumns);
  const ProfileWindows& columns = search.selfJoin ? rows : otherColumns;

  ProfileJob job;
  ProfilePass& pass = job.pass;
  pass.rows = &rows;
  pass.columns = &columns;
  pass.selfJoin = search.selfJoin;
  pass.exclusion = search.exclusion;
  pass.boundErrors = options.boundErrors;
  job.scan = taskScanFor(options.lanes);
  job.height = options.bandRows > 0 ? std::min(options.bandRows, rows.count)
                                    : bandRows(search.window, rows.count);
  job.cut(std::max(threads, 1));
  job.smallestUpper.reset(new std::atomic<double>[static_cast<std::size_t>(rows.count)]);
  for (std::size_t i = 0; i < static_cast<std::size_t>(rows.count); ++i)
    job.smallestUpper[i].store(std::numeric_limits<double>::infinity(), std::memory_order_relaxed);
  job.bestSum.assign(static_cast<std::size_t>(rows.count), kLargestFinite);
  job.bestColumn.assign(static_cast<std::size_t>(rows.count), 0);

  Descriptions descriptions{{&rows, &otherColumns}, search.selfJoin ? 1 : 2, &job};
  const WorkStage stages[] = {
      {descriptions.pieceCount(), describeRange, &descriptions},
      {descriptions.pieceCount(), describeSteps, &descriptions},
      {1, finishDescriptions, &descriptions},
      {static_cast<std::size_t>(job.firstChunk.back()), runProfileTask, &job},
  };
  SplitOptions split;
  split.threads = threads;
  runStages(stages, 4, split, stop);

  const std::size_t n = static_cast<std::size_t>(rows.count);
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = static_cast<double>(job.bestColumn[i]);
    out[n + i] = std::sqrt(job.bestSum[i]);
  }
  if (options.stats != nullptr) options.stats->literalEvaluations = job.literalEvaluations;
}

void findMatrixProfileLiteral(const ProfileSearch& search, double* out) {
  ProfileWindows rows, otherColumns;
  describeWindows(search.rowsSeries, search.rowsLength, search.window, search.tonormalize, false,
                  rows);
  if (!search.selfJoin)
    describeWindows(search.columnsSeries, search.columnsLength, search.window,
                    search.tonormalize, false, otherColumns);
  const ProfileWindows& columns = search.selfJoin ? rows : otherColumns;
  const std::size_t n = static_cast<std::size_t>(rows.count);
  for (std::int32_t i = 0; i < rows.count; ++i) {
    double best = kLargestFinite;
    std::int32_t position = 0;
    for (std::int32_t j = 0; j < columns.count; ++j) {
      if (leftOut(search, i, j)) continue;
      const double sum = literalSquaredDistance(rows, i, columns, j);
      if (sum < best) {
        best = sum;
        position = j;
      }
    }
    out[static_cast<std::size_t>(i)] = static_cast<double>(position);
    out[n + static_cast<std::size_t>(i)] = std::sqrt(best);
  }
}

}  // namespace quorlex
