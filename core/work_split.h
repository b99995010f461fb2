// The one place that splits work over threads: a job is a list of stages,
// each cut into pieces that may run on any thread in any order; every piece
// of a stage is done before the next stage starts. Nothing else in the core
// knows that threads exist.
#pragma once

#include <cstddef>

#include "core/stop_check.h"

namespace quorlex {

// The threads this process may run on: its affinity mask (on Windows the
// process affinity mask); at least 1.
int processThreadCount();

struct WorkStage {
  std::size_t pieceCount;
  // Does piece `piece` of the stage. A long piece asks `abandon` between
  // stretches of its work and returns early once it says so: the job is
  // being given up (a stop was requested or another piece failed), and what
  // the piece leaves unfinished is never read. `abandon` carries the
  // caller's work count (see countWork) to every piece.
  void (*runPiece)(void* context, std::size_t piece, const StopCheck& abandon);
  void* context;
};

struct SplitOptions {
  // Worker threads to run the pieces on; 1 or less: the calling thread alone.
  int threads = 1;
  // How often the calling thread asks the caller's stop check, in microseconds.
  int pollMicroseconds = 2000;
  // For tests: starting worker `failingStart` (0-based) fails as when the
  // system has no thread left; -1: none fails.
  int failingStart = -1;
};

// Runs every piece of stages[0], then every piece of stages[1], and so on.
// Pieces are handed out in order. With more than one thread the calling
// thread starts the workers, asks `stop` every pollMicroseconds while they
// run and joins them all before returning; a worker never asks `stop`. A
// worker that cannot be started leaves fewer workers (none: the calling
// thread does all the work), with the same result. Throws Interrupted when
// `stop` said so, or the first exception a piece threw (std::bad_alloc),
// after every worker has been joined.
void runStages(const WorkStage* stages, std::size_t stageCount, const SplitOptions& options,
               const StopCheck& stop);

}  // namespace quorlex
