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
// u = 2^-53; gamma(n) = n u / (1 - n u) <= 1.01 n u for the sizes here.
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
//    (sqrt P_i + sqrt P_j) (+ tiny), so D >= e^2 - 2 r e >= e^2 - 8.1 u Pmax
//    (e <= sqrt P_i + sqrt P_j); F sums m rounded squares of rounded
//    differences, F >= D - gamma(m + 2) D >= D - 4.1 gamma(m + 2) Pmax.
//    Pmax bounds every P (normSquared is within gamma(m + 6) of P_i).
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
//    one step adds at most
//        u (2 Cb + 4.2 (F_r G_c + F_c G_r)) + 1.02 (F_r E_c + F_c E_r)
//    to |C^ - C| (the three roundings, the products' inputs' errors; |C^| <=
//    2 Cb is checked: the group's final bound must stay below Cb).
//    The start is summed directly, G^ = sum fl(fl(t - mu_i) fl(t - mu_j)),
//    within gamma(m + 2) Cb of G, so within that plus m Delta_r Delta_c of C.
//    After s steps |C^ - G| <= E_s = E_0 + s step, with
//    E_0 = gamma(m + 2) Cb + 2 m Delta_r Delta_c.
// 4. So G <= C^ + E_s, and e^2 >= P_i + P_j - 2 (C^ + E_s) / (sigma_i sigma_j).
//    The pass computes L = fl(fl(Pp_i + Pp_j) - fl(fl(2 inv_i inv_j) fl(C^ + E_s)))
//    with inv = fl(1 / sigma): at most gamma(m + 7) 2 Pmax + gamma(5) |X| +
//    u (2 Pmax + |X|) above the exact expression, where |X| <= 2 sqrt(P_i P_j)
//    + 4 E_s / (sigma_i sigma_j) <= 4.02 Pmax once the group checks
//    2 E inv_r inv_c <= Pmax.
// 5. Adding it up: F >= L - K, K = u Pmax (6.1 m + 80) (+ tiny), and the
//    subtraction's own rounding is inside K. Every constant is rounded up
//    (factors 1 + 16 u on the few operations that make each).
//
// ---- The bound, raw windows ----
// The pass updates the squared distance itself:
//    D^ = fl(fl(D^ - fl(a a)) + fl(b b)), a = fl(t_i - t_j), b = fl(t_{i+m} - t_{j+m}),
// each step within 5.01 u (|D^| + fl(a a) + fl(b b)) of the exact update
// (a a within gamma(3), two additions within u of their results); the start
// is the literal sum itself (so exact as F, within gamma(m + 2) F of D).
// F >= (1 - gamma(m + 2)) (D^ - E) when D^ >= E.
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

// A task's state. Side 0 holds the task's rows. A self-join's task covers
// only diagonals above the zone and reports each pair (i, j) also as (j, i):
// side 1 holds those mirrored rows, the task's columns (a window's literal
// sums against another are the same both ways round: fl(a - b) = -fl(b - a)).
// Side 0 gets each row's pairs after its zone, side 1 those before it.
// Candidates are kept in the order met and summed when the buffer fills or,
// by the caller, when the task ends, against the row's bound by then.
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
};

using ProfileTaskScan = void (*)(const ProfilePass& pass, const ProfileTask& task,
                                 RowBests& bests);
// Sums the kept candidates that can still enter (when the task exchanges
// bounds and at its end), as many at a time as the lanes hold.
using ProfileCandidateSum = void (*)(const ProfilePass& pass, RowBests& bests);

void scanProfileTaskScalar(const ProfilePass& pass, const ProfileTask& task, RowBests& bests);
void scanProfileTaskSse2(const ProfilePass& pass, const ProfileTask& task, RowBests& bests);
void scanProfileTaskAvx2(const ProfilePass& pass, const ProfileTask& task, RowBests& bests);
void sumProfileCandidatesScalar(const ProfilePass& pass, RowBests& bests);
void sumProfileCandidatesSse2(const ProfilePass& pass, RowBests& bests);
void sumProfileCandidatesAvx2(const ProfilePass& pass, RowBests& bests);

