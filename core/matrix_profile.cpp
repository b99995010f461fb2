#include "core/matrix_profile.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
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

// The pass and the candidates' sums on the same lanes.
struct ProfileKernel {
  ProfileTaskScan scan;
  ProfileCandidateSum sum;
};

// Whether this processor runs the pass on `lanes` lanes.
bool runsLanes(int lanes) {
  return lanes == 8 ? processorRunsAvx512()
         : lanes == 4 ? processorRunsAvx2()
         : lanes == 2 ? processorRunsSse2()
                      : lanes == 1;
}

ProfileKernel kernelFor(int lanes) {
  if (lanes == 0) lanes = runsLanes(8) ? 8 : runsLanes(4) ? 4 : runsLanes(2) ? 2 : 1;
  if (lanes == 8 && runsLanes(8)) return {scanProfileTaskAvx512, sumProfileCandidatesAvx512};
  if (lanes == 4 && runsLanes(4)) return {scanProfileTaskAvx2, sumProfileCandidatesAvx2};
  if (lanes == 2 && runsLanes(2)) return {scanProfileTaskSse2, sumProfileCandidatesSse2};
  return {scanProfileTaskScalar, sumProfileCandidatesScalar};
}

// Rows per band: every lane's start is summed directly (about 3 m
// operations), so a band is long against m, and short enough that the error
// bound, which grows with every step, stays tight. At least 1024 rows: the
// uniform noise of bench_profile (m = 50) took 0.81 times as long as with
// at least 256 (and 0.74 to 0.91 with at least 512) on one thread; the walk
// (m = 128) within the noise of the machine either way.
std::int32_t bandRows(std::int32_t window, std::int32_t rows) {
  const std::int64_t wanted = std::min<std::int64_t>(4096, std::max<std::int64_t>(1024, 4 * std::int64_t{window}));
  return static_cast<std::int32_t>(std::min<std::int64_t>(wanted, rows));
}

}  // namespace

int profileLaneCountsSupported(int* lanes, int capacity) {
  int count = 0;
  const int all[] = {8, 4, 2, 1};
  for (const int l : all) {
    if (runsLanes(l) && count < capacity) lanes[count++] = l;
  }
  return count;
}

namespace {

// Pairs a task covers (fewer than twice as many), so that a stop is seen
// within milliseconds.
constexpr std::uint64_t kPairsPerTask = std::uint64_t{1} << 24;

// Tasks a thread gets, about, when the pairs are few: the last tasks to run
// are short against the pass, so that no thread waits long for the others.
constexpr std::int64_t kTasksPerThread = 8;

// Rows that share a lock of their lists.
constexpr std::int32_t kRowsPerLock = 256;

struct ScratchPool;

// One search's tasks: bands of rows, each cut into chunks of diagonals. A
// self-join's tasks cover only the diagonals above the zone, each pair
// reported to both its windows.
struct ProfileJob {
  ProfilePass pass;
  ProfileKernel kernel;
  std::int32_t height;                    // rows per band
  // A task: chunk `index` of the `chunks` of its band's diagonals.
  struct Chunk {
    std::size_t band;
    std::int64_t index;
    std::int64_t chunks;
  };
  std::vector<Chunk> tasks;  // in the order they are handed out (see cut)
  std::int32_t neighbours;                // places kept per row: k, at most the columns there are
  // 1: one list per row; 2: a self-join's right (its tasks' side 0) and left
  // (side 1) neighbours apart, the profile being their merge (a row's k
  // nearest are among the k nearest of each side).
  int lists;
  // These three are set by the descriptions' pieces (clearRows), so that
  // their pages are first touched on every thread, not all on the calling
  // one (a tenth of a millisecond and more on a short series).
  std::unique_ptr<ProfileNeighbour[]> found;  // per list and row, `neighbours` places
  // Per list and row, `neighbours` places: the pairs of the k smallest upper
  // bounds the finished tasks met, summed once every task has run.
  std::unique_ptr<ProfileBound[]> kept;
  // Per list and row, the smallest bound certified from k distinct pairs on
  // that list's side: by a task from its own pairs (handed over while it
  // scans and when it ends), by the row's kept pairs from their k-th upper
  // bound, or by the row's merged list from its k-th literal sum. A task
  // takes it as its row's bound until its own is smaller, so that tasks
  // keep few. Only the scalar is shared while a task runs: its own lists
  // never take in another's, which could count a pair twice; they are
  // merged into the search's once, as it ends.
  std::unique_ptr<std::atomic<double>[]> certified;
  std::vector<ProfileNeighbour> merged;   // scratch of the profile's merge at the end
  // One per block of kRowsPerLock rows, held while a task merges into its
  // rows' lists, so that tasks merging other rows go on at the same time.
  std::unique_ptr<std::mutex[]> rowLocks;
  std::atomic<std::uint64_t> literalEvaluations{0};
  ScratchPool* scratch;  // the tasks' memory, passed from one to the next

