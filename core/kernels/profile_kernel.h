// The matrix profile's fast pass, written once over a vector type V and
// compiled once per instruction set (profile_sse2.cpp, profile_avx2.cpp,
// profile_scalar.cpp). Everything here has internal linkage.
//
// A task is a band of rows i (windows of the rows series) against a range of
// diagonals g = j - i (a self-join's only above its zone, each pair then
// reported to both its windows). Lanes run across V adjacent diagonals; each
// lane walks down its diagonal, updating an approximation of the pair's dot
// product, and turns it into a lower and an upper bound on the pair's
// literal squared distance F (the sum the reference computes).
//
// Each row wants its k nearest: the k smallest pairs under the order (F,
// column), among those with F below the largest finite double. A row's
// bound is the k-th smallest upper bound over k distinct pairs of its row
// (a literal sum is its own upper bound): the task's own k smallest, or a
// bound certified the same way from other pairs (the smaller of two such
// bounds is again one). A pair whose lower bound is at most its row's bound
// is met: the row keeps the pairs of its k smallest upper bounds (the
// task's, merged across tasks as it ends: the tasks' pairs are distinct, so
// the merged k are again k distinct pairs, and their k-th upper bound a
// bound), and a pair met but not kept, or pushed out of the kept ones, is a
// candidate. Candidates are summed term by term during the task (when
// their buffer fills, when the task exchanges bounds with the others, at
// its end), the kept pairs once every task has run, each against its row's
// bound then (the kept ones: over all the row's pairs), those whose lower
// bound is still at most the row's bound and not above the row's k-th
// literal sum so far (with the column rule below). Summing the kept pairs
// last is what keeps the sums few: a row met by many tasks one after the
// other would otherwise have each task's best summed, each against the
// bound known by then. Why that is exact: a pair p left out has lower(p) >
// U >= F(q) for k distinct pairs q of its row (p is none of them, its own
// upper bound being at least its lower one), so k pairs come before p and
// it is not among the k nearest; a pair not summed because its lower bound
// is above a list's k-th literal (sum, column) has k summed pairs before
// it. Every pair met is summed or left out so: it is a candidate once, or
// kept to the end.
// The literal sums of a row go into a list of its k smallest (sum,
// column), and lists are merged by that order, which is a total order on a
// row's distinct pairs: the result is the same whatever the tasks' order
// and whichever of them summed what, and it is the reference's k-scan (of
// equal sums the earlier column first).
//
// Bounds from pairs of one side (the columns after a self-join's zone, or
// before it) certify only that side's k nearest: a task keeps the two sides
// apart, and the search keeps them apart across tasks when the sides' own
// lists are wanted.
//
// ---- The bound, z-normalized windows ----
// u = 2^-53; gamma(n) = n u / (1 - n u) <= 1.01 n u for the sizes here, and
// <= 1.000001 n u for every n up to 2^32 (m is an int32), which the sums of
// constants in K below use. (The names in brackets are the ProfileBoundTerm
// bits that leave a term out, for the tests.)
// For window i of a series t: mu_i, sigma_i are the doubles rangeMean and
// rangeStdDev give, M_i the exact mean, delta_i = mu_i - M_i, bounded by
// Delta_i = gamma(m - 1) sum|t| / m + u |mu_i| (recursive sum, one division).
// c_k = t_{i+k} - mu_i and d_k = t_{j+k} - mu_j are exact reals; the
// reference's normalized values are a_k = fl(fl(t - mu_i) / sigma_i), within
// gamma(2) |c_k / sigma_i| of a~_k = c_k / sigma_i (plus 2^-1075 where it
// underflows). P_i = sum a~_k^2 = sum c_k^2 / sigma_i^2.
//
// 1. e^2 = ||a~ - b~||^2 = P_i + P_j - 2 G / (sigma_i sigma_j) exactly, with
//    G = sum c_k d_k.
// 2. The literal F: with D = ||a - b||^2, |sqrt(D) - e| <= r = gamma(2)
//    (sqrt P_i + sqrt P_j) (+ tiny). Pmax bounds every P (normSquared is
//    within gamma(m + 6) of P_i), so e <= sqrt P_i + sqrt P_j <= 2 sqrt Pmax
//    and r <= 2 gamma(2) sqrt Pmax, and
//        D >= e^2 - 2 r e >= e^2 - 8 gamma(2) Pmax >= e^2 - 16.1 u Pmax
//    [kMarginRadius] (for e >= r, D >= (e - r)^2; below, e^2 - 2 r e < 0).
//    F sums m rounded squares of rounded differences, |F - D| <= gamma(m + 2) D
//    with D <= (e + r)^2 <= 4.000001 Pmax, so F >= D - 4.1 (m + 2) u Pmax
//    [kMarginLiteralSum].
// 3. The diagonal update. C(i, j) = sum (t_{i+k} - M_i)(t_{j+k} - M_j) (exact
//    means) satisfies, with df_i = (t_{i+m} - t_i) / 2 and
//    dg_i = (t_{i+m} - M_{i+1}) + (t_i - M_i),
//        C(i + 1, j + 1) = C(i, j) + df_i dg_j + df_j dg_i
//    (expand t_{i+m} t_{j+m} - t_i t_j and m (M_{i+1} M_{j+1} - M_i M_j)
//    with M_{i+1} = M_i + 2 df_i / m). And G = C + m delta_i delta_j, since
//    the exact deviations from M sum to 0.
//    The pass computes C^ = fl(C^ + fl(fl(df^_i dg^_j) + fl(df^_j dg^_i)))
//    from df^ = fl(fl(t_{i+m} - t_i) * 0.5), within 1.01 u |df^| (+ 2^-1075)
//    of df, and dg^ = fl(fl(t_{i+m} - mu_{i+1}) + fl(t_i - mu_i)), within
//    eg = 1.02 u (|dg^| + |both parts|) + Delta_i + Delta_{i+1} of dg.
//    Over a group (rows [rs, re), the lanes' columns), with F, G, E the
//    largest |df^|, |dg^|, eg of its rows (r) and columns (c) and
//    Cb = sqrt(max Vc_r max Vc_c) >= |C| (Vc = sum c_k^2 >= sum about M),
//    one step adds to |C^ - C| at most
//      u 2 Cb                       the running sum's rounding (|C^| <= 2 Cb
//                                   is checked: the group's final bound must
//                                   stay below Cb) [kStepSum];
//      4.2 u (F_r G_c + F_c G_r)    the two products' and their sum's
//                                   roundings (2.0001 u) and df^'s error
//                                   times |dg| (1.01 u) [kStepProducts];
//      1.02 (F_r E_c + F_c E_r)     dg^'s error times |df^| (1 + 1.01 u)
//                                   [kStepInputs];
//      2^-1074 (G_r + G_c + E_r + E_c)  df^'s underflow [kStepUnderflow].
//    (A product or a sum that underflows is off by 2^-1075 more, far below
//    u Cb: Cb >= 2^-800 for deviations >= 2^-400 and m >= 2; for m = 1
//    every c_k and dg is exactly 0.)
//    The start is summed directly, G^ = sum fl(fl(t - mu_i) fl(t - mu_j)),
//    within gamma(m + 2) Cb <= 1.02 (m + 2) u Cb of G [kStartSum], plus
//    m 2^-1000 for what underflows [kStartUnderflow]. G and C differ by
//    m delta_i delta_j at the start and again at the pair the bound is used
//    for, so after s steps |C^ - G| <= E_s = E_0 + s step, with
//        E_0 = gamma(m + 2) Cb + 2 m Delta_r Delta_c [kStartMeans] + m 2^-1000.
//    (E_0, step and E_s each carry a factor 1 + 16 u for their own roundings.)
// 4. So G <= C^ + E_s, and e^2 >= P_i + P_j - 2 (C^ + E_s) / (sigma_i sigma_j).
//    The pass computes L = fl(fl(fl(Pp_i - K) + Pp_j) - fl(fl(2 inv_i inv_j) fl(C^ + E_s)))
//    with inv = fl(1 / sigma). Above the exact P_i + P_j - K - X, with
//    X = 2 (C^ + E_s) / (sigma_i sigma_j), it is at most
//      2 gamma(m + 6) Pmax          the two norms
//      + 3.01 u Pmax                the two additions (the margin's and the norms')
//      + gamma(5) |X|               scale (3 roundings), C^ + E_s, the product
//      + 1.01 u (2 Pmax + |X|)      the subtraction,
//    where |X| <= 2 sqrt(P_i P_j) + 4 E_s / (sigma_i sigma_j) <= 4.02 Pmax once
//    the group checks 2 E inv_r inv_c <= Pmax: in all (2 m + 41.4) u Pmax
//    [kMarginEvaluation]. The upper bound, fl(fl(Pp_i + K) + Pp_j) -
//    fl(scale fl(C^ - E_s)), the same way (D <= (e + r)^2 = e^2 + 2 r e + r^2,
//    r^2 inside the rounding up of 16.1).
// 5. Adding it up: F >= L - K and F <= the upper bound when
//        K >= u Pmax (16.1 + 4.1 (m + 2) + 2 m + 41.4) = u Pmax (6.1 m + 65.6);
//    the pass takes K = u Pmax (16.1 + 4.1 (m + 2) + (2 m + 55.7)) (1 + 1e-6)
//    (+ 2^-900) = u Pmax (6.1 m + 80), the value it always had, step 4's part
//    keeping 14.3 of room. Every other constant is rounded up too (factors
//    1 + 16 u on the few operations that make each).
//
// ---- The bound, raw windows ----
// The pass updates the squared distance itself:
//    D^ = fl(fl(D^ - fl(a a)) + fl(b b)), a = fl(t_i - t_j), b = fl(t_{i+m} - t_{j+m}),
// each step within 5.01 u (|D^| + fl(a a) + fl(b b)) of the exact update
// (a a within gamma(3), two additions within u of their results); the pass
// takes 5.5 u [kRawStep], the rest covering the rounding of the running sum
// of those terms (gamma(s) for s below 0.09 / u) and of E. The start is the
// literal sum itself (so exact as F, within gamma(m + 2) F <= 1.02 (m + 2) u F
// of D [kRawStart], plus m 2^-1000). F >= (1 - gamma(m + 2)) (D^ - E) when
// D^ >= E and F <= (1 + gamma(m + 2)) (D^ + E); with the roundings of the
// two bounds the pass spreads them by 2 (1.02 (m + 2) + 8) u [kRawSpread].
//
// Windows the bound does not cover (values beyond 2^480, deviations below
// 2^-400) are summed term by term for every pair; windows with a value that
// is not finite (normalized) never win and are skipped, as their every sum is
// NaN or inf.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "core/matrix_profile.h"
#include "core/nearest_pair.h"
#include "core/profile_windows.h"

