// The matrix profile of a series: for every window of length m, its nearest
// window outside an exclusion zone (self-join), or its nearest window of a
// second series (AB-join), with the bits of the per-row neighbour scan on the
// window matrix, without ever making that matrix.
#pragma once

#include <cstdint>

#include "core/stop_check.h"

namespace quorlex {

// One search as the caller hands it over. Window i of a series T is
// T[i], ..., T[i + window - 1]; a series of length n has n - window + 1.
struct ProfileSearch {
  const double* rowsSeries;  // T, or TA for an AB-join: one result per window
  std::int32_t rowsLength;
  const double* columnsSeries;  // the windows searched: T again, or TB
  std::int32_t columnsLength;
  std::int32_t window;  // 1 <= window <= both lengths
  // Self-join: window j is left out for window i when |i - j| <= exclusion
  // (any value >= 0; larger than the series leaves every window out).
  // AB-join: nothing is left out and `exclusion` is not read.
  bool selfJoin;
  std::int64_t exclusion;
  bool tonormalize;
};

// What the fast path did, for tests and the benchmark.
struct ProfileStats {
  std::uint64_t literalEvaluations = 0;  // pairs whose distance was summed term by term
};

// Internal switches, for tests and the benchmark only.
struct ProfileOptions {
  // false takes the fast pass's distances as exact (error bound 0): only to
  // show in a test that the bound is what keeps the result exact.
  bool boundErrors = true;
  // Lanes of the fast pass: 0 picks the widest this processor runs, 1 is the
  // scalar pass, 2 SSE2, 4 AVX2 (only where profileLaneCountsSupported lists it).
  int lanes = 0;
  // Rows per task: 0 picks them from the window length; small values make
  // many small tasks (tests reach every edge of a task on short series).
  std::int32_t bandRows = 0;
  ProfileStats* stats = nullptr;
};

// Row i of the result is [posDB dist]: out[i] and out[rowWindows + i], a
// rowWindows-by-2 matrix column by column, bit-identical to columns 1 and 2
// of findNearestNeighboursReference on the window matrices (self-join: row i
// leaves out [i - exclusion, i + exclusion + 1); AB-join: nothing). Memory
// O(series lengths) plus each thread's scratch. Runs on at most `threads`
// threads; `stop` is asked on the calling thread only. Throws std::bad_alloc
// or Interrupted, having released everything it made.
void findMatrixProfile(const ProfileSearch& search, int threads, const StopCheck& stop,
                       double* out, const ProfileOptions& options = ProfileOptions());

// The straightforward way in O(n) memory: every pair not left out summed term
// by term, rows in order, on the calling thread.
void findMatrixProfileLiteral(const ProfileSearch& search, double* out);

// Lane counts the fast pass can run on this machine, widest first (1 always).
int profileLaneCountsSupported(int* lanes, int capacity);

}  // namespace quorlex