  int listOf(int side) const { return lists == 2 ? side : 0; }
  std::size_t slot(int list, std::int32_t row) const {
    return static_cast<std::size_t>(list) * static_cast<std::size_t>(pass.rows->count) +
           static_cast<std::size_t>(row);
  }
  ProfileNeighbour* nearest(int list, std::int32_t row) {
    return found.get() + slot(list, row) * static_cast<std::size_t>(neighbours);
  }
  ProfileBound* keptOf(int list, std::int32_t row) {
    return kept.get() + slot(list, row) * static_cast<std::size_t>(neighbours);
  }
  std::int32_t bandFirstRow(std::size_t band) const {
    return static_cast<std::int32_t>(static_cast<std::int64_t>(band) * height);
  }
  std::int32_t bandEndRow(std::int32_t firstRow) const {
    return static_cast<std::int32_t>(std::min<std::int64_t>(pass.rows->count, firstRow + std::int64_t{height}));
  }

  // The diagonals of band rows [firstRow, endRow) that hold a pair.
  void diagonals(std::int32_t firstRow, std::int32_t endRow, std::int64_t& first,
                 std::int64_t& end) const {
    end = static_cast<std::int64_t>(pass.columns->count) - firstRow;
    // A zone as wide as the series leaves every diagonal out.
    first = !pass.selfJoin ? -(static_cast<std::int64_t>(endRow) - 1)
            : pass.exclusion < end ? pass.exclusion + 1 : end;
  }

  // The pairs of windows of rows [firstRow, endRow) on diagonals [first,
  // end): the work a task counts when it ends.
  std::uint64_t pairs(std::int32_t firstRow, std::int32_t endRow, std::int64_t first,
                      std::int64_t end) const {
    std::uint64_t count = 0;
    for (std::int64_t i = firstRow; i < endRow; ++i) {
      const std::int64_t from = std::max(first, -i);
      const std::int64_t to = std::min(end, static_cast<std::int64_t>(pass.columns->count) - i);
      if (to > from) count += static_cast<std::uint64_t>(to - from);
    }
    return count;
  }

  // The last stage's work on rows [firstRow, endRow): a literal sum, of
  // `window` terms, for each place of each list; counted so that progress
  // reaches its end only when that stage has run too.
  std::uint64_t keptWork(std::int32_t firstRow, std::int32_t endRow) const {
    return static_cast<std::uint64_t>(endRow - firstRow) * static_cast<std::uint64_t>(neighbours) *
           static_cast<std::uint64_t>(lists) * static_cast<std::uint64_t>(pass.rows->window);
  }

  // Cuts every band into chunks of about the same number of pairs, so that
  // `threads` threads get about kTasksPerThread tasks each and end together.
  // (Chunks of a fixed count per band, whatever its pairs, left threads idle
  // for a tenth of a short series' pass.) The chunks are handed out by their
  // place in their band: every band's first (a self-join's diagonals next to
  // the zone), then every band's second, and so on, the largest bands first
  // among each. A row's pairs after its zone are all its own band's, so
  // handed out band after band, a band's far chunks ran at once from the
  // seeded bounds of that side alone: with L and R on 15 threads the rows
  // then met 230 pairs a window after their zone, 71 in this order.
  // Returns the pairs of every band, which its tasks share out.
  std::uint64_t cut(std::int64_t threads) {
    const std::int32_t rows = pass.rows->count;
    const std::size_t bands = static_cast<std::size_t>((rows + height - 1) / height);
    std::vector<std::uint64_t> bandPairs(bands);
    std::uint64_t total = 0;
    for (std::size_t b = 0; b < bands; ++b) {
      const std::int32_t firstRow = bandFirstRow(b);
      const std::int32_t endRow = bandEndRow(firstRow);
      std::int64_t first, end;
      diagonals(firstRow, endRow, first, end);
      bandPairs[b] = pairs(firstRow, endRow, first, end);
      total += bandPairs[b];
    }
    const std::uint64_t target = std::max<std::uint64_t>(
        1, std::min<std::uint64_t>(kPairsPerTask, total / static_cast<std::uint64_t>(kTasksPerThread * threads)));
    std::vector<std::int64_t> chunks(bands);
    std::int64_t most = 0;
    for (std::size_t b = 0; b < bands; ++b) {
      const std::int32_t firstRow = bandFirstRow(b);
      std::int64_t first, end;
      diagonals(firstRow, bandEndRow(firstRow), first, end);
      chunks[b] = end == first ? 0
                               : static_cast<std::int64_t>(std::min<std::uint64_t>(
                                     static_cast<std::uint64_t>(end - first),
                                     std::max<std::uint64_t>(1, bandPairs[b] / target)));
      most = std::max(most, chunks[b]);
    }
    tasks.clear();
    for (std::int64_t c = 0; c < most; ++c)
      for (std::size_t b = 0; b < bands; ++b)
        if (c < chunks[b]) tasks.push_back(Chunk{b, c, chunks[b]});
    return total;
  }

