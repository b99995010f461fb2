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
#include "core/parallel_tasks.h"
#include "core/profile_windows.h"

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

void findMatrixProfile(const ProfileSearch& search, int threads, const StopCheck& stop,
                       double* out, const ProfileOptions& options) {
  ProfileWindows rows, otherColumns;
  describeWindows(search.rowsSeries, search.rowsLength, search.window, search.tonormalize, true,
                  rows);
  if (!search.selfJoin)
    describeWindows(search.columnsSeries, search.columnsLength, search.window,
                    search.tonormalize, true, otherColumns);
  const ProfileWindows& columns = search.selfJoin ? rows : otherColumns;

  ProfilePass pass{};
  pass.rows = &rows;
  pass.columns = &columns;
  pass.selfJoin = search.selfJoin;
  pass.exclusion = search.exclusion;
  pass.boundErrors = options.boundErrors;
  pass.largestNormSquared = std::max(rows.largestNormSquared, columns.largestNormSquared);
  if (options.boundErrors && search.tonormalize) {
    const double u = 1.1102230246251565e-16;
    pass.normalizedMargin =
        pass.largestNormSquared * u * (6.1 * search.window + 80.0) * (1.0 + 1e-6) +
        std::ldexp(1.0, -900);
  }
  const ProfileTaskScan scan = taskScanFor(options.lanes);

  const std::int32_t height = options.bandRows > 0 ? std::min(options.bandRows, rows.count)
                                                  : bandRows(search.window, rows.count);
  const std::int64_t bands = (rows.count + height - 1) / height;
  const std::int64_t wanted = 4 * static_cast<std::int64_t>(std::max(threads, 1));
  const std::int64_t chunks = std::max<std::int64_t>(1, (wanted + bands - 1) / bands);
  auto taskOf = [&](std::int64_t index) {
    ProfileTask task{};
    const std::int64_t band = index / chunks, chunk = index % chunks;
    task.firstRow = static_cast<std::int32_t>(band * height);
    task.endRow = static_cast<std::int32_t>(std::min<std::int64_t>(rows.count, task.firstRow + std::int64_t{height}));
    const std::int64_t first = -(static_cast<std::int64_t>(task.endRow) - 1);
    const std::int64_t span = static_cast<std::int64_t>(columns.count) - task.firstRow - first;
    task.firstDiagonal = first + span * chunk / chunks;
    task.endDiagonal = first + span * (chunk + 1) / chunks;
    return task;
  };

  const std::size_t n = static_cast<std::size_t>(rows.count);
  std::vector<double> bestSum(n, kLargestFinite);
  std::vector<std::int32_t> bestColumn(n, 0);
  const int workers = std::max(threads, 1);
  // Each worker's rows, and its candidates: a few per row before a flush.
  const std::size_t rowsPerWorker = static_cast<std::size_t>(height);
  const std::size_t candidatesPerWorker = 8 * rowsPerWorker;
  std::vector<double> scratchUppers(static_cast<std::size_t>(workers) * rowsPerWorker);
  std::vector<double> scratchSums(scratchUppers.size());
  std::vector<std::int32_t> scratchColumns(scratchUppers.size());
  std::vector<ProfileCandidate> scratchCandidates(static_cast<std::size_t>(workers) *
                                                  candidatesPerWorker);
  std::mutex merging;
  std::uint64_t literalEvaluations = 0;
  runTasks(bands * chunks, workers, stop, [&](std::int64_t index, int worker) {
    const ProfileTask task = taskOf(index);
    const std::size_t offset = static_cast<std::size_t>(worker) * rowsPerWorker;
    const std::size_t count = static_cast<std::size_t>(task.endRow - task.firstRow);
    RowBests bests{&scratchUppers[offset],
                   &scratchSums[offset],
                   &scratchColumns[offset],
                   &scratchCandidates[static_cast<std::size_t>(worker) * candidatesPerWorker],
                   candidatesPerWorker,
                   0,
                   0};
    std::fill(bests.upper, bests.upper + count, std::numeric_limits<double>::infinity());
    std::fill(bests.sum, bests.sum + count, kLargestFinite);
    std::fill(bests.column, bests.column + count, 0);
    scan(pass, task, bests);
    // The first smallest over the chunks: equal sums go to the smaller column.
    const std::lock_guard<std::mutex> lock(merging);
    literalEvaluations += bests.literalEvaluations;
    for (std::size_t r = 0; r < count; ++r) {
      const std::size_t i = static_cast<std::size_t>(task.firstRow) + r;
      if (bests.sum[r] < bestSum[i] || (bests.sum[r] == bestSum[i] && bests.column[r] < bestColumn[i])) {
        bestSum[i] = bests.sum[r];
        bestColumn[i] = bests.column[r];
      }
    }
  });
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = static_cast<double>(bestColumn[i]);
    out[n + i] = std::sqrt(bestSum[i]);
  }
  if (options.stats != nullptr) options.stats->literalEvaluations = literalEvaluations;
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
