// The split over threads on its own: every piece once, stages in order,
// exceptions and stops carried back to the calling thread after every
// worker has been joined.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/stop_check.h"
#include "core/work_split.h"

namespace {

// Each piece records that it ran and whether the stage before was complete.
struct Tally {
  std::vector<std::size_t> counts;
  std::unique_ptr<std::atomic<int>[]> runs;  // one per piece of every stage, stage by stage
  std::atomic<int> earlyStarts{0};           // pieces that began before the stage before ended
  std::atomic<std::size_t> finished[3];      // pieces of each stage done

  // The shape must have three entries, because finished has three slots and the test indexes
  // stages 0 to 2.
  explicit Tally(std::vector<std::size_t> pieceCounts) : counts(std::move(pieceCounts)) {
    std::size_t total = 0;
    for (const std::size_t c : counts) total += c;
    // The trailing parentheses set every counter to zero; without them the counts could start
    // indeterminate. A total of 0, as for the shape 0 0 0, still allocates validly.
    runs.reset(new std::atomic<int>[total]());
    for (auto& f : finished) f = 0;
  }
  // Sums the sizes of the earlier stages: for counts 5 1 3, offset(2) is 6, so piece 0 of the last
  // stage is counted in runs[6].
  std::size_t offset(std::size_t stage) const {
    std::size_t at = 0;
    for (std::size_t s = 0; s < stage; ++s) at += counts[s];
    return at;
  }
};

// The stage is a template argument because the callback receives only the context and the piece
// number.
template <std::size_t kStage>
void countPiece(void* context, std::size_t piece, const quorlex::StopCheck&) {
  Tally& tally = *static_cast<Tally*>(context);
  // The kStage > 0 test comes first to keep stage 0 from reading the slot before the array. An
  // empty earlier stage passes at once, since 0 equals 0.
  if (kStage > 0 && tally.finished[kStage - 1].load() != tally.counts[kStage - 1])
    ++tally.earlyStarts;
  ++tally.runs[tally.offset(kStage) + piece];
  // Counted last, so a stage shows as complete only after all its runs are recorded.
  ++tally.finished[kStage];
}

TEST(WorkSplit, EveryPieceRunsOnceAndEachStageAfterTheOneBefore) {
  const std::vector<std::vector<std::size_t>> shapes = {
      {0, 0, 0}, {1, 0, 1}, {5, 1, 3}, {100, 1000, 7}, {3, 2000, 0}};
  for (const auto& shape : shapes)
    for (const int threads : {1, 2, 3, 7, 16})
      for (const int failing : {-1, 0, 1, 5}) {
        SCOPED_TRACE(std::to_string(threads) + " threads, start " + std::to_string(failing) +
                     " fails, stages " + std::to_string(shape[0]) + " " + std::to_string(shape[1]) +
                     " " + std::to_string(shape[2]));
        // A fresh tally for each combination, since counts left from the previous run would break
        // the expected 1.
        Tally tally(shape);
        const quorlex::WorkStage stages[] = {{shape[0], countPiece<0>, &tally},
                                             {shape[1], countPiece<1>, &tally},
                                             {shape[2], countPiece<2>, &tally}};
        quorlex::SplitOptions split;
        split.threads = threads;
        // Whichever start is set to fail, the same tallies are expected below.
        split.failingStart = failing;
        quorlex::runStages(stages, 3, split, quorlex::StopCheck{});
        for (std::size_t s = 0; s < 3; ++s)
          for (std::size_t p = 0; p < shape[s]; ++p)
            ASSERT_EQ(1, tally.runs[tally.offset(s) + p].load())
                << "stage " << s << ", piece " << p;
        EXPECT_EQ(0, tally.earlyStarts.load());
      }
}

// A type of its own, so the catch below can match only what failAtPiece7 threw, with its value
// intact.
struct PieceFailure {
  std::size_t piece;
};

void failAtPiece7(void*, std::size_t piece, const quorlex::StopCheck&) {
  if (piece == 7) throw PieceFailure{piece};
}

void failWithBadAlloc(void*, std::size_t piece, const quorlex::StopCheck&) {
  // Pieces 3, 8, 13 and so on throw, 200 of the 1000, so several may fail in one run.
  if (piece % 5 == 3) throw std::bad_alloc();
}

TEST(WorkSplit, APiecesExceptionComesBackOnTheCallingThread) {
  for (const int threads : {1, 2, 16}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    quorlex::SplitOptions split;
    split.threads = threads;
    const quorlex::WorkStage failing[] = {{50, failAtPiece7, nullptr}};
    try {
      quorlex::runStages(failing, 1, split, quorlex::StopCheck{});
      // Without this, a normal return would pass unnoticed.
      ADD_FAILURE() << "no exception";
    } catch (const PieceFailure& failure) {
      EXPECT_EQ(7u, failure.piece);
    }
    const quorlex::WorkStage outOfMemory[] = {{1000, failWithBadAlloc, nullptr}};
    EXPECT_THROW(quorlex::runStages(outOfMemory, 1, split, quorlex::StopCheck{}), std::bad_alloc);
  }
}

// Pieces that run until the job is given up.
void runUntilAbandoned(void* context, std::size_t, const quorlex::StopCheck& abandon) {
  while (!quorlex::stopRequested(abandon)) ++*static_cast<std::atomic<long>*>(context);
}

// Answers false twice, then true from the third call on; the counter is atomic and outlives the
// call.
bool stopAtThirdQuestion(void* asked) { return ++*static_cast<std::atomic<int>*>(asked) >= 3; }

TEST(WorkSplit, AStopEndsLongPiecesAndThrowsInterrupted) {
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    std::atomic<long> spins{0};
    std::atomic<int> asked{0};
    // These pieces end only once their StopCheck reports a stop, so the call can return only if
    // the stop reaches pieces already running.
    const quorlex::WorkStage stages[] = {{8, runUntilAbandoned, &spins}};
    quorlex::SplitOptions split;
    split.threads = threads;
    split.pollMicroseconds = 100;
    EXPECT_THROW(
        quorlex::runStages(stages, 1, split, quorlex::StopCheck{stopAtThirdQuestion, &asked}),
        quorlex::Interrupted);
    EXPECT_EQ(3, asked.load()) << "asked again after it said stop";
  }
}

}  // namespace