  ProfileTask task(std::int64_t index) const {
    const Chunk& chunk = tasks[static_cast<std::size_t>(index)];
    ProfileTask t{};
    t.firstRow = bandFirstRow(chunk.band);
    t.endRow = bandEndRow(t.firstRow);
    std::int64_t first, end;
    diagonals(t.firstRow, t.endRow, first, end);
    t.firstDiagonal = first + (end - first) * chunk.index / chunk.chunks;
    t.endDiagonal = first + (end - first) * (chunk.index + 1) / chunk.chunks;
    return t;
  }
};

// The first `count` of two sorted lists of `count` places, in order, into
// `out`. Pairs met by different tasks are distinct, so the order decides
// every place and the result does not depend on which list came first.
void mergeNearest(const ProfileNeighbour* a, const ProfileNeighbour* b, std::int32_t count,
                  ProfileNeighbour* out) {
  for (std::int32_t n = 0; n < count; ++n) out[n] = comesBefore(*b, *a) ? *b++ : *a++;
}

const ProfileNeighbour kNoNeighbour{kLargestFinite, 0};
const ProfileBound kNoBound{std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::infinity(), -1};

// A pair to sum, the kept candidates summed first when the buffer is full.
void addCandidate(const ProfileJob& job, RowBests& bests, const ProfileCandidate& candidate) {
  if (bests.count == bests.capacity) job.kernel.sum(job.pass, bests);
  bests.candidates[bests.count++] = candidate;
}

// Holds the lock of `row`'s lists, the one held before released.
void lockListsOf(ProfileJob& job, std::int32_t row, std::unique_lock<std::mutex>& lock) {
  std::mutex& wanted = job.rowLocks[static_cast<std::size_t>(row / kRowsPerLock)];
  if (lock.mutex() == &wanted) return;
  if (lock.owns_lock()) lock.unlock();
  lock = std::unique_lock<std::mutex>(wanted);
}

// Lowers a row's shared bound to `bound`, a certificate of its own.
void certify(std::atomic<double>& shared, double bound) {
  double seen = shared.load(std::memory_order_relaxed);
  while (bound < seen && !shared.compare_exchange_weak(seen, bound, std::memory_order_relaxed)) {
  }
}

// A side's arrays for `count` rows from `firstRow`, starting from the
// rows' certified bounds so far.
struct SideStorage {
  SideStorage() = default;
  SideStorage(const ProfileJob& job, int sideIndex, std::int32_t firstRow, std::size_t count) {
    reset(job, sideIndex, firstRow, count);
  }
  // As newly made, for other rows; the arrays' memory is kept (a top-10
  // profile's tasks on 15 threads spent about a tenth of their time faulting
  // in fresh pages for them).
  void reset(const ProfileJob& job, int sideIndex, std::int32_t firstRow, std::size_t count) {
    const std::size_t k = static_cast<std::size_t>(job.neighbours);
    list = job.listOf(sideIndex);
    bound.assign(count, std::numeric_limits<double>::infinity());
    kept.assign(count * k, kNoBound);
    found.assign(count * k, kNoNeighbour);
    mergedNearest.resize(k);
    mergedBounds.resize(2 * k);
    side = BestsSide{bound.data(), kept.data(), found.data(), firstRow};
    pull(job);
  }
  // Rows [first, end) (counted in the series) clamped to the side's, from
  // its first.
  void within(std::int64_t first, std::int64_t end, std::size_t& from, std::size_t& to) const {
    const std::int64_t last = static_cast<std::int64_t>(side.firstRow) + static_cast<std::int64_t>(bound.size());
    from = static_cast<std::size_t>(std::max<std::int64_t>(first, side.firstRow) - side.firstRow);
    to = static_cast<std::size_t>(std::max<std::int64_t>(std::min(end, last), side.firstRow) - side.firstRow);
  }
  // Takes the certified bounds of rows [first, end), all by default.
  void pull(const ProfileJob& job, std::int64_t first = INT64_MIN, std::int64_t end = INT64_MAX) {
    std::size_t from, to;
    within(first, end, from, to);
    for (std::size_t r = from; r < to; ++r)
      bound[r] = std::min(bound[r], job.certified[job.slot(list, side.firstRow) + r]
                                        .load(std::memory_order_relaxed));
  }
  // A row's bound is its own k-th upper bound or one certified before:
  // either is a certificate, and so is their minimum.
  void publish(ProfileJob& job, std::int64_t first = INT64_MIN, std::int64_t end = INT64_MAX) const {
    std::size_t from, to;
    within(first, end, from, to);
    for (std::size_t r = from; r < to; ++r)
      certify(job.certified[job.slot(list, side.firstRow) + r], bound[r]);
  }
  // Merges the rows that got a literal sum into the search's lists.
  void merge(ProfileJob& job) {
    const std::size_t k = static_cast<std::size_t>(job.neighbours);
    std::unique_lock<std::mutex> lock;
    for (std::size_t r = 0; r < bound.size(); ++r) {
      const ProfileNeighbour* const own = found.data() + r * k;
      if (!(own[0].sum < kLargestFinite)) continue;
      const std::int32_t row = side.firstRow + static_cast<std::int32_t>(r);
      lockListsOf(job, row, lock);
      ProfileNeighbour* const all = job.nearest(list, row);
      mergeNearest(all, own, job.neighbours, mergedNearest.data());
      std::copy(mergedNearest.begin(), mergedNearest.end(), all);
      // The merged list holds distinct pairs: its k-th sum certifies the row.
      certify(job.certified[job.slot(list, side.firstRow) + r], all[k - 1].sum);
    }
  }
  // Merges the task's kept pairs into the search's, which are then the
  // pairs of the k smallest upper bounds of both (the tasks met different
  // pairs, so these are k distinct pairs: a certificate). A pair left out
  // is a candidate of side `sideIndex` of `bests` when its lower bound is
  // at most the row's new bound.
  void mergeKept(ProfileJob& job, int sideIndex, RowBests& bests) {
    const std::size_t k = static_cast<std::size_t>(job.neighbours);
    std::unique_lock<std::mutex> lock;
    for (std::size_t r = 0; r < bound.size(); ++r) {
      const ProfileBound* own = kept.data() + r * k;
      if (own[0].column < 0) continue;
      const std::int32_t row = side.firstRow + static_cast<std::int32_t>(r);
      lockListsOf(job, row, lock);
      ProfileBound* const all = job.keptOf(list, row);
      // Most often none of the task's enters, and all of them are left out.
      if (boundsBefore(own[0], all[k - 1])) {
        std::merge(all, all + k, own, own + k, mergedBounds.begin(), boundsBefore);
        std::copy(mergedBounds.begin(), mergedBounds.begin() + static_cast<std::ptrdiff_t>(k), all);
        certify(job.certified[job.slot(list, row)], all[k - 1].upper);
        bound[r] = std::min(bound[r], all[k - 1].upper);
        own = mergedBounds.data() + k;
      }
      for (std::size_t p = 0; p < k; ++p)
        if (own[p].column >= 0 && own[p].lower <= bound[r])
          addCandidate(job, bests, ProfileCandidate{row, own[p].column, own[p].lower, sideIndex});
    }
  }
  int list = 0;
  std::vector<double> bound;
  std::vector<ProfileBound> kept;
  std::vector<ProfileNeighbour> found;
  std::vector<ProfileNeighbour> mergedNearest;  // scratch of the merges
  std::vector<ProfileBound> mergedBounds;
  BestsSide side{};
};

// The windows of a task's or a piece's NormalizedRows, left uninitialized:
// a window is read only once it holds a row's values.
struct NormalizedRowsStorage {
  explicit NormalizedRowsStorage(const ProfileWindows& windows)
      : values(windows.normalized && windows.window <= kNormalizedWindow
                   ? new double[static_cast<std::size_t>(kNormalizedRows) * static_cast<std::size_t>(windows.window)]
                   : nullptr),
        held{values.get(), {}} {
    std::fill(std::begin(held.rows), std::end(held.rows), -1);
  }
  std::unique_ptr<double[]> values;
  NormalizedRows held;
};

// What a task needs besides its bounds' state, made once per thread or so
// and handed from task to task (see SideStorage::reset). The normalized rows
// it holds stay right for any task of the search.
struct TaskScratch {
  explicit TaskScratch(const ProfileWindows& windows) : normalized(windows) {}
  SideStorage rows, mirror;
  // Left uninitialized: only the first `count` are ever read, and few are
  // written, so most of the buffer's pages are never touched (zeroing it
  // cost about a tenth of a top-10 profile in page faults).
  std::unique_ptr<ProfileCandidate[]> candidates;
  std::size_t capacity = 0;
  NormalizedRowsStorage normalized;
};

// The scratch of the tasks that ended, for those to come: at most one per
// thread, as no more tasks than threads run at once.
struct ScratchPool {
  std::mutex lock;
  std::vector<std::unique_ptr<TaskScratch>> spare;  // reserved for every thread
};

// A task's scratch, taken from the pool (or made) and given back as the task
// ends, however it ends.
class ScratchLease {
 public:
  ScratchLease(ScratchPool& pool, const ProfileWindows& windows) : pool_(pool) {
    {
      const std::lock_guard<std::mutex> hold(pool.lock);
      if (!pool.spare.empty()) {
        held_ = std::move(pool.spare.back());
        pool.spare.pop_back();
      }
    }
    if (!held_) held_.reset(new TaskScratch(windows));
  }
  ~ScratchLease() {
    const std::lock_guard<std::mutex> hold(pool_.lock);
    // Never grows the reserved list, so giving back cannot fail.
    if (pool_.spare.size() < pool_.spare.capacity()) pool_.spare.push_back(std::move(held_));
  }
  ScratchLease(const ScratchLease&) = delete;
  ScratchLease& operator=(const ScratchLease&) = delete;
  TaskScratch& operator*() const { return *held_; }