namespace {

constexpr double kProfileUnit = 1.1102230246251565e-16;  // 2^-53
// Groups of V diagonals between two refreshes of a task's bounds.
constexpr std::int32_t kRefreshGroups = 256;

// The plain-double lane type the fallback walks with.
struct ScalarLanes {
  static constexpr int kLanes = 1;
  using F = double;
  static F load(const double* p) { return *p; }
  static F set1(double v) { return v; }
  static F abs(F v) { return std::fabs(v); }
  static F max(F a, F b) { return a > b ? a : b; }
  static int atMostBits(F a, F b) { return a <= b ? 1 : 0; }
  static double lane(F v, int) { return v; }
  static F gather(const double* base, const std::int32_t* index, std::int32_t offset) {
    return base[index[0] + offset];
  }
};

// ---- Candidates: pairs kept by their bounds, summed term by term ----

// The literal sums of `count` (1 to V::kLanes) pairs, one per lane: each
// lane sums its own pair's terms in order, with the operations
// literalSquaredDistance does, so every lane has its bits. Lanes past
// `count` repeat the first pair.
template <class V>
inline void literalSums(const ProfilePass& pass, const ProfileCandidate* const* pairs, int count,
                        double* sums) {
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
  if (R.normalized) {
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
    literalSums<V>(pass, picked, count, sums);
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
  const std::int32_t k = bests.neighbours;
  ProfileBound* const kept = s.kept + r * static_cast<std::size_t>(k);
  ProfileBound out{upper, lower, column};
  if (upper < kept[k - 1].upper) {
    out = kept[k - 1];
    insertSorted(kept, k, ProfileBound{upper, lower, column}, boundsBefore);
    if (kept[k - 1].upper < s.bound[r]) s.bound[r] = kept[k - 1].upper;
  }
  if (out.column < 0 || !(out.lower <= s.bound[r])) return;
  if (bests.count == bests.capacity) sumCandidates<V>(pass, bests);
  bests.candidates[bests.count++] = ProfileCandidate{row, out.column, out.lower, side};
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
  step = (u * (2.0 * Cb + 4.2 * (Fr * Gc + Fc * Gr)) + 1.02 * (Fr * Ec + Fc * Er) +
          tiny * (Gr + Gc + Er + Ec)) * grow;
  E0 = (1.02 * (dm + 2.0) * u * Cb + 2.0 * dm * Dr * Dc) * grow + std::ldexp(dm, -1000);
  const double last = (E0 + static_cast<double>(re - rs) * step) * grow;
  return last <= Cb && 2.0 * last * Sr * Sc * grow <= pass.largestNormSquared;
}

// Normalized windows, V adjacent diagonals g0.. over rows [rs, re), every
// window involved bounded. False when the group's bound is too loose to use
// (then nothing was evaluated).
template <class V>
bool scanNormalizedGroup(const ProfilePass& pass, RowBests& bests,
                         std::int64_t g0, std::int32_t rs, std::int32_t re) {
  using F = typename V::F;
  const ProfileWindows& R = *pass.rows;
  const ProfileWindows& Q = *pass.columns;
  const std::int32_t m = R.window;
  const std::int32_t c0 = static_cast<std::int32_t>(rs + g0);
  const std::int32_t c1 = static_cast<std::int32_t>(re + g0 + V::kLanes - 1);
  double E0 = 0.0, step = 0.0;
  if (pass.boundErrors && !normalizedGroupBound(pass, rs, re, c0, c1, E0, step)) return false;
  const double margin = pass.normalizedMargin;
  const F zero = V::set1(0.0);
  // The start of every lane, summed directly.
  F C = zero;
  {
    const double meanRow = R.mean[static_cast<std::size_t>(rs)];
    const F meanColumns = V::load(&Q.mean[static_cast<std::size_t>(c0)]);
    for (std::int32_t k = 0; k < m; ++k) {
      const F c = V::set1(R.series[rs + k] - meanRow);
      const F d = V::load(Q.series + c0 + k) - meanColumns;
      C = C + c * d;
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
    const F normsColumns = V::load(columnNorms + s);
    const F scale = V::set1(2.0 * rowInverses[s]) * V::load(columnInverses + s);
    // The margin K goes in with the row's norm: one rounding fewer than
    // subtracting it at the end, inside K's allowance.
    const F lower =
        V::max((V::set1(rowNorms[s] - margin) + normsColumns) - scale * (C + E), zero);
    const int bits = V::atMostBits(lower, V::set1(smallestUpper[s]));
    const int mirrorBits = mirrorLanes<V>(bests, mirrorUpper, s, lower);
    if ((bits | mirrorBits) != 0) {
      const F upper = (V::set1(rowNorms[s] + margin) + normsColumns) - scale * (C - E);
      keepLanes<V>(pass, bests, rs + s, c0 + s, bits, mirrorBits, lower, upper);
    }
    if (s + 1 < steps)
      C = C + (V::set1(rowHalfSteps[s]) * V::load(columnCentredSteps + s) +
               V::load(columnHalfSteps + s) * V::set1(rowCentredSteps[s]));
  }
  return true;
}

// Raw windows, as scanNormalizedGroup; each lane's start is the literal sum
// itself, its own lower and upper bound.
template <class V>
void scanRawGroup(const ProfilePass& pass, RowBests& bests,
                  std::int64_t g0, std::int32_t rs, std::int32_t re) {
  using F = typename V::F;
  const ProfileWindows& R = *pass.rows;
  const ProfileWindows& Q = *pass.columns;
  const std::int32_t m = R.window;
  const double dm = static_cast<double>(m);
  const double u = kProfileUnit;
  const double startFactor = pass.boundErrors ? 1.02 * (dm + 2.0) * u * (1.0 + 16.0 * u) : 0.0;
  const double stepFactor = pass.boundErrors ? 5.5 * u : 0.0;
  const double slop = pass.boundErrors ? std::ldexp(dm, -1000) : 0.0;
  // (1 -+ gamma(m + 2)) and the two roundings of each bound, rounded outward.
  const double spread = pass.boundErrors ? 2.0 * (1.02 * (dm + 2.0) + 8.0) * u : 0.0;
  const F shrink = V::set1(1.0 - spread);
  const F grow = V::set1(1.0 + spread);
  const F zero = V::set1(0.0);
  const std::int32_t c0 = static_cast<std::int32_t>(rs + g0);
  F D = zero;
  for (std::int32_t k = 0; k < m; ++k) {
    const F d = V::set1(R.series[rs + k]) - V::load(Q.series + c0 + k);
    D = D + d * d;
  }
  // The starts are the literal sums themselves.
  const double* const smallestUpper = upperBounds(bests, 0, rs);
  const double* const mirrorUpper = bests.mirrored ? upperBounds(bests, 1, c0) : nullptr;
  {
    const int bits = V::atMostBits(D, V::set1(smallestUpper[0]));
    const int mirrorBits = mirrorLanes<V>(bests, mirrorUpper, 0, D);
    if ((bits | mirrorBits) != 0) keepLanes<V>(pass, bests, rs, c0, bits, mirrorBits, D, D);
  }
  const F E0 = D * V::set1(startFactor) + V::set1(slop);
  F accumulated = zero;
  const double* const rowValues = R.series + rs;
  const double* const columnValues = Q.series + c0;
  const std::int32_t steps = re - rs;
  for (std::int32_t s = 1; s < steps; ++s) {
    const F a = V::set1(rowValues[s - 1]) - V::load(columnValues + s - 1);
    const F b = V::set1(rowValues[s - 1 + m]) - V::load(columnValues + s - 1 + m);
    const F A = a * a;
    const F B = b * b;
    accumulated = accumulated + ((V::abs(D) + A) + B);
    D = (D - A) + B;
    const F E = E0 + accumulated * V::set1(stepFactor);
    const F lower = V::max((D - E) * shrink, zero);
    const int bits = V::atMostBits(lower, V::set1(smallestUpper[s]));
    const int mirrorBits = mirrorLanes<V>(bests, mirrorUpper, s, lower);
    if ((bits | mirrorBits) != 0)
      keepLanes<V>(pass, bests, rs + s, c0 + s, bits, mirrorBits, lower, (D + E) * grow);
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
      scanRawGroup<ScalarLanes>(pass, bests, g, i, end);
    } else if (!scanNormalizedGroup<ScalarLanes>(pass, bests, g, i, end)) {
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

// Every diagonal of the task, V adjacent ones at a time where they share
// their rows and every window of them is bounded, else one by one.
template <class V>
void scanProfileTask(const ProfilePass& pass, const ProfileTask& task, RowBests& bests) {
  const ProfileWindows& R = *pass.rows;
  const ProfileWindows& Q = *pass.columns;
  const std::int64_t refreshEvery = std::int64_t{kRefreshGroups} * V::kLanes;
  for (std::int64_t g0 = task.firstDiagonal; g0 < task.endDiagonal; g0 += V::kLanes) {
    if (g0 != task.firstDiagonal && (g0 - task.firstDiagonal) % refreshEvery == 0)
      bests.refresh(bests.context, bests, g0, std::min(g0 + refreshEvery, task.endDiagonal));
    const std::int64_t gLast = g0 + V::kLanes - 1;
    std::int32_t rs, re, rsLast, reLast;
    diagonalRows(pass, task, g0, rs, re);
    diagonalRows(pass, task, gLast, rsLast, reLast);
    bool whole = gLast < task.endDiagonal && rs == rsLast && re == reLast && rs < re &&
                 !leftOutDiagonal(pass, g0) && !leftOutDiagonal(pass, gLast) &&
                 !(pass.selfJoin && g0 < 0 && gLast > 0);
    if (whole) {
      const std::int32_t c0 = static_cast<std::int32_t>(rs + g0);
      const std::int32_t c1 = static_cast<std::int32_t>(re + gLast);
      whole = R.unboundedBefore[static_cast<std::size_t>(re)] ==
                  R.unboundedBefore[static_cast<std::size_t>(rs)] &&
              Q.unboundedBefore[static_cast<std::size_t>(c1)] ==
                  Q.unboundedBefore[static_cast<std::size_t>(c0)];
    }
    if (whole) {
      if (!R.normalized) {
        scanRawGroup<V>(pass, bests, g0, rs, re);
        continue;
      }
      if (scanNormalizedGroup<V>(pass, bests, g0, rs, re)) continue;
    }
    // Lane by lane, in order, so that every row still sees its columns in order.
    for (std::int64_t g = g0; g <= gLast && g < task.endDiagonal; ++g) {
      if (leftOutDiagonal(pass, g)) continue;
      diagonalRows(pass, task, g, rs, re);
      scanDiagonal(pass, bests, g, rs, re);
    }
  }
}

}  // namespace
}  // namespace quorlex