namespace quorlex {

// What every task of one search shares.
struct ProfilePass {
  const ProfileWindows* rows;
  const ProfileWindows* columns;
  bool selfJoin;
  std::int64_t exclusion;
  bool boundErrors;
  unsigned droppedBoundTerms;  // ProfileBoundTerm bits left out of the bound (tests only)
  double normalizedMargin;  // K above (0 without the bound)
  double largestNormSquared;
};

// Rows [firstRow, endRow) against diagonals g = j - i in [firstDiagonal, endDiagonal).
struct ProfileTask {
  std::int32_t firstRow;
  std::int32_t endRow;
  std::int64_t firstDiagonal;
  std::int64_t endDiagonal;
};

// A pair the pass could not rule out when it met it.
struct ProfileCandidate {
  std::int32_t row;
  std::int32_t column;
  double lower;  // a lower bound on its literal sum
  int side;      // which of RowBests::sides the row belongs to
};

// One of a row's nearest: its literal sum and column. A place not taken
// holds {kLargestFinite, 0}, which no pair comes before in the order.
struct ProfileNeighbour {
  double sum;
  std::int32_t column;
};

// The order of a row's neighbours: smaller sums first, of equal sums the
// smaller column. NaN comes before nothing and nothing before it.
inline bool comesBefore(const ProfileNeighbour& a, const ProfileNeighbour& b) {
  return a.sum < b.sum || (a.sum == b.sum && a.column < b.column);
}

// Inserts `value` into the sorted `list` of `count` (dropping the last)
// when it comes before the last.
template <class T, class Before>
inline void insertSorted(T* list, std::int32_t count, const T& value, Before before) {
  if (!before(value, list[count - 1])) return;
  std::int32_t at = count - 1;
  for (; at > 0 && before(value, list[at - 1]); --at) list[at] = list[at - 1];
  list[at] = value;
}

// One of a row's smallest upper bounds and the pair it bounds (column -1:
// a place not taken, +inf).
struct ProfileBound {
  double upper;
  double lower;
  std::int32_t column;
};

inline bool boundsBefore(const ProfileBound& a, const ProfileBound& b) { return a.upper < b.upper; }

// Results for rows [firstRow, ...), `neighbours` (k) places per row:
// bound   per row, the k-th smallest upper bound usable (+inf until known);
// kept    per row, the pairs of the task's own k smallest upper bounds,
//         ascending: summed only at the end of the search, against the
//         row's bound over all its pairs;
// found   per row, the k smallest literal (sum, column) so far.
struct BestsSide {
  double* bound;
  ProfileBound* kept;
  ProfileNeighbour* found;
  std::int32_t firstRow;
};

// The normalized values fl(fl(t - mu) / sigma) of a few rows' windows, with
// the literal sum's operations, kept while pairs are summed: a row's pairs
// come together (its kept pairs at the end, a tile row's candidates), so the
// row is normalized once for all of them and each lane normalizes only its
// column. `values` holds kNormalizedRows windows one after the other, or is
// null for windows longer than kNormalizedWindow (then every lane normalizes
// its row too, as the literal sum does).
constexpr int kNormalizedRows = 8;  // the most lanes a kernel has
constexpr std::int32_t kNormalizedWindow = 1 << 14;
struct NormalizedRows {
  double* values;
  std::int32_t rows[kNormalizedRows];  // the row each window is of, -1: none yet
};

// A task's state. Side 0 holds the task's rows. A self-join's task covers
// only diagonals above the zone and reports each pair (i, j) also as (j, i):
// side 1 holds those mirrored rows, the task's columns (a window's literal
// sums against another are the same both ways round: fl(a - b) = -fl(b - a)).
// Side 0 gets each row's pairs after its zone, side 1 those before it.
// Candidates are kept in the order met and summed when the buffer fills or,
// by the caller, when the task ends, against the row's bound by then; a
// scan for the bounds alone (candidates null) keeps none.
struct RowBests {
  BestsSide sides[2];
  bool mirrored;
  std::int32_t neighbours;
  ProfileCandidate* candidates;
  std::size_t capacity;
  std::size_t count;
  std::uint64_t literalEvaluations;
  // Called now and then during the scan, at diagonal g before diagonals
  // [g, next), so that the task's bounds and the other tasks' reach each
  // other while they run.
  void (*refresh)(void* context, RowBests& bests, std::int64_t g, std::int64_t next);
  void* context;
  NormalizedRows* normalizedRows;
};

using ProfileTaskScan = void (*)(const ProfilePass& pass, const ProfileTask& task,
                                 RowBests& bests);
// Sums the kept candidates that can still enter (when the task exchanges
// bounds and at its end), as many at a time as the lanes hold.
using ProfileCandidateSum = void (*)(const ProfilePass& pass, RowBests& bests);

void scanProfileTaskScalar(const ProfilePass& pass, const ProfileTask& task, RowBests& bests);
void scanProfileTaskSse2(const ProfilePass& pass, const ProfileTask& task, RowBests& bests);
void scanProfileTaskAvx2(const ProfilePass& pass, const ProfileTask& task, RowBests& bests);
void scanProfileTaskAvx512(const ProfilePass& pass, const ProfileTask& task, RowBests& bests);
void sumProfileCandidatesScalar(const ProfilePass& pass, RowBests& bests);
void sumProfileCandidatesSse2(const ProfilePass& pass, RowBests& bests);
void sumProfileCandidatesAvx2(const ProfilePass& pass, RowBests& bests);
void sumProfileCandidatesAvx512(const ProfilePass& pass, RowBests& bests);

namespace {

constexpr double kProfileUnit = 1.1102230246251565e-16;  // 2^-53
// Groups of V diagonals between two refreshes of a task's bounds: often
// enough that a task soon takes the bounds the others found for its rows
// and columns (a top-10 profile on 15 threads spent about a twentieth less
// processor time than with 256, one neighbour the same).
constexpr std::int32_t kRefreshGroups = 64;

// The plain-double lane type the fallback walks with.
struct ScalarLanes {
  static constexpr int kLanes = 1;
  static constexpr int kTileVectors = 1;
  using F = double;
  using Mask = bool;
  static F load(const double* p) { return *p; }
  static F set1(double v) { return v; }
  static F abs(F v) { return std::fabs(v); }
  static F max(F a, F b) { return a > b ? a : b; }
  static Mask none() { return false; }
  static Mask atMost(F a, F b) { return a <= b; }
  static Mask either(Mask a, Mask b) { return a || b; }
  static int bits(Mask m) { return m ? 1 : 0; }
  static int atMostBits(F a, F b) { return a <= b ? 1 : 0; }
  static double lane(F v, int) { return v; }
  static F gather(const double* base, const std::int32_t* index, std::int32_t offset) {
    return base[index[0] + offset];
  }
};

// ---- Candidates: pairs kept by their bounds, summed term by term ----

// Where each of `lanes` rows' normalized values start in `normalized`,
// into `at`: rows not held yet are normalized into windows that none of
// the lanes' rows holds.
inline void normalizedRowsOf(const ProfileWindows& R, NormalizedRows& normalized,
                             const std::int32_t* rows, int lanes, std::int32_t* at) {
  const std::int32_t m = R.window;
  unsigned taken = 0;
  int slot[kNormalizedRows];
  for (int l = 0; l < lanes; ++l) {
    slot[l] = -1;
    for (int s = 0; s < kNormalizedRows; ++s)
      if (normalized.rows[s] == rows[l]) {
        slot[l] = s;
        taken |= 1u << s;
      }
  }
  for (int l = 0; l < lanes; ++l) {
    if (slot[l] >= 0) continue;
    int s = 0;
    while ((taken >> s & 1) != 0) ++s;
    taken |= 1u << s;
    const std::size_t row = static_cast<std::size_t>(rows[l]);
    const double mean = R.mean[row], deviation = R.deviation[row];
    double* const values = normalized.values + static_cast<std::size_t>(s) * static_cast<std::size_t>(m);
    for (std::int32_t k = 0; k < m; ++k) values[k] = (R.series[row + static_cast<std::size_t>(k)] - mean) / deviation;
    normalized.rows[s] = rows[l];
    for (int o = l; o < lanes; ++o)
      if (rows[o] == rows[l]) slot[o] = s;
  }
  for (int l = 0; l < lanes; ++l) at[l] = slot[l] * m;
}

// The literal sums of `count` (1 to V::kLanes) pairs, one per lane: each
// lane sums its own pair's terms in order, with the operations
// literalSquaredDistance does, so every lane has its bits (a row's
// normalized values taken from `normalized` are those bits too). Lanes
// past `count` repeat the first pair.
template <class V>
inline void literalSums(const ProfilePass& pass, NormalizedRows& normalized,
                        const ProfileCandidate* const* pairs, int count, double* sums) {
  using F = typename V::F;
  const ProfileWindows& R = *pass.rows;
  const ProfileWindows& Q = *pass.columns;
  std::int32_t rows[V::kLanes], columns[V::kLanes];
  for (int l = 0; l < V::kLanes; ++l) {
    rows[l] = pairs[l < count ? l : 0]->row;
    columns[l] = pairs[l < count ? l : 0]->column;
  }
  const std::int32_t m = R.window;
  F sum = V::set1(0.0);
  if (R.normalized && normalized.values != nullptr) {
    std::int32_t at[V::kLanes];
    normalizedRowsOf(R, normalized, rows, V::kLanes, at);
    const F meanY = V::gather(Q.mean.data(), columns, 0);
    const F deviationY = V::gather(Q.deviation.data(), columns, 0);
    for (std::int32_t k = 0; k < m; ++k) {
      const F d = V::gather(normalized.values, at, k) -
                  (V::gather(Q.series, columns, k) - meanY) / deviationY;
      sum = sum + d * d;
    }
  } else if (R.normalized) {
    const F meanX = V::gather(R.mean.data(), rows, 0);
    const F deviationX = V::gather(R.deviation.data(), rows, 0);
    const F meanY = V::gather(Q.mean.data(), columns, 0);
    const F deviationY = V::gather(Q.deviation.data(), columns, 0);
    for (std::int32_t k = 0; k < m; ++k) {
      const F d = (V::gather(R.series, rows, k) - meanX) / deviationX -
                  (V::gather(Q.series, columns, k) - meanY) / deviationY;
      sum = sum + d * d;
    }
  } else {
    for (std::int32_t k = 0; k < m; ++k) {
      const F d = V::gather(R.series, rows, k) - V::gather(Q.series, columns, k);
      sum = sum + d * d;
    }
  }
  for (int l = 0; l < count; ++l) sums[l] = V::lane(sum, l);
}

// Sums every kept candidate that can still enter its row's list: one whose
// lower bound is at most its row's bound (else k pairs are certainly
// smaller) and does not come after the row's k-th literal sum so far (else
// it cannot replace it; its sum is at least its lower bound). They are
// summed V at a time, each against its row as it was when the candidate
// was picked: that may sum a few that the lanes before would have ruled
// out, never leave out one that can enter.
template <class V>
inline void sumCandidates(const ProfilePass& pass, RowBests& bests) {
  const std::int32_t k = bests.neighbours;
  const ProfileCandidate* picked[V::kLanes];
  int count = 0;
  const auto sumPicked = [&] {
    double sums[V::kLanes];
    literalSums<V>(pass, *bests.normalizedRows, picked, count, sums);
    bests.literalEvaluations += static_cast<std::uint64_t>(count);
    for (int l = 0; l < count; ++l) {
      BestsSide& side = bests.sides[picked[l]->side];
      const std::size_t r = static_cast<std::size_t>(picked[l]->row - side.firstRow);
      ProfileNeighbour* const found = side.found + r * static_cast<std::size_t>(k);
      insertSorted(found, k, ProfileNeighbour{sums[l], picked[l]->column}, comesBefore);
      // k literal sums of distinct pairs bound the row as k upper bounds do.
      if (found[k - 1].sum < side.bound[r]) side.bound[r] = found[k - 1].sum;
    }
    count = 0;
  };
  for (std::size_t c = 0; c < bests.count; ++c) {
    const ProfileCandidate& candidate = bests.candidates[c];
    const BestsSide& side = bests.sides[candidate.side];
    const std::size_t r = static_cast<std::size_t>(candidate.row - side.firstRow);
    const ProfileNeighbour* const found = side.found + r * static_cast<std::size_t>(k);
    if (!(candidate.lower <= side.bound[r])) continue;
    if (!comesBefore({candidate.lower, candidate.column}, found[k - 1])) continue;
    picked[count++] = &candidate;
    if (count == V::kLanes) sumPicked();
  }
  if (count > 0) sumPicked();
  bests.count = 0;
}

// A pair whose lower bound is at most its row's bound: it enters the row's
// kept pairs when its upper bound is among their k smallest, and the pair
// it pushes out (or it, when it does not enter) is a candidate if its lower
// bound is still at most the row's bound. The kept pairs are summed at the
// end of the search: against the row's bound over all its pairs, not the
// bound of the moment, so that few are.
template <class V>
inline void keepCandidate(const ProfilePass& pass, RowBests& bests, int side, std::int32_t row,
                          std::int32_t column, double lower, double upper) {
  const BestsSide& s = bests.sides[side];
  const std::size_t r = static_cast<std::size_t>(row - s.firstRow);
  // The scan tested the pair against the row's bound before the lanes ahead
  // of it in the same step lowered it: above the bound now, it is left out
  // as the scan would leave it.
  if (!(lower <= s.bound[r])) return;
  const std::int32_t k = bests.neighbours;
  ProfileBound* const kept = s.kept + r * static_cast<std::size_t>(k);
  ProfileBound out{upper, lower, column};
  if (upper < kept[k - 1].upper) {
    out = kept[k - 1];
    insertSorted(kept, k, ProfileBound{upper, lower, column}, boundsBefore);
    if (kept[k - 1].upper < s.bound[r]) s.bound[r] = kept[k - 1].upper;
  }
  if (out.column < 0 || !(out.lower <= s.bound[r]) || bests.candidates == nullptr) return;
  if (bests.count == bests.capacity) sumCandidates<V>(pass, bests);
  bests.candidates[bests.count++] = ProfileCandidate{row, out.column, out.lower, side};
}

// 1 for a term of the bound, 0 when the tests leave it out.
inline double boundTerm(const ProfilePass& pass, unsigned term) {
  return (pass.droppedBoundTerms & term) != 0 ? 0.0 : 1.0;
}

inline bool leftOutDiagonal(const ProfilePass& pass, std::int64_t g) {
  return pass.selfJoin && (g < 0 ? -g : g) <= pass.exclusion;
}

// Pair (i, j) with nothing known of it but F >= 0 (or NaN/inf).
template <class V>
inline void keepUnbounded(const ProfilePass& pass, RowBests& bests, std::int32_t i,
                          std::int32_t j) {
  if (pass.rows->kind[static_cast<std::size_t>(i)] == kNeverWins ||
      pass.columns->kind[static_cast<std::size_t>(j)] == kNeverWins)
    return;
  const double unknown = std::numeric_limits<double>::infinity();
  keepCandidate<V>(pass, bests, 0, i, j, 0.0, unknown);
  if (bests.mirrored) keepCandidate<V>(pass, bests, 1, j, i, 0.0, unknown);
}

// ---- V adjacent diagonals over a run of rows ----

// The lanes in `bits` came out at or below their row's bound,
// those in `mirrorBits` at or below their mirrored row's: each is kept.
template <class V>
inline void keepLanes(const ProfilePass& pass, RowBests& bests, std::int32_t i, std::int32_t j0,
                      int bits, int mirrorBits, typename V::F lower, typename V::F upper) {
  for (int l = 0; l < V::kLanes; ++l) {
    if ((bits >> l & 1) != 0)
      keepCandidate<V>(pass, bests, 0, i, j0 + l, V::lane(lower, l), V::lane(upper, l));
    if ((mirrorBits >> l & 1) != 0)
      keepCandidate<V>(pass, bests, 1, j0 + l, i, V::lane(lower, l), V::lane(upper, l));
  }
}

// The bounds of rows [first, ...) on `side`.
inline const double* upperBounds(const RowBests& bests, int side, std::int32_t first) {
  return bests.sides[side].bound + (first - bests.sides[side].firstRow);
}

// Lanes whose lower bound is at most the mirrored rows' bounds.
// (No mirrored rows: `mirrorUpper` is null.)
template <class V>
inline int mirrorLanes(const RowBests& bests, const double* mirrorUpper, std::int32_t step,
                       typename V::F lower) {
  return bests.mirrored ? V::atMostBits(lower, V::load(mirrorUpper + step)) : 0;
}

// The error of the group's dot products, E0 at its first row plus `step` a
// row (step 3 above), for rows [rs, re) against columns [c0, c1). False
// when that bound is too loose to use.
inline bool normalizedGroupBound(const ProfilePass& pass, std::int32_t rs, std::int32_t re,
                                 std::int32_t c0, std::int32_t c1, double& E0, double& step) {
  const ProfileWindows& R = *pass.rows;
  const ProfileWindows& Q = *pass.columns;
  const double dm = static_cast<double>(R.window);
  const double u = kProfileUnit, grow = 1.0 + 16.0 * u;
  const double Fr = rangeMaximum(R.maxHalfStep, rs, re), Fc = rangeMaximum(Q.maxHalfStep, c0, c1);
  const double Gr = rangeMaximum(R.maxCentredStep, rs, re);
  const double Gc = rangeMaximum(Q.maxCentredStep, c0, c1);
  const double Er = rangeMaximum(R.maxCentredStepError, rs, re);
  const double Ec = rangeMaximum(Q.maxCentredStepError, c0, c1);
  const double Dr = rangeMaximum(R.maxMeanError, rs, re), Dc = rangeMaximum(Q.maxMeanError, c0, c1);
  const double Cb = std::sqrt(rangeMaximum(R.maxCentredSquares, rs, re) *
                              rangeMaximum(Q.maxCentredSquares, c0, c1)) * grow;
  const double Sr = rangeMaximum(R.maxInverseDeviation, rs, re);
  const double Sc = rangeMaximum(Q.maxInverseDeviation, c0, c1);
  const double tiny = std::ldexp(1.0, -1074);
  step = (u * (boundTerm(pass, kStepSum) * 2.0 * Cb +
               boundTerm(pass, kStepProducts) * 4.2 * (Fr * Gc + Fc * Gr)) +
          boundTerm(pass, kStepInputs) * 1.02 * (Fr * Ec + Fc * Er) +
          boundTerm(pass, kStepUnderflow) * tiny * (Gr + Gc + Er + Ec)) * grow;
  E0 = (boundTerm(pass, kStartSum) * 1.02 * (dm + 2.0) * u * Cb +
        boundTerm(pass, kStartMeans) * 2.0 * dm * Dr * Dc) * grow +
       boundTerm(pass, kStartUnderflow) * std::ldexp(dm, -1000);
  const double last = (E0 + static_cast<double>(re - rs) * step) * grow;
  return last <= Cb && 2.0 * last * Sr * Sc * grow <= pass.largestNormSquared;
}

// Normalized windows, a tile of T vectors of V adjacent diagonals g0.. over
// rows [rs, re), every window involved bounded. The vectors share each row's
// broadcasts, and their T dot products are independent chains, so the
// update's latency is hidden; a row's steps are tested together, one mask
// for the tile, and looked at lane by lane only when it has a lane. False
// when the tile's bound is too loose to use (then nothing was evaluated).
template <class V, int T>
bool scanNormalizedGroup(const ProfilePass& pass, RowBests& bests,
                         std::int64_t g0, std::int32_t rs, std::int32_t re) {
  using F = typename V::F;
  using Mask = typename V::Mask;
  constexpr int L = V::kLanes;
  const ProfileWindows& R = *pass.rows;
  const ProfileWindows& Q = *pass.columns;
  const std::int32_t m = R.window;
  const std::int32_t c0 = static_cast<std::int32_t>(rs + g0);
  const std::int32_t c1 = static_cast<std::int32_t>(re + g0 + T * L - 1);
  double E0 = 0.0, step = 0.0;
  if (pass.boundErrors && !normalizedGroupBound(pass, rs, re, c0, c1, E0, step)) return false;
  const double margin = pass.normalizedMargin;
  const F zero = V::set1(0.0);
  // The start of every lane, summed directly.
  F C[T];
  {
    const double meanRow = R.mean[static_cast<std::size_t>(rs)];
    F meanColumns[T];
    for (int t = 0; t < T; ++t) {
      C[t] = zero;
      meanColumns[t] = V::load(&Q.mean[static_cast<std::size_t>(c0 + t * L)]);
    }
    for (std::int32_t k = 0; k < m; ++k) {
      const F c = V::set1(R.series[rs + k] - meanRow);
      for (int t = 0; t < T; ++t) C[t] = C[t] + c * (V::load(Q.series + c0 + t * L + k) - meanColumns[t]);
    }
  }
  // Plain pointers, from the first pair on, so that nothing is reloaded
  // around the rare calls that keep a candidate.
  const std::int32_t steps = re - rs;
  const double* const rowNorms = R.normSquared.data() + rs;
  const double* const rowInverses = R.inverseDeviation.data() + rs;
  const double* const rowHalfSteps = R.halfStep.data() + rs;
  const double* const rowCentredSteps = R.centredStep.data() + rs;
  const double* const columnNorms = Q.normSquared.data() + c0;
  const double* const columnInverses = Q.inverseDeviation.data() + c0;
  const double* const columnHalfSteps = Q.halfStep.data() + c0;
  const double* const columnCentredSteps = Q.centredStep.data() + c0;
  const double* const smallestUpper = upperBounds(bests, 0, rs);
  const double* const mirrorUpper = bests.mirrored ? upperBounds(bests, 1, c0) : nullptr;
  for (std::int32_t s = 0; s < steps; ++s) {
    const F E = V::set1(E0 + static_cast<double>(s) * step);
    const F rowScale = V::set1(2.0 * rowInverses[s]);
    // The margin K goes in with the row's norm: one rounding fewer than
    // subtracting it at the end, inside K's allowance.
    const F rowLower = V::set1(rowNorms[s] - margin);
    const F bound = V::set1(smallestUpper[s]);
    // The lower bounds before their clamp at 0: a clamped one at most a
    // bound has its unclamped one at most that bound too.
    F lower[T];
    Mask any = V::none();
    for (int t = 0; t < T; ++t) {
      const std::int32_t at = s + t * L;
      const F scale = rowScale * V::load(columnInverses + at);
      lower[t] = (rowLower + V::load(columnNorms + at)) - scale * (C[t] + E);
      any = V::either(any, V::atMost(lower[t], bound));
      if (mirrorUpper != nullptr) any = V::either(any, V::atMost(lower[t], V::load(mirrorUpper + at)));
    }
    if (V::bits(any) != 0) {
      for (int t = 0; t < T; ++t) {
        const std::int32_t at = s + t * L;
        const F clamped = V::max(lower[t], zero);
        // Against the row's bound as the vectors before left it.
        const int bits = V::atMostBits(clamped, V::set1(smallestUpper[s]));
        const int mirrorBits = mirrorLanes<V>(bests, mirrorUpper, at, clamped);
        if ((bits | mirrorBits) == 0) continue;
        const F scale = rowScale * V::load(columnInverses + at);
        const F upper = (V::set1(rowNorms[s] + margin) + V::load(columnNorms + at)) - scale * (C[t] - E);
        keepLanes<V>(pass, bests, rs + s, c0 + at, bits, mirrorBits, clamped, upper);
      }
    }
    if (s + 1 < steps) {
      const F rowHalf = V::set1(rowHalfSteps[s]);
      const F rowCentred = V::set1(rowCentredSteps[s]);
      for (int t = 0; t < T; ++t) {
        const std::int32_t at = s + t * L;
        C[t] = C[t] + (rowHalf * V::load(columnCentredSteps + at) +
                       V::load(columnHalfSteps + at) * rowCentred);
      }
    }
  }
  return true;
}

// Raw windows, as scanNormalizedGroup; each lane's start is the literal sum
// itself, its own lower and upper bound.
template <class V, int T>
void scanRawGroup(const ProfilePass& pass, RowBests& bests,
                  std::int64_t g0, std::int32_t rs, std::int32_t re) {
  using F = typename V::F;
  const ProfileWindows& R = *pass.rows;
  const ProfileWindows& Q = *pass.columns;
  const std::int32_t m = R.window;
  const double dm = static_cast<double>(m);
  const double u = kProfileUnit;
  const double on = pass.boundErrors ? 1.0 : 0.0;
  const double startFactor = on * boundTerm(pass, kRawStart) * 1.02 * (dm + 2.0) * u * (1.0 + 16.0 * u);
  const double stepFactor = on * boundTerm(pass, kRawStep) * 5.5 * u;
  const double slop = on * std::ldexp(dm, -1000);
  // (1 -+ gamma(m + 2)) and the two roundings of each bound, rounded outward.
  const double spread = on * boundTerm(pass, kRawSpread) * 2.0 * (1.02 * (dm + 2.0) + 8.0) * u;
  const F shrink = V::set1(1.0 - spread);
  const F grow = V::set1(1.0 + spread);
  const F zero = V::set1(0.0);
  using Mask = typename V::Mask;
  constexpr int L = V::kLanes;
  const std::int32_t c0 = static_cast<std::int32_t>(rs + g0);
  F D[T];
  for (int t = 0; t < T; ++t) D[t] = zero;
  for (std::int32_t k = 0; k < m; ++k) {
    const F r = V::set1(R.series[rs + k]);
    for (int t = 0; t < T; ++t) {
      const F d = r - V::load(Q.series + c0 + t * L + k);
      D[t] = D[t] + d * d;
    }
  }
  // The starts are the literal sums themselves.
  const double* const smallestUpper = upperBounds(bests, 0, rs);
  const double* const mirrorUpper = bests.mirrored ? upperBounds(bests, 1, c0) : nullptr;
  F E0[T], accumulated[T];
  for (int t = 0; t < T; ++t) {
    const int bits = V::atMostBits(D[t], V::set1(smallestUpper[0]));
    const int mirrorBits = mirrorLanes<V>(bests, mirrorUpper, t * L, D[t]);
    if ((bits | mirrorBits) != 0) keepLanes<V>(pass, bests, rs, c0 + t * L, bits, mirrorBits, D[t], D[t]);
    E0[t] = D[t] * V::set1(startFactor) + V::set1(slop);
    accumulated[t] = zero;
  }
  const double* const rowValues = R.series + rs;
  const double* const columnValues = Q.series + c0;
  const std::int32_t steps = re - rs;
  for (std::int32_t s = 1; s < steps; ++s) {
    const F leaving = V::set1(rowValues[s - 1]);
    const F entering = V::set1(rowValues[s - 1 + m]);
    const F bound = V::set1(smallestUpper[s]);
    F E[T];
    Mask any = V::none();
    for (int t = 0; t < T; ++t) {
      const std::int32_t at = s + t * L;
      const F a = leaving - V::load(columnValues + at - 1);
      const F b = entering - V::load(columnValues + at - 1 + m);
      const F A = a * a;
      const F B = b * b;
      accumulated[t] = accumulated[t] + ((V::abs(D[t]) + A) + B);
      D[t] = (D[t] - A) + B;
      E[t] = E0[t] + accumulated[t] * V::set1(stepFactor);
      // Unclamped, as in scanNormalizedGroup.
      const F lower = (D[t] - E[t]) * shrink;
      any = V::either(any, V::atMost(lower, bound));
      if (mirrorUpper != nullptr) any = V::either(any, V::atMost(lower, V::load(mirrorUpper + at)));
    }
    if (V::bits(any) == 0) continue;
    for (int t = 0; t < T; ++t) {
      const std::int32_t at = s + t * L;
      const F lower = V::max((D[t] - E[t]) * shrink, zero);
      const int bits = V::atMostBits(lower, V::set1(smallestUpper[s]));
      const int mirrorBits = mirrorLanes<V>(bests, mirrorUpper, at, lower);
      if ((bits | mirrorBits) != 0)
        keepLanes<V>(pass, bests, rs + s, c0 + at, bits, mirrorBits, lower, (D[t] + E[t]) * grow);
    }
  }
}

// ---- One diagonal alone, and a whole task ----

// One diagonal g over rows [rs, re) with no condition on its windows: runs of
// bounded pairs go through the one-lane pass, the rest pair by pair.
inline void scanDiagonal(const ProfilePass& pass, RowBests& bests,
                         std::int64_t g, std::int32_t rs, std::int32_t re) {
  const ProfileWindows& R = *pass.rows;
  const ProfileWindows& Q = *pass.columns;
  std::int32_t i = rs;
  while (i < re) {
    std::int32_t end = i;
    while (end < re && R.kind[static_cast<std::size_t>(end)] == kBoundedWindow &&
           Q.kind[static_cast<std::size_t>(end + g)] == kBoundedWindow)
      ++end;
    if (end == i) {
      keepUnbounded<ScalarLanes>(pass, bests, i, static_cast<std::int32_t>(i + g));
      ++i;
      continue;
    }
    if (!R.normalized) {
      scanRawGroup<ScalarLanes, 1>(pass, bests, g, i, end);
    } else if (!scanNormalizedGroup<ScalarLanes, 1>(pass, bests, g, i, end)) {
      for (std::int32_t k = i; k < end; ++k)
        keepUnbounded<ScalarLanes>(pass, bests, k, static_cast<std::int32_t>(k + g));
    }
    i = end;
  }
}

// Rows of diagonal g within the task: those with a column 0 <= i + g < count.
inline void diagonalRows(const ProfilePass& pass, const ProfileTask& task, std::int64_t g,
                         std::int32_t& rs, std::int32_t& re) {
  const std::int64_t first = -g > task.firstRow ? -g : task.firstRow;
  const std::int64_t last = pass.columns->count - g < task.endRow ? pass.columns->count - g
                                                                   : task.endRow;
  rs = static_cast<std::int32_t>(first);
  re = static_cast<std::int32_t>(last > first ? last : first);
}

// The rows [from, to) of [lo, hi) that diagonals [g0, g0 + T V) all have,
// when those diagonals are the task's, none of them is left out and every
// window of those rows is bounded; else false.
template <class V, int T>
bool tileRows(const ProfilePass& pass, const ProfileTask& task, std::int64_t g0, std::int32_t lo,
              std::int32_t hi, std::int32_t& from, std::int32_t& to) {
  const ProfileWindows& R = *pass.rows;
  const ProfileWindows& Q = *pass.columns;
  const std::int64_t gLast = g0 + T * V::kLanes - 1;
  if (!(gLast < task.endDiagonal && !leftOutDiagonal(pass, g0) && !leftOutDiagonal(pass, gLast) &&
        !(pass.selfJoin && g0 < 0 && gLast > 0)))
    return false;
  // A diagonal's first and end rows only fall as g grows: the rows all of
  // them have are from the first's first row to the last's end row.
  std::int32_t rs, re, rsLast, reLast;
  diagonalRows(pass, task, g0, rs, re);
  diagonalRows(pass, task, gLast, rsLast, reLast);
  from = std::max(rs, lo);
  to = std::min(reLast, hi);
  if (from >= to) return false;
  const std::int32_t c0 = static_cast<std::int32_t>(from + g0);
  const std::int32_t c1 = static_cast<std::int32_t>(to + gLast);
  return R.unboundedBefore[static_cast<std::size_t>(to)] == R.unboundedBefore[static_cast<std::size_t>(from)] &&
         Q.unboundedBefore[static_cast<std::size_t>(c1)] == Q.unboundedBefore[static_cast<std::size_t>(c0)];
}

template <class V, int T>
void scanDiagonals(const ProfilePass& pass, const ProfileTask& task, RowBests& bests,
                   std::int64_t g0, std::int32_t lo, std::int32_t hi);

// Rows [lo, hi) of diagonals [g0, g0 + T V) in smaller pieces: a vector at
// a time, or, for one vector, diagonal by diagonal, in order.
template <class V, int T>
void scanDiagonalPieces(const ProfilePass& pass, const ProfileTask& task, RowBests& bests,
                        std::int64_t g0, std::int32_t lo, std::int32_t hi) {
  if (lo >= hi) return;
  if (T > 1) {
    for (std::int64_t g = g0; g < g0 + T * V::kLanes && g < task.endDiagonal; g += V::kLanes)
      scanDiagonals<V, 1>(pass, task, bests, g, lo, hi);
    return;
  }
  for (std::int64_t g = g0; g < g0 + V::kLanes && g < task.endDiagonal; ++g) {
    if (leftOutDiagonal(pass, g)) continue;
    std::int32_t rs, re;
    diagonalRows(pass, task, g, rs, re);
    scanDiagonal(pass, bests, g, std::max(rs, lo), std::min(re, hi));
  }
}

// Rows [lo, hi) of diagonals [g0, g0 + T V): one tile over the rows they all
// have when it can be, the rows only some of them have (near the task's
// corners) in smaller pieces; else all of it in smaller pieces.
template <class V, int T>
void scanDiagonals(const ProfilePass& pass, const ProfileTask& task, RowBests& bests,
                   std::int64_t g0, std::int32_t lo, std::int32_t hi) {
  std::int32_t from, to;
  bool tiled = tileRows<V, T>(pass, task, g0, lo, hi, from, to);
  if (tiled && !pass.rows->normalized)
    scanRawGroup<V, T>(pass, bests, g0, from, to);
  else if (tiled)
    tiled = scanNormalizedGroup<V, T>(pass, bests, g0, from, to);
  if (!tiled) {
    scanDiagonalPieces<V, T>(pass, task, bests, g0, lo, hi);
    return;
  }
  scanDiagonalPieces<V, T>(pass, task, bests, g0, lo, from);
  scanDiagonalPieces<V, T>(pass, task, bests, g0, to, hi);
}

// Every diagonal of the task, tiles of V::kTileVectors vectors at a time.
template <class V>
void scanProfileTask(const ProfilePass& pass, const ProfileTask& task, RowBests& bests) {
  constexpr int kTile = V::kTileVectors * V::kLanes;
  const std::int64_t refreshEvery = std::int64_t{kRefreshGroups} * V::kLanes;
  static_assert(kRefreshGroups * V::kLanes % kTile == 0, "refreshes fall between tiles");
  for (std::int64_t g0 = task.firstDiagonal; g0 < task.endDiagonal; g0 += kTile) {
    if (g0 != task.firstDiagonal && (g0 - task.firstDiagonal) % refreshEvery == 0)
      bests.refresh(bests.context, bests, g0, std::min(g0 + refreshEvery, task.endDiagonal));
    scanDiagonals<V, V::kTileVectors>(pass, task, bests, g0, task.firstRow, task.endRow);
  }
}

}  // namespace
}  // namespace quorlex