 private:
  ScratchPool& pool_;
  std::unique_ptr<TaskScratch> held_;
};

// A running task's storage, and how far its bounds were handed over.
struct TaskState {
  ProfileJob* job;
  SideStorage* rows;
  SideStorage* mirror;
  ProfileTask task;
  std::int64_t published;  // the diagonals before it are scanned and their rows' bounds handed over
  const StopCheck* abandon;
};

// Thrown out of the scan by its refresh when the job is given up, and
// caught by the task: a task of millions of pairs takes a tenth of a second
// and more on a loaded machine, so asking only between tasks left a Ctrl-C
// waiting that long for the slowest thread.
struct TaskAbandoned {};

// Hands over the bounds of the task's rows and of the mirrored rows that
// the diagonals [published, g) reached, takes the others' bounds of the
// task's rows and of the mirrored rows [pullFirst, pullEnd), and sums the
// candidates kept so far against them (their literal sums bound the rows in
// turn, handed over at the next exchange). Only the mirrored rows near the
// scan are exchanged, so that a task's exchanges cost as much as its width,
// not its width squared.
void exchangeBounds(TaskState& state, RowBests& bests, std::int64_t g, std::int64_t pullFirst,
                    std::int64_t pullEnd) {
  ProfileJob& job = *state.job;
  state.rows->publish(job);
  state.mirror->publish(job, state.task.firstRow + state.published, state.task.endRow - 1 + g);
  state.rows->pull(job);
  state.mirror->pull(job, pullFirst, pullEnd);
  job.kernel.sum(job.pass, bests);
  state.published = g;
}

// During the scan, at diagonal g, before diagonals [g, next): the mirrored
// rows the candidates and the next diagonals reach.
void refreshBounds(void* context, RowBests& bests, std::int64_t g, std::int64_t next) {
  TaskState& state = *static_cast<TaskState*>(context);
  if (stopRequested(*state.abandon)) throw TaskAbandoned();
  exchangeBounds(state, bests, g, state.task.firstRow + state.published,
                 state.task.endRow - 1 + next);
}

void runProfileTask(void* context, std::size_t index, const StopCheck& abandon) {
  ProfileJob& job = *static_cast<ProfileJob*>(context);
  const ProfileTask task = job.task(static_cast<std::int64_t>(index));
  const std::size_t count = static_cast<std::size_t>(task.endRow - task.firstRow);
  // The mirrored rows: the columns of the task's pairs.
  const bool mirrored = job.pass.selfJoin;
  const std::int64_t mirrorFirst = task.firstRow + task.firstDiagonal;
  const std::int64_t mirrorEnd = std::min<std::int64_t>(job.pass.columns->count, task.endRow - 1 + task.endDiagonal);
  const std::size_t mirrorCount = mirrored ? static_cast<std::size_t>(mirrorEnd - mirrorFirst) : 0;
  const ScratchLease lease(*job.scratch, *job.pass.rows);
  TaskScratch& scratch = *lease;
  SideStorage& rows = scratch.rows;
  SideStorage& mirror = scratch.mirror;
  rows.reset(job, 0, task.firstRow, count);
  mirror.reset(job, 1, static_cast<std::int32_t>(mirrorFirst), mirrorCount);
  // A few candidates per row before a flush, and the k each row keeps at
  // least before its bound is finite; within a limit, past which flushing
  // early only sums a few more.
  const std::size_t k = static_cast<std::size_t>(job.neighbours);
  const std::size_t capacity =
      std::min<std::size_t>((7 + k) * count + k * mirrorCount, std::size_t{1} << 20);
  if (scratch.capacity < capacity) {
    scratch.candidates.reset();
    scratch.candidates.reset(new ProfileCandidate[capacity]);
    scratch.capacity = capacity;
  }
  TaskState state{&job, &rows, &mirror, task, task.firstDiagonal, &abandon};
  RowBests bests{{rows.side, mirror.side}, mirrored, job.neighbours,
                 scratch.candidates.get(), capacity, 0, 0, refreshBounds, &state,
                 &scratch.normalized.held};
  try {
    job.kernel.scan(job.pass, task, bests);
  } catch (const TaskAbandoned&) {
    return;  // unfinished, and never read
  }
  exchangeBounds(state, bests, task.endDiagonal, INT64_MIN, INT64_MAX);
  rows.mergeKept(job, 0, bests);
  mirror.mergeKept(job, 1, bests);
  job.kernel.sum(job.pass, bests);
  rows.merge(job);
  mirror.merge(job);
  job.literalEvaluations += bests.literalEvaluations;
  countWork(abandon, job.pairs(task.firstRow, task.endRow, task.firstDiagonal, task.endDiagonal));
}

// Rows per piece of the stages before and after the tasks: a few pieces
// per thread however the rows fall into bands (a band a piece left 15
// threads with 20 pieces of equal work on the benchmark's walk, two rounds
// for some).
constexpr std::int32_t kRowsPerPiece = 256;

std::size_t rowPieces(const ProfileJob& job) {
  return static_cast<std::size_t>((job.pass.rows->count + kRowsPerPiece - 1) / kRowsPerPiece);
}

std::int32_t pieceRows(const ProfileJob& job, std::size_t piece, std::int32_t& firstRow) {
  firstRow = static_cast<std::int32_t>(piece) * kRowsPerPiece;
  return std::min(job.pass.rows->count - firstRow, kRowsPerPiece);
}

// Diagonals each row's bound is first taken from, before the tasks.
constexpr std::int64_t kSeedDiagonals = 32;
static_assert(kSeedDiagonals <= kRefreshGroups, "a seed's scan never refreshes");

// Before the tasks: the bounds of a piece's rows (and, in a self-join, of
// its columns) from their pairs on the first kSeedDiagonals diagonals,
// handed over as certified. Without them every task starts each of its
// rows and mirrored rows from no bound, and keeps all the pairs it meets
// until it has k of its own (most of a top-10 profile's kept pairs on 15
// threads). The pairs are met again by the tasks; only the bounds are kept,
// so the scan keeps no candidate.
void seedBounds(void* context, std::size_t piece, const StopCheck&) {
  ProfileJob& job = *static_cast<ProfileJob*>(context);
  ProfileTask task{};
  const std::int32_t count = pieceRows(job, piece, task.firstRow);
  task.endRow = task.firstRow + count;
  std::int64_t first, end;
  job.diagonals(task.firstRow, task.endRow, first, end);
  // An AB-join's diagonals from the one every row of the piece has.
  task.firstDiagonal = std::max<std::int64_t>(first, -task.firstRow);
  task.endDiagonal = std::min(end, task.firstDiagonal + kSeedDiagonals);
  if (task.firstDiagonal >= task.endDiagonal) return;
  const bool mirrored = job.pass.selfJoin;
  const std::int64_t mirrorFirst = task.firstRow + task.firstDiagonal;
  const std::int64_t mirrorEnd = std::min<std::int64_t>(job.pass.columns->count, task.endRow - 1 + task.endDiagonal);
  SideStorage rows(job, 0, task.firstRow, static_cast<std::size_t>(count));
  SideStorage mirror(job, 1, static_cast<std::int32_t>(mirrorFirst),
                     mirrored ? static_cast<std::size_t>(mirrorEnd - mirrorFirst) : 0);
  RowBests bests{{rows.side, mirror.side}, mirrored, job.neighbours,
                 nullptr, 0, 0, 0, nullptr, nullptr, nullptr};
  job.kernel.scan(job.pass, task, bests);
  rows.publish(job);
  mirror.publish(job);
}

// Once every task has run: a piece's kept pairs summed into the search's
// lists, against each row's bound over all its pairs (the kept pairs of
// other rows' are each their own row's), a row's pairs one after the other.
void sumKept(void* context, std::size_t piece, const StopCheck& abandon) {
  ProfileJob& job = *static_cast<ProfileJob*>(context);
  std::int32_t firstRow;
  const std::size_t count = static_cast<std::size_t>(pieceRows(job, piece, firstRow));
  const std::size_t k = static_cast<std::size_t>(job.neighbours);
  std::vector<double> bound(count);
  std::vector<ProfileCandidate> candidates(count * k);
  NormalizedRowsStorage normalized(*job.pass.rows);
  std::uint64_t sums = 0;
  for (int list = 0; list < job.lists; ++list) {
    for (std::size_t r = 0; r < count; ++r)
      bound[r] = job.certified[job.slot(list, firstRow) + r].load(std::memory_order_relaxed);
    RowBests bests{{{bound.data(), nullptr, job.nearest(list, firstRow), firstRow}, {}}, false,
                   job.neighbours, candidates.data(), candidates.size(), 0, 0, nullptr, nullptr,
                   &normalized.held};
    const ProfileBound* const kept = job.keptOf(list, firstRow);
    for (std::size_t p = 0; p < count * k; ++p)
      if (kept[p].column >= 0)
        bests.candidates[bests.count++] = ProfileCandidate{
            firstRow + static_cast<std::int32_t>(p / k), kept[p].column, kept[p].lower, 0};
    job.kernel.sum(job.pass, bests);
    sums += bests.literalEvaluations;
  }
  job.literalEvaluations += sums;
  countWork(abandon, job.keptWork(firstRow, firstRow + static_cast<std::int32_t>(count)));
}

// Row i of a rows-by-2k result from its kept places (`kept` of them; those
// beyond get no neighbour).
void writeNearest(double* out, std::size_t rows, std::int64_t k, std::int32_t kept, std::size_t i,
                  const ProfileNeighbour* nearest) {
  const std::size_t places = static_cast<std::size_t>(k);
  for (std::size_t c = 0; c < places; ++c) {
    const ProfileNeighbour& n = c < static_cast<std::size_t>(kept) ? nearest[c] : kNoNeighbour;
    out[c * rows + i] = static_cast<double>(n.column);
    out[(places + c) * rows + i] = std::sqrt(n.sum);
  }
}

// Places worth keeping per row: k, or fewer when there are fewer columns.
std::int32_t placesKept(const ProfileSearch& search, std::int32_t columns) {
  return static_cast<std::int32_t>(std::min<std::int64_t>(search.neighbours, columns));
}

}  // namespace

