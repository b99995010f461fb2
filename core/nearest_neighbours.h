// Each row's nearest neighbour: for every row i of X on its own, the row of
// DB closest to it, a range of DB rows left out per row (leave-one-out,
// exclusion zones of a matrix profile).
#pragma once

#include <cstdint>

#include "core/stop_check.h"

namespace quorlex {

// One row's answer, three doubles in this order.
struct NeighbourResult {
  double posDB;       // 0-based row of DB
  double dist;        // Euclidean distance
  double operations;  // squared differences computed for this row
};

// One search as the host hands it over: matrices column by column.
struct NeighbourSearch {
  const double* X;          // rowCountX rows, `dimension` columns
  std::int32_t rowCountX;
  const double* DB;         // rowCountDB rows, at least `dimension` columns
  std::int32_t rowCountDB;
  std::int32_t dimension;
  // Row i of X leaves out the DB rows j with from <= j < to (compared as
  // doubles, so NaN leaves none out); each bound is one value for every row
  // or one value per row of X.
  const double* excludeFrom;
  bool excludeFromPerRow;
  const double* excludeTo;
  bool excludeToPerRow;
  bool earlyAbandon;
  bool tonormalize;
};

// Row i's [posDB dist operations] go to out[i], out[rowCountX + i] and
// out[2 * rowCountX + i]: a rowCountX-by-3 matrix, column by column. Every
// row scans DB in order from the largest finite double, exactly as
// scanNeighbourReference, with the same bits however the work is split.
// Runs on at most `threads` worker threads (processThreadCount() in
// core/work_split.h tells how many the process may run on), fewer for a
// small search, which stays on the calling thread; `stop` is asked on the
// calling thread only, every few milliseconds. Throws std::bad_alloc or
// Interrupted, having joined every worker and released everything it made.
void findNearestNeighbours(const NeighbourSearch& search, int threads, const StopCheck& stop,
                           double* out);

// The straightforward scan of one prepared row x against DB: one
// squaredDistance call per DB row not left out, in order. The reference
// every faster path must match bit for bit.
NeighbourResult scanNeighbourReference(const double* x, const double* const* DB,
                                       std::int32_t rowCountDB, std::int32_t dimension,
                                       double excludeFrom, double excludeTo, bool earlyAbandon);

// The whole search the straightforward way: row sets, normalized copies,
// scanNeighbourReference per row, on the calling thread.
void findNearestNeighboursReference(const NeighbourSearch& search, double* out);

}  // namespace quorlex
