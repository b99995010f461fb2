// The matrix profile of a series: for every window of length m, its k
// nearest windows outside an exclusion zone (self-join; also those before
// the zone and those after it, apart), or its k nearest windows of a second
// series (AB-join), with the bits of the per-row neighbour scan on the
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
  // k, the neighbours per window: any value >= 1 (places beyond the windows
  // there are get no neighbour).
  std::int64_t neighbours;
};

// Where the results go, each a rowWindows-by-2k matrix column by column
// whose row i is [pos_1 ... pos_k, dist_1 ... dist_k]: window i's k nearest
// windows, nearest first, of equal distances the earlier first; a place
// with no window is [0 ... sqrt(kLargestFinite)]. `left` and `right`, of a
// self-join only and null when not wanted, keep to the windows j < i -
// exclusion and j > i + exclusion.
struct ProfileResults {
  double* profile;
  double* left;
  double* right;
};

// What the fast path did, for tests and the benchmark.
struct ProfileStats {
  std::uint64_t literalEvaluations = 0;  // pairs whose distance was summed term by term
};

// The terms of the fast pass's error bound (the derivation in
// kernels/profile_kernel.h), one bit each, for ProfileOptions::droppedBoundTerms.
enum ProfileBoundTerm : unsigned {
  kMarginRadius = 1u << 0,         // K, step 2: 2 r e, the normalized values' rounding
  kMarginLiteralSum = 1u << 1,     // K, step 2: gamma(m + 2) D, the literal sum's rounding
  kMarginEvaluation = 1u << 2,     // K, step 4: the rounding of the lower and upper bounds
  kStartSum = 1u << 3,             // E0: gamma(m + 2) Cb, the start's own sum
  kStartMeans = 1u << 4,           // E0: 2 m Delta_r Delta_c, the means' errors
  kStartUnderflow = 1u << 5,       // E0: m 2^-1000, what underflows in the start
  kStepSum = 1u << 6,              // a step: u 2 Cb, the running sum's rounding
  kStepProducts = 1u << 7,         // a step: 4.2 u (F G), the products' rounding
  kStepInputs = 1u << 8,           // a step: 1.02 (F E), the centred steps' errors
  kStepUnderflow = 1u << 9,        // a step: 2^-1074 (G + E), what underflows
  kRawStart = 1u << 10,            // raw: gamma(m + 2) of the start
  kRawStep = 1u << 11,             // raw: 5.5 u of each step
  kRawSpread = 1u << 12,           // raw: (1 -+ gamma(m + 2)) from the update to the literal sum
};

// Internal switches, for tests and the benchmark only.
struct ProfileOptions {
  // false takes the fast pass's distances as exact (error bound 0): only to
  // show in a test that the bound is what keeps the result exact.
  bool boundErrors = true;
  // ProfileBoundTerm bits of the bound left out (0: none): only for the
  // tests that show each term is needed.
  unsigned droppedBoundTerms = 0;
  // Lanes of the fast pass: 0 picks the widest this processor runs, 1 is the
  // scalar pass, 2 SSE2, 4 AVX2, 8 AVX-512 (only where profileLaneCountsSupported lists it).
  int lanes = 0;
  // Rows per task: 0 picks them from the window length; small values make
  // many small tasks (tests reach every edge of a task on short series).
  std::int32_t bandRows = 0;
  ProfileStats* stats = nullptr;
};

// Row i of the profile is bit-identical to the k-scan of the per-row
// reference on the window matrices (self-join: row i leaves out [i -
// exclusion, i + exclusion + 1), left keeps [0, i - exclusion), right [i +
// exclusion + 1, rows); AB-join: nothing left out): the k smallest (sum,
// column) among the sums below kLargestFinite. Memory O(series lengths
// times k) plus each thread's scratch. Runs on at most `threads` threads;
// `stop` is asked on the calling thread only. Throws std::bad_alloc or
// Interrupted, having released everything it made.
void findMatrixProfile(const ProfileSearch& search, int threads, const StopCheck& stop,
                       const ProfileResults& results,
                       const ProfileOptions& options = ProfileOptions());

// The straightforward way in O(n k) memory: every pair not left out summed
// term by term, rows and columns in order, on the calling thread, each row's
// k best kept as the reference keeps them.
void findMatrixProfileLiteral(const ProfileSearch& search, const ProfileResults& results);

// Lane counts the fast pass can run on this machine, widest first (1 always).
int profileLaneCountsSupported(int* lanes, int capacity);

}  // namespace quorlex