namespace {

// Windows described per piece: a multiple of kWindowBlock. Describing
// costs some 4 m operations a window; small pieces spread them over every
// thread (pieces of 4096 windows left most threads idle through the
// descriptions of a short series).
constexpr std::int32_t kWindowsPerPiece = 8 * kWindowBlock;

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

// Rows [first, end) of every list as before any task: no neighbour, no
// kept pair, no bound.
void clearRows(ProfileJob& job, std::int32_t first, std::int32_t end) {
  for (int list = 0; list < job.lists; ++list) {
    std::fill(job.nearest(list, first), job.nearest(list, end), kNoNeighbour);
    std::fill(job.keptOf(list, first), job.keptOf(list, end), kNoBound);
    for (std::int32_t row = first; row < end; ++row)
      job.certified[job.slot(list, row)].store(std::numeric_limits<double>::infinity(),
                                               std::memory_order_relaxed);
  }
}

void describeRange(void* context, std::size_t index, const StopCheck&) {
  const Descriptions& d = *static_cast<Descriptions*>(context);
  std::int32_t first, end;
  ProfileWindows& windows = d.piece(index, first, end);
  describeWindowRange(windows, first, end);
  if (&windows == d.sets[0]) clearRows(*d.job, first, end);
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
    // 6.1 m + 80 = 16.1 + 4.1 (m + 2) + (2 m + 55.7), less the parts the
    // tests leave out (the whole written as it always was: the same bits).
    const double m = static_cast<double>(pass.rows->window);
    const double terms = 6.1 * m + 80.0 - (1.0 - boundTerm(pass, kMarginRadius)) * 16.1 -
                         (1.0 - boundTerm(pass, kMarginLiteralSum)) * 4.1 * (m + 2.0) -
                         (1.0 - boundTerm(pass, kMarginEvaluation)) * (2.0 * m + 55.7);
    pass.normalizedMargin = pass.largestNormSquared * u * terms * (1.0 + 1e-6) +
                            std::ldexp(1.0, -900);
  }
}

}  // namespace

