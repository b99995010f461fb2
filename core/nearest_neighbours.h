// Each row's nearest neighbours: for every row i of X on its own, the k rows
// of DB closest to it, a range of DB rows left out per row (leave-one-out,
// exclusion zones of a matrix profile).
#pragma once

#include <cstdint>
#include <vector>

#include "core/stop_check.h"

namespace quorlex {

// One row's answer for k = 1, three doubles in this order.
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
  // How many nearest rows each row of X gets, at least 1; the caller sees
  // that rowCountX * (2k + 1) doubles fit size_t.
  std::uint64_t k = 1;
};

// Row i's [posDB_1 .. posDB_k dist_1 .. dist_k operations] go to a
// rowCountX-by-(2k + 1) matrix, column by column: column c of row i is
// out[c * rowCountX + i]. Places without a neighbour hold 0 and the square
// root of the largest finite double. Every row scans DB in order, exactly
// as scanNeighbourReference (k = 1) or scanNeighboursReference, with the
// same bits however the work is split.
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

// One of a row's nearest DB rows: its squared distance and its row.
struct Neighbour {
  double sum;
  std::int32_t row;
};

// A row's k-scan: at most k nearest rows, nearest first, and the terms it
// computed.
struct NeighbourScan {
  std::vector<Neighbour> nearest;
  double operations;
};

// The straightforward k-scan of one prepared row x against DB, in order:
// the k-th best starts at the largest finite double and is the last entry's
// sum once the list holds k; a pair whose sum is strictly below it goes in
// after every entry with a sum at or below its own (so among equal sums the
// earlier row stays ahead), and the (k + 1)-th drops out. Under early
// abandoning each pair stops by squaredDistance's test against that k-th
// best. For k = 1, scanNeighbourReference's bits. The reference of every
// faster path for k > 1.
NeighbourScan scanNeighboursReference(const double* x, const double* const* DB,
                                      std::int32_t rowCountDB, std::int32_t dimension,
                                      double excludeFrom, double excludeTo, bool earlyAbandon,
                                      std::uint64_t k);

// The whole search the straightforward way: row sets, normalized copies,
// scanNeighbourReference (k = 1) or scanNeighboursReference per row, on the
// calling thread.
void findNearestNeighboursReference(const NeighbourSearch& search, double* out);

}  // namespace quorlex
