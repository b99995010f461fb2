#include "core/matrix_profile.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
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

// One search's tasks: bands of rows, each cut into chunks of diagonals.
struct ProfileJob {
  ProfilePass pass;
  ProfileTaskScan scan;
  std::int32_t height;  // rows per band
  std::int64_t chunks;  // chunks per band
  std::vector<double> bestSum;
  std::vector<std::int32_t> bestColumn;
  std::mutex merging;
  std::uint64_t literalEvaluations = 0;

  ProfileTask task(std::int64_t index) const {
    ProfileTask t{};
    const std::int64_t band = index / chunks, chunk = index % chunks;
    const std::int64_t rows = pass.rows->count;
    t.firstRow = static_cast<std::int32_t>(band * height);
    t.endRow = static_cast<std::int32_t>(std::min<std::int64_t>(rows, t.firstRow + std::int64_t{height}));
    const std::int64_t first = -(static_cast<std::int64_t>(t.endRow) - 1);
    const std::int64_t span = static_cast<std::int64_t>(pass.columns->count) - t.firstRow - first;
    t.firstDiagonal = first + span * chunk / chunks;
    t.endDiagonal = first + span * (chunk + 1) / chunks;
    return t;
  }
};

void runProfileTask(void* context, std::size_t index, const StopCheck&) {
  ProfileJob& job = *static_cast<ProfileJob*>(context);
  const ProfileTask task = job.task(static_cast<std::int64_t>(index));
  const std::size_t count = static_cast<std::size_t>(task.endRow - task.firstRow);
  // The task's rows, and its candidates: a few per row before a flush.
  std::vector<double> upper(count, std::numeric_limits<double>::infinity());
  std::vector<double> sum(count, kLargestFinite);
  std::vector<std::int32_t> column(count, 0);
  std::vector<ProfileCandidate> candidates(8 * count);
  RowBests bests{upper.data(), sum.data(), column.data(), candidates.data(), candidates.size(), 0, 0};
  job.scan(job.pass, task, bests);
  // The first smallest over the chunks: equal sums go to the smaller column.
  const std::lock_guard<std::mutex> lock(job.merging);
  job.literalEvaluations += bests.literalEvaluations;
  for (std::size_t r = 0; r < count; ++r) {
    const std::size_t i = static_cast<std::size_t>(task.firstRow) + r;
    if (sum[r] < job.bestSum[i] || (sum[r] == job.bestSum[i] && column[r] < job.bestColumn[i])) {
      job.bestSum[i] = sum[r];
      job.bestColumn[i] = column[r];
    }
  }
}

}  // namespace

void findMatrixProfile(const ProfileSearch& search, int threads, const StopCheck& stop,
                       double* out, const ProfileOptions& options) {
  ProfileWindows rows, otherColumns;
  describeWindows(search.rowsSeries, search.rowsLength, search.window, search.tonormalize, true,
                  rows);
  if (!search.selfJoin)
    describeWindows(search.columnsSeries, search.columnsLength, search.window,
                    search.tonormalize, true, otherColumns);
  const ProfileWindows& columns = search.selfJoin ? rows : otherColumns;

  ProfileJob job;
  ProfilePass& pass = job.pass;
  pass.rows = &rows;
  pass.columns = &columns;
  pass.selfJoin = search.selfJoin;
  pass.exclusion = search.exclusion;
  pass.boundErrors = options.boundErrors;
  pass.largestNormSquared = std::max(rows.largestNormSquared, columns.largestNormSquared);
  pass.normalizedMargin = 0.0;
  if (options.boundErrors && search.tonormalize) {
    const double u = 1.1102230246251565e-16;
    pass.normalizedMargin =
        pass.largestNormSquared * u * (6.1 * search.window + 80.0) * (1.0 + 1e-6) +
        std::ldexp(1.0, -900);
  }
  job.scan = taskScanFor(options.lanes);
  job.height = options.bandRows > 0 ? std::min(options.bandRows, rows.count)
                                    : bandRows(search.window, rows.count);
  const std::int64_t bands = (rows.count + job.height - 1) / job.height;
  const std::int64_t bandPairs = std::int64_t{job.height} * (rows.count + columns.count);
  const std::int64_t forThreads = (4 * std::int64_t{std::max(threads, 1)} + bands - 1) / bands;
  job.chunks = std::max<std::int64_t>({1, forThreads, bandPairs / kPairsPerTask});
  job.bestSum.assign(static_cast<std::size_t>(rows.count), kLargestFinite);
  job.bestColumn.assign(static_cast<std::size_t>(rows.count), 0);

  const WorkStage stage{static_cast<std::size_t>(bands * job.chunks), runProfileTask, &job};
  SplitOptions split;
  split.threads = threads;
  runStages(&stage, 1, split, stop);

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