void findMatrixProfile(const ProfileSearch& search, int threads, const StopCheck& stop,
                       const ProfileResults& results, const ProfileOptions& options) {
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
  pass.droppedBoundTerms = options.droppedBoundTerms;
  job.kernel = kernelFor(options.lanes);
  job.height = options.bandRows > 0 ? std::min(options.bandRows, rows.count)
                                    : bandRows(search.window, rows.count);
  const std::uint64_t pairs = job.cut(std::max(threads, 1));
  job.neighbours = placesKept(search, columns.count);
  job.lists = search.selfJoin && (results.left != nullptr || results.right != nullptr) ? 2 : 1;
  const std::size_t slots = static_cast<std::size_t>(job.lists) * static_cast<std::size_t>(rows.count);
  job.certified.reset(new std::atomic<double>[slots]);
  job.found.reset(new ProfileNeighbour[slots * static_cast<std::size_t>(job.neighbours)]);
  job.kept.reset(new ProfileBound[slots * static_cast<std::size_t>(job.neighbours)]);
  job.merged.assign(static_cast<std::size_t>(job.neighbours), kNoNeighbour);
  job.rowLocks.reset(new std::mutex[(static_cast<std::size_t>(rows.count) + kRowsPerLock - 1) / kRowsPerLock]);
  ScratchPool scratch;
  scratch.spare.reserve(static_cast<std::size_t>(std::max(threads, 1)));
  job.scratch = &scratch;

  Descriptions descriptions{{&rows, &otherColumns}, search.selfJoin ? 1 : 2, &job};
  const WorkStage stages[] = {
      {descriptions.pieceCount(), describeRange, &descriptions},
      {descriptions.pieceCount(), describeSteps, &descriptions},
      {1, finishDescriptions, &descriptions},
      {rowPieces(job), seedBounds, &job},
      {job.tasks.size(), runProfileTask, &job},
      {rowPieces(job), sumKept, &job},
  };
  SplitOptions split;
  split.threads = threads;
  expectWork(stop, pairs + job.keptWork(0, rows.count));
  runStages(stages, 6, split, stop);

  const std::size_t n = static_cast<std::size_t>(rows.count);
  for (std::int32_t i = 0; i < rows.count; ++i) {
    const std::size_t at = static_cast<std::size_t>(i);
    const ProfileNeighbour* nearest = job.nearest(0, i);
    if (job.lists == 2) {
      const ProfileNeighbour* const left = job.nearest(1, i);
      if (results.right != nullptr)
        writeNearest(results.right, n, search.neighbours, job.neighbours, at, nearest);
      if (results.left != nullptr)
        writeNearest(results.left, n, search.neighbours, job.neighbours, at, left);
      mergeNearest(nearest, left, job.neighbours, job.merged.data());
      nearest = job.merged.data();
    }
    writeNearest(results.profile, n, search.neighbours, job.neighbours, at, nearest);
  }
  if (options.stats != nullptr) options.stats->literalEvaluations = job.literalEvaluations;
}

namespace {

enum class Columns { outsideZone, beforeZone, afterZone };

// Whether row i's search takes column j. An AB-join leaves nothing out.
bool keeps(const ProfileSearch& search, Columns which, std::int32_t i, std::int32_t j) {
  if (!search.selfJoin) return true;
  const std::int64_t gap = static_cast<std::int64_t>(j) - static_cast<std::int64_t>(i);
  const bool before = gap < -search.exclusion, after = gap > search.exclusion;
  return which == Columns::beforeZone ? before : which == Columns::afterZone ? after : before || after;
}

// Row i's k best among the columns `which` keeps, as the per-row reference
// keeps them: columns in order; at most k (sum, column) sorted by sum; a sum
// enters when it is below the k-th best (the largest finite double until k
// are kept), after every kept sum at most its own. The places not taken
// hold no neighbour.
void literalNearest(const ProfileSearch& search, Columns which, const ProfileWindows& rows,
                    std::int32_t i, const ProfileWindows& columns, std::size_t k,
                    std::vector<ProfileNeighbour>& best) {
  best.clear();
  for (std::int32_t j = 0; j < columns.count; ++j) {
    if (!keeps(search, which, i, j)) continue;
    const double sum = literalSquaredDistance(rows, i, columns, j);
    const double kth = best.size() == k ? best.back().sum : kLargestFinite;
    if (!(sum < kth)) continue;
    if (best.size() == k) best.pop_back();
    const auto at = std::upper_bound(best.begin(), best.end(), sum,
                                     [](double s, const ProfileNeighbour& n) { return s < n.sum; });
    best.insert(at, ProfileNeighbour{sum, j});
  }
  best.resize(k, kNoNeighbour);
}

}  // namespace

void findMatrixProfileLiteral(const ProfileSearch& search, const ProfileResults& results) {
  ProfileWindows rows, otherColumns;
  describeWindows(search.rowsSeries, search.rowsLength, search.window, search.tonormalize, false,
                  rows);
  if (!search.selfJoin)
    describeWindows(search.columnsSeries, search.columnsLength, search.window,
                    search.tonormalize, false, otherColumns);
  const ProfileWindows& columns = search.selfJoin ? rows : otherColumns;
  const std::size_t n = static_cast<std::size_t>(rows.count);
  const std::int32_t kept = placesKept(search, columns.count);
  std::vector<ProfileNeighbour> best;
  best.reserve(static_cast<std::size_t>(kept) + 1);
  const struct {
    double* out;
    Columns which;
  } wanted[] = {{results.profile, Columns::outsideZone},
                {search.selfJoin ? results.left : nullptr, Columns::beforeZone},
                {search.selfJoin ? results.right : nullptr, Columns::afterZone}};
  for (const auto& w : wanted) {
    if (w.out == nullptr) continue;
    for (std::int32_t i = 0; i < rows.count; ++i) {
      literalNearest(search, w.which, rows, i, columns, static_cast<std::size_t>(kept), best);
      writeNearest(w.out, n, search.neighbours, kept, static_cast<std::size_t>(i), best.data());
    }
  }
}

}  // namespace quorlex
