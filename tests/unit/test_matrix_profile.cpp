// The matrix profile against the per-row reference scan on the window
// matrix, bit for bit, on generated series: the straightforward O(n) scan and
// the fast pass on every lane count and thread count, for one neighbour
// (against the reference itself, the left and right profiles as its ranges)
// and for k (the straightforward scan against a sort of every pair, the fast
// pass against the straightforward scan).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/kernels/profile_kernel.h"
#include "core/matrix_profile.h"
#include "core/nearest_neighbours.h"
#include "core/nearest_pair.h"
#include "core/profile_windows.h"
#include "tests/support/bits.h"
#include "tests/support/edge_values.h"
#include "tests/support/work_watch.h"

using quorlex::ProfileSearch;

namespace {

using quorlex_test::exactly;
using quorlex_test::kInf;
using quorlex_test::kNaN;
using quorlex_test::sameBits;

struct ProfileInput {
  std::string what;
  std::vector<double> rows;     // T or TA
  std::vector<double> columns;  // TB; empty for a self-join
  std::int32_t window;
  std::int64_t exclusion;
  bool tonormalize;
  std::int64_t neighbours = 1;  // k
  bool sides = false;           // the left and right profiles too (self-join)
};

ProfileSearch searchOf(const ProfileInput& c) {
  const bool selfJoin = c.columns.empty();
  const std::vector<double>& columns = selfJoin ? c.rows : c.columns;
  return ProfileSearch{c.rows.data(),
                       static_cast<std::int32_t>(c.rows.size()),
                       columns.data(),
                       static_cast<std::int32_t>(columns.size()),
                       c.window,
                       selfJoin,
                       c.exclusion,
                       c.tonormalize,
                       c.neighbours};
}

// A search's results, each rows-by-2k column by column; left and right
// empty when not asked for.
struct Profiles {
  std::vector<double> profile, left, right;
};

// Results of the search's shape, every place -1 until written.
Profiles blankProfiles(const ProfileSearch& search, bool sides) {
  const std::size_t size = 2 * static_cast<std::size_t>(search.neighbours) *
                           static_cast<std::size_t>(search.rowsLength - search.window + 1);
  Profiles p;
  p.profile.assign(size, -1.0);
  if (sides) p.left = p.right = p.profile;
  return p;
}

quorlex::ProfileResults resultsOf(Profiles& p) {
  return {p.profile.data(), p.left.empty() ? nullptr : p.left.data(),
          p.right.empty() ? nullptr : p.right.data()};
}

using ProfileFunction = std::function<void(const ProfileSearch&, const quorlex::ProfileResults&)>;

Profiles profilesBy(const ProfileFunction& profile, const ProfileInput& c) {
  Profiles p = blankProfiles(searchOf(c), c.sides);
  profile(searchOf(c), resultsOf(p));
  return p;
}

// The window matrix of a series, column by column, as the host would pass it.
std::vector<double> windowMatrix(const std::vector<double>& series, std::int32_t m) {
  const std::size_t w = series.size() - static_cast<std::size_t>(m) + 1;
  std::vector<double> X(w * static_cast<std::size_t>(m));
  for (std::size_t k = 0; k < static_cast<std::size_t>(m); ++k)
    for (std::size_t i = 0; i < w; ++i) X[k * w + i] = series[i + k];
  return X;
}

// Which columns a row's search takes: those outside its zone, those before
// it, those after it.
enum class Side { outsideZone, beforeZone, afterZone };

// The first 2k columns of the per-row reference k-scan on the window
// matrices, row i leaving out [i - exclusion, i + exclusion + 1),
// [i - exclusion, inf) or [-inf, i + exclusion + 1) by `side` (an AB-join:
// nothing).
std::vector<double> referenceProfile(const ProfileInput& c, Side side, bool earlyAbandon) {
  const bool selfJoin = c.columns.empty();
  const std::vector<double>& columnSeries = selfJoin ? c.rows : c.columns;
  const std::vector<double> X = windowMatrix(c.rows, c.window);
  const std::vector<double> DB = windowMatrix(columnSeries, c.window);
  const std::int32_t rowCount = static_cast<std::int32_t>(c.rows.size()) - c.window + 1;
  const std::int32_t columnCount = static_cast<std::int32_t>(columnSeries.size()) - c.window + 1;
  std::vector<double> from(static_cast<std::size_t>(rowCount), kNaN);
  std::vector<double> to(static_cast<std::size_t>(rowCount), kNaN);
  if (selfJoin)
    for (std::int32_t i = 0; i < rowCount; ++i) {
      const double zone = static_cast<double>(c.exclusion);
      from[static_cast<std::size_t>(i)] = side == Side::afterZone ? -kInf : i - zone;
      to[static_cast<std::size_t>(i)] = side == Side::beforeZone ? kInf : i + zone + 1.0;
    }
  const quorlex::NeighbourSearch search{X.data(), rowCount, DB.data(), columnCount,
                                        c.window, from.data(), true, to.data(), true,
                                        earlyAbandon, c.tonormalize,
                                        static_cast<std::uint64_t>(c.neighbours)};
  const std::size_t places = 2 * static_cast<std::size_t>(c.neighbours);
  std::vector<double> out((places + 1) * static_cast<std::size_t>(rowCount));
  quorlex::findNearestNeighboursReference(search, out.data());
  out.resize(places * static_cast<std::size_t>(rowCount));
  return out;
}

// Every profile asked for, by the reference.
Profiles referenceProfiles(const ProfileInput& c, bool earlyAbandon) {
  Profiles p;
  p.profile = referenceProfile(c, Side::outsideZone, earlyAbandon);
  if (c.sides) {
    p.left = referenceProfile(c, Side::beforeZone, earlyAbandon);
    p.right = referenceProfile(c, Side::afterZone, earlyAbandon);
  }
  return p;
}

// The k nearest another way: every pair's literal sum below the largest
// finite double, sorted by sum with the earlier column first on a tie.
void sortedNearest(const ProfileSearch& search, const quorlex::ProfileResults& results) {
  quorlex::ProfileWindows rows, otherColumns;
  quorlex::describeWindows(search.rowsSeries, search.rowsLength, search.window,
                           search.tonormalize, false, rows);
  if (!search.selfJoin)
    quorlex::describeWindows(search.columnsSeries, search.columnsLength, search.window,
                             search.tonormalize, false, otherColumns);
  const quorlex::ProfileWindows& columns = search.selfJoin ? rows : otherColumns;
  const std::size_t n = static_cast<std::size_t>(rows.count);
  const std::size_t k = static_cast<std::size_t>(search.neighbours);
  const struct {
    double* out;
    Side side;
  } wanted[] = {{results.profile, Side::outsideZone},
                {results.left, Side::beforeZone},
                {results.right, Side::afterZone}};
  for (const auto& w : wanted) {
    if (w.out == nullptr) continue;
    for (std::int32_t i = 0; i < rows.count; ++i) {
      std::vector<std::pair<double, std::int32_t>> pairs;
      for (std::int32_t j = 0; j < columns.count; ++j) {
        const std::int64_t gap = std::int64_t{j} - i;
        const bool inZone = search.selfJoin && std::abs(gap) <= search.exclusion;
        if (inZone || (w.side == Side::beforeZone && gap > 0) ||
            (w.side == Side::afterZone && gap < 0))
          continue;
        const double sum = quorlex::literalSquaredDistance(rows, i, columns, j);
        if (sum < quorlex::kLargestFinite) pairs.emplace_back(sum, j);
      }
      std::stable_sort(pairs.begin(), pairs.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      for (std::size_t place = 0; place < k; ++place) {
        const bool taken = place < pairs.size();
        w.out[place * n + static_cast<std::size_t>(i)] = taken ? pairs[place].second : 0.0;
        w.out[(k + place) * n + static_cast<std::size_t>(i)] =
            std::sqrt(taken ? pairs[place].first : quorlex::kLargestFinite);
      }
    }
  }
}

// The first differing row of rows-by-2k results, or empty.
std::string difference(const std::vector<double>& expected, const std::vector<double>& got,
                       std::int64_t k) {
  if (expected.size() != got.size()) return "the results differ in size";
  const std::size_t places = 2 * static_cast<std::size_t>(k), n = expected.size() / places;
  for (std::size_t i = 0; i < n; ++i) {
    std::string e, g;
    bool same = true;
    for (std::size_t c = 0; c < places; ++c) {
      same = same && sameBits(expected[c * n + i], got[c * n + i]);
      e += (c > 0 ? " " : "") + exactly(expected[c * n + i]);
      g += (c > 0 ? " " : "") + exactly(got[c * n + i]);
    }
    if (!same)
      return "row " + std::to_string(i) + " of " + std::to_string(n) + ": expected [" + e +
             "], got [" + g + "]";
  }
  return "";
}

std::string difference(const Profiles& expected, const Profiles& got, std::int64_t k) {
  const std::string profile = difference(expected.profile, got.profile, k);
  if (!profile.empty()) return "profile, " + profile;
  const std::string left = difference(expected.left, got.left, k);
  if (!left.empty()) return "left, " + left;
  const std::string right = difference(expected.right, got.right, k);
  return right.empty() ? "" : "right, " + right;
}

// ---- Generated series ----

using Rng = std::mt19937_64;

double uniform(Rng& rng, double low, double high) {
  return std::uniform_real_distribution<double>(low, high)(rng);
}
int between(Rng& rng, int low, int high) {  // inclusive
  return std::uniform_int_distribution<int>(low, high)(rng);
}

std::vector<double> randomWalk(Rng& rng, int n) {
  std::vector<double> t(static_cast<std::size_t>(n));
  double v = 0.0;
  for (double& x : t) x = v += std::normal_distribution<double>(0.0, 1.0)(rng);
  return t;
}

std::vector<double> noise(Rng& rng, int n) {
  std::vector<double> t(static_cast<std::size_t>(n));
  for (double& x : t) x = uniform(rng, 0.0, 1.0);
  return t;
}

std::vector<double> sine(Rng& rng, int n) {
  const double period = uniform(rng, 3.0, 40.0), amplitude = uniform(rng, 0.1, 10.0);
  std::vector<double> t(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k)
    t[static_cast<std::size_t>(k)] = amplitude * std::sin(6.283185307179586 * k / period);
  return t;
}

std::vector<double> largeOffset(Rng& rng, int n) {
  std::vector<double> t = noise(rng, n);
  const double scale = std::ldexp(1.0, -between(rng, 0, 30));
  for (double& x : t) x = 1e6 + scale * x;
  return t;
}

// Constant stretches (constant windows normalize to NaN), now and then a
// step of one unit in the last place or a small jump.
std::vector<double> nearConstant(Rng& rng, int n) {
  std::vector<double> t(static_cast<std::size_t>(n));
  double v = uniform(rng, -3.0, 3.0);
  for (double& x : t) {
    const int event = between(rng, 0, 9);
    if (event == 0) v = std::nextafter(v, kInf);
    if (event == 1) v += uniform(rng, -1e-9, 1e-9);
    if (event == 2) v = uniform(rng, -3.0, 3.0);
    x = v;
  }
  return t;
}

// A short pattern repeated exactly: ties, and distances of exactly zero.
std::vector<double> repeats(Rng& rng, int n) {
  const std::vector<double> pattern = noise(rng, between(rng, 1, 12));
  std::vector<double> t(static_cast<std::size_t>(n));
  for (std::size_t k = 0; k < t.size(); ++k) t[k] = pattern[k % pattern.size()];
  return t;
}

// Values no bound covers: huge and tiny magnitudes, and the squares that overflow.
std::vector<double> extremes(Rng& rng, int n) {
  std::vector<double> t = noise(rng, n);
  const double scale = std::ldexp(1.0, between(rng, 0, 1) == 0 ? -700 : between(rng, 480, 1000));
  for (double& x : t) x *= scale;
  return t;
}

// Planted non-finite values, some now and then, or runs of them.
void plantNonFinite(Rng& rng, std::vector<double>& t) {
  const double values[] = {kNaN, kInf, -kInf};
  const int count = between(rng, 1, 4);
  for (int c = 0; c < count && !t.empty(); ++c) {
    const std::size_t at = static_cast<std::size_t>(between(rng, 0, static_cast<int>(t.size()) - 1));
    t[at] = values[between(rng, 0, 2)];
  }
}

std::vector<double> generatedSeries(Rng& rng, int n, std::string& what) {
  using Generator = std::vector<double> (*)(Rng&, int);
  static const Generator generators[] = {randomWalk, noise,   sine,   largeOffset,
                                         nearConstant, repeats, extremes};
  static const char* const names[] = {"random walk", "noise",   "sine",    "1e6 plus noise",
                                      "near-constant", "repeats", "extremes"};
  const int g = between(rng, 0, 6);
  std::vector<double> t = generators[g](rng, n);
  what = names[g];
  if (between(rng, 0, 4) == 0) {
    plantNonFinite(rng, t);
    what += " with non-finite values";
  }
  return t;
}

ProfileInput generatedInput(Rng& rng, bool abJoin) {
  ProfileInput c;
  const int n = between(rng, 1, 90);
  c.rows = generatedSeries(rng, n, c.what);
  if (abJoin) {
    std::string other;
    c.columns = generatedSeries(rng, between(rng, 1, 90), other);
    c.what += " against " + other;
  }
  const int shortest = static_cast<int>(abJoin ? std::min(c.rows.size(), c.columns.size())
                                               : c.rows.size());
  const int pick = between(rng, 0, 5);
  c.window = pick == 0 ? 1 : pick == 1 ? std::min(2, shortest)
                       : pick == 2 ? shortest : between(rng, 1, std::min(shortest, 24));
  const int zone = between(rng, 0, 3);
  c.exclusion = zone == 0 ? 0 : zone == 1 ? (c.window + 3) / 4 : zone == 2 ? n + between(rng, 0, 5)
                                                                  : between(rng, 0, n);
  if (zone == 2 && between(rng, 0, 3) == 0) c.exclusion = std::numeric_limits<std::int64_t>::max();
  c.tonormalize = between(rng, 0, 3) != 0;
  // One neighbour half the time; else a few, many, or more than there are.
  const int columnWindows = static_cast<int>((abJoin ? c.columns : c.rows).size()) - c.window + 1;
  const int k = between(rng, 0, 5);
  c.neighbours = k <= 2 ? 1 : k == 3 ? between(rng, 2, 4) : k == 4 ? between(rng, 5, 12)
                                                           : columnWindows + between(rng, 0, 3);
  c.sides = !abJoin && between(rng, 0, 1) == 0;
  return c;
}

// Every generated input's profiles against the reference's for one
// neighbour, and against `kNearest`'s for k; stops after a few failures.
void expectMatches(const ProfileFunction& profile, const ProfileFunction& kNearest,
                   const std::string& name, bool abJoin, int count, std::uint64_t seed) {
  Rng rng(seed);
  int failures = 0;
  for (int n = 0; n < count && failures < 5; ++n) {
    const ProfileInput c = generatedInput(rng, abJoin);
    const Profiles expected = c.neighbours == 1 ? referenceProfiles(c, n % 2 == 0)
                                                : profilesBy(kNearest, c);
    const std::string diff = difference(expected, profilesBy(profile, c), c.neighbours);
    if (diff.empty()) continue;
    ADD_FAILURE() << name << ", input " << n << " (" << c.what << ", m " << c.window
                  << ", exclusion " << c.exclusion << ", normalized " << c.tonormalize
                  << ", k " << c.neighbours << (c.sides ? ", with sides" : "") << "): " << diff;
    ++failures;
  }
}

TEST(MatrixProfileLiteral, MatchesTheReferenceOnGeneratedSeries) {
  expectMatches(quorlex::findMatrixProfileLiteral, sortedNearest, "literal", false, 3000, 15);
}

TEST(MatrixProfileLiteral, MatchesTheReferenceOnGeneratedJoins) {
  expectMatches(quorlex::findMatrixProfileLiteral, sortedNearest, "literal", true, 3000, 16);
}

// For k above 1 too: the per-row k-scan on the window matrices, with early
// abandoning on and off (the sort above is a second, independent check).
TEST(MatrixProfileLiteral, MatchesTheNeighbourKScan) {
  for (const bool abJoin : {false, true}) {
    Rng rng(abJoin ? 18 : 17);
    int failures = 0;
    for (int n = 0; n < 1500 && failures < 5; ++n) {
      const ProfileInput c = generatedInput(rng, abJoin);
      const std::string diff =
          difference(referenceProfiles(c, n % 2 == 0),
                     profilesBy(quorlex::findMatrixProfileLiteral, c), c.neighbours);
      if (diff.empty()) continue;
      ADD_FAILURE() << "input " << n << " (" << c.what << ", m " << c.window << ", exclusion "
                    << c.exclusion << ", k " << c.neighbours << (abJoin ? ", AB-join" : "")
                    << (c.sides ? ", with sides" : "") << "): " << diff;
      ++failures;
    }
  }
}

// The lane counts this processor runs, of 8 (AVX-512), 4 (AVX2), 2 (SSE2)
// and 1; those it lacks are skipped, and said so.
std::vector<int> laneCounts() {
  int lanes[4];
  const int count = quorlex::profileLaneCountsSupported(lanes, 4);
  const std::vector<int> runs(lanes, lanes + count);
  for (const int wanted : {8, 4, 2})
    if (std::find(runs.begin(), runs.end(), wanted) == runs.end())
      std::printf("(skipping %d lanes: this processor does not run them)\n", wanted);
  return runs;
}

const int kThreadCounts[] = {1, 2, 3, 7, 16};

// The fast pass; every other call cuts the rows into tasks of a few rows,
// so that short series cross task edges and fill the candidate buffer.
ProfileFunction fastPass(int lanes, int threads, bool boundErrors = true) {
  auto calls = std::make_shared<int>(0);
  return [=](const ProfileSearch& search, const quorlex::ProfileResults& results) {
    static const std::int32_t kBandRows[] = {0, 1, 0, 2, 0, 3, 0, 7, 0, 19};
    quorlex::ProfileOptions options;
    options.lanes = lanes;
    options.boundErrors = boundErrors;
    options.bandRows = kBandRows[(*calls)++ % 10];
    quorlex::findMatrixProfile(search, threads, quorlex::StopCheck(), results, options);
  };
}

TEST(MatrixProfile, MatchesTheReferenceOnGeneratedSeries) {
  for (const int lanes : laneCounts())
    for (const int threads : kThreadCounts) {
      const std::string name = std::to_string(lanes) + " lanes, " + std::to_string(threads) + " threads";
      expectMatches(fastPass(lanes, threads), quorlex::findMatrixProfileLiteral, name, false, 1500,
                    17 + threads);
    }
}

TEST(MatrixProfile, MatchesTheReferenceOnGeneratedJoins) {
  for (const int lanes : laneCounts())
    for (const int threads : kThreadCounts) {
      const std::string name = std::to_string(lanes) + " lanes, " + std::to_string(threads) + " threads";
      expectMatches(fastPass(lanes, threads), quorlex::findMatrixProfileLiteral, name, true, 1500,
                    117 + threads);
    }
}

// The expected profiles of a longer input: the reference's for one
// neighbour, the straightforward scan's for k.
Profiles expectedProfiles(const ProfileInput& c) {
  return c.neighbours == 1 ? referenceProfiles(c, true)
                           : profilesBy(quorlex::findMatrixProfileLiteral, c);
}

// Without the bound the fast distances decide which pairs are summed; on
// series with a large offset they are off by more than the gaps between
// neighbours, and some row gets a wrong neighbour, for one neighbour and for
// k with the sides. The same inputs pass with the bound.
TEST(MatrixProfile, TakingTheFastDistancesAsExactGivesWrongAnswers) {
  Rng rng(99);
  int wrong[2] = {0, 0};
  for (int n = 0; n < 200; ++n) {
    ProfileInput c;
    c.rows = largeOffset(rng, 300);
    c.window = between(rng, 8, 40);
    c.exclusion = (c.window + 3) / 4;
    c.tonormalize = true;
    c.neighbours = n % 2 == 0 ? 1 : 4;
    c.sides = n % 2 == 1;
    const Profiles expected = expectedProfiles(c);
    EXPECT_EQ("", difference(expected, profilesBy(fastPass(0, 2), c), c.neighbours));
    if (!difference(expected, profilesBy(fastPass(0, 2, false), c), c.neighbours).empty())
      ++wrong[n % 2];
  }
  std::printf("without the bound, %d of 100 series got a wrong profile, %d of 100 with k 4\n",
              wrong[0], wrong[1]);
  EXPECT_GT(wrong[0], 0);
  EXPECT_GT(wrong[1], 0);
}

// ---- Each term of the bound ----

// A short pattern repeated far from zero, now and then with a little noise:
// windows a period apart nearly equal, their sums differing in the last bits.
std::vector<double> offsetPattern(Rng& rng, int n) {
  std::vector<double> pattern(static_cast<std::size_t>(between(rng, 2, 12)));
  const double offset = std::ldexp(1.0, between(rng, 5, 50));
  const double amplitude = std::ldexp(1.0, -between(rng, 0, 30));
  for (double& x : pattern) x = uniform(rng, 0.0, 1.0);
  const double noise =
      between(rng, 0, 1) == 0 ? 0.0 : amplitude * std::ldexp(1.0, -between(rng, 10, 50));
  std::vector<double> t(static_cast<std::size_t>(n));
  for (std::size_t k = 0; k < t.size(); ++k)
    t[k] = offset + amplitude * pattern[k % pattern.size()] + noise * uniform(rng, 0.0, 1.0);
  return t;
}

// A pattern climbing a step each period.
std::vector<double> patternSteps(Rng& rng, int n) {
  std::vector<double> pattern(static_cast<std::size_t>(between(rng, 2, 12)));
  const double offset = std::ldexp(1.0, between(rng, 0, 40));
  const int exponent = between(rng, -20, 20);  // drawn first, whatever the compiler's order
  const double step = std::ldexp(uniform(rng, 0.0, 1.0), exponent);
  for (double& x : pattern) x = uniform(rng, 0.0, 1.0);
  std::vector<double> t(static_cast<std::size_t>(n));
  for (std::size_t k = 0; k < t.size(); ++k)
    t[k] = offset + pattern[k % pattern.size()] + step * static_cast<double>(k / pattern.size());
  return t;
}

// A pattern repeated exactly near zero, now and then with a little noise.
std::vector<double> repeatedPattern(Rng& rng, int n) {
  std::vector<double> pattern(static_cast<std::size_t>(between(rng, 2, 12)));
  for (double& x : pattern) x = uniform(rng, -1.0, 1.0);
  const double noise = between(rng, 0, 1) == 0 ? 0.0 : std::ldexp(1.0, -between(rng, 20, 52));
  std::vector<double> t(static_cast<std::size_t>(n));
  for (std::size_t k = 0; k < t.size(); ++k)
    t[k] = pattern[k % pattern.size()] + noise * uniform(rng, 0.0, 1.0);
  return t;
}
// A series of `n`, and a second one of `columns` for a join (0: a self-join).
template <std::vector<double> (*generate)(Rng&, int)>
void generatedSeries(Rng& rng, int n, int columns, int, ProfileInput& c) {
  c.rows = generate(rng, n);
  if (columns > 0) c.columns = generate(rng, columns);
}

// A raw join whose row 1 is zeros. Its pair with column j = m + 2 comes one
// step after the pair (0, j - 1), whose differences are -1 and then m - 1
// times s, s^2 just above half an ulp of 1: the literal sum rounds up at each
// of them, (m - 1) u above the exact one, and the update carries that into
// pair (1, j), whose differences are s (m - 1 times) and 0. Column 0, all s,
// is summed literally first, u s^2 above pair (1, j). Only the start's term
// covers the rounding of the start.
void roundedUpStart(Rng&, int, int, int m, ProfileInput& c) {
  const double s = std::sqrt(1.2 * std::ldexp(1.0, -53));
  const std::size_t j = static_cast<std::size_t>(m) + 2;
  c.rows.assign(static_cast<std::size_t>(m) + 1, 0.0);
  c.columns.assign(j + static_cast<std::size_t>(m) + 3, 1.0);
  for (std::size_t k = 0; k + 1 < static_cast<std::size_t>(m); ++k) c.columns[j + k] = s;
  std::fill(c.columns.begin(), c.columns.begin() + m, s);
  c.columns[j + static_cast<std::size_t>(m) - 1] = 0.0;
}

// One input on which leaving `term` out of the bound gives a wrong profile.
struct BoundTermCase {
  unsigned term;
  const char* name;
  void (*make)(Rng& rng, int rowsLength, int columnsLength, int window, ProfileInput& c);
  std::uint64_t seed;
  int rowsLength;
  int columnsLength;  // 0: a self-join
  std::int32_t window;
  std::int64_t exclusion;
  std::int32_t bandRows;  // 0: the automatic size
  std::int64_t neighbours;
  bool tonormalize;
};

// Found by searching seeds and shapes (the raw start by construction), all
// on the scalar pass: its groups are one diagonal each and its bits the
// same on every machine. The terms without a row, searched for over the
// same generators and shapes (m = 2 and bands starting at different rows
// among them, and m = 2 joins of a rising series against a falling one,
// where every pair is far) without an input that needs them, and why:
// - K's three parts (kMarginRadius, kMarginLiteralSum, kMarginEvaluation)
//   are worst cases, u Pmax times the roundings of the normalized values,
//   of the literal sum and of the bounds' evaluation. A nearest pair has
//   e^2 far below 4 Pmax, so its actual errors are a few u Pmax, while
//   leaving out any one part keeps 60 u Pmax or more of K (6.1 m + 80 in
//   all against the whole worst case of 6 m + 65.6; without the radius's
//   16.1 the rest covers even that worst case from m = 17 on).
// - kStartSum, gamma(m + 2) Cb: a start sum's actual error is a few u Cb;
//   at the start K covers it, and from the first step on so does u 2 Cb
//   a step with the products' 4.2 u F G (Cb and F G are the group's
//   largest, at least the start's).
// - kStepProducts, 4.2 u (F G): the two products' and their sum's actual
//   roundings are at most 2.0001 u F G, and the centred steps' term holds
//   more than that already (E >= 2.04 u G, dg^'s own rounding, so 1.02 F E
//   >= 2.08 u F G). What is left, df^'s rounding times |dg|, is none at
//   all where t_{i+m} - t_i is exact (values within a factor 2 of each
//   other) and elsewhere at most 1.01 u F G a step, of either sign along a
//   diagonal, against u 2 Cb a step, E0 and K.
// - kStartUnderflow and kStepUnderflow: m 2^-1000 and 2^-1074 (G + E) are
//   below half an ulp of the terms they are added to (u Cb >= 2^-853 for
//   the deviations the bound covers), so the bound has the same bits
//   without them.
// - kRawSpread, (1 -+ gamma(m + 2)): the update's squares are the literal
//   sum's own, so F and D^ differ only by the additions' roundings. At the
//   first step the two literal sums add the same terms in the same order;
//   their roundings differ only where their partial sums lie in different
//   binades, by at most half an ulp of F0's partial sum each: (m - 1) u F0
//   in all, inside the start's 1.02 (m + 2) u F0 (later steps alike, the
//   steps' 5.5 u growing with them).
const BoundTermCase kBoundTermCases[] = {
    {quorlex::kStartMeans, "the means' errors at the start", generatedSeries<offsetPattern>,
     171, 20, 0, 16, 0, 92, 1, true},
    {quorlex::kStepSum, "the running sum's rounding", generatedSeries<patternSteps>, 6111, 540, 0,
     3, 0, 344, 1, true},
    {quorlex::kStepInputs, "the centred steps' errors", generatedSeries<patternSteps>, 1, 125, 0,
     2, 1, 406, 1, true},
    {quorlex::kRawStart, "the raw start's rounding", roundedUpStart, 0, 0, 0, 24, 0, 0, 1, false},
    {quorlex::kRawStep, "the raw steps' rounding", generatedSeries<repeatedPattern>, 2, 35, 894,
     2, 0, 0, 1, false},
};

TEST(MatrixProfileBound, EveryTermIsNeeded) {
  for (const BoundTermCase& t : kBoundTermCases) {
    ProfileInput c;
    Rng rng(t.seed);
    t.make(rng, t.rowsLength, t.columnsLength, t.window, c);
    c.window = t.window;
    c.exclusion = t.exclusion;
    c.tonormalize = t.tonormalize;
    c.neighbours = t.neighbours;
    const Profiles expected = profilesBy(quorlex::findMatrixProfileLiteral, c);
    const auto pass = [&](unsigned dropped) {
      return [&t, dropped](const ProfileSearch& search, const quorlex::ProfileResults& results) {
        quorlex::ProfileOptions options;
        options.lanes = 1;
        options.bandRows = t.bandRows;
        options.droppedBoundTerms = dropped;
        quorlex::findMatrixProfile(search, 1, quorlex::StopCheck(), results, options);
      };
    };
    EXPECT_EQ("", difference(expected, profilesBy(pass(0), c), c.neighbours)) << t.name;
    EXPECT_NE("", difference(expected, profilesBy(pass(t.term), c), c.neighbours))
        << t.name << ": the pass without it still gives the literal profile";
  }
}

// A stop check that says stop at its k-th question, and notes whether it
// was ever asked on another thread than the caller's.
struct CountingStop {
  long stopAt;
  long asked = 0;
  std::thread::id caller = std::this_thread::get_id();
  bool askedElsewhere = false;
  static bool requested(void* context) {
    CountingStop& self = *static_cast<CountingStop*>(context);
    if (std::this_thread::get_id() != self.caller) self.askedElsewhere = true;
    return ++self.asked >= self.stopAt;
  }
};

// The stop check is asked every few milliseconds, so a call may finish
// before the k-th question; then it must have asked fewer times.
TEST(MatrixProfile, StopsWhenAskedOnTheCallingThreadOnly) {
  Rng rng(5);
  ProfileInput c;
  c.rows = randomWalk(rng, 3000);
  c.window = 16;
  c.exclusion = 4;
  c.tonormalize = true;
  for (const std::int64_t k : {1, 6}) {
    c.neighbours = k;
    c.sides = k > 1;
    const Profiles expected = expectedProfiles(c);
    for (const int threads : {1, 2, 7}) {
      quorlex::ProfileOptions options;
      options.bandRows = 8;
      for (const long stopAt : {1L, 2L, 5L, 100L, std::numeric_limits<long>::max()}) {
        CountingStop stop{stopAt};
        Profiles got = blankProfiles(searchOf(c), c.sides);
        bool interrupted = false;
        try {
          quorlex::findMatrixProfile(searchOf(c), threads, {CountingStop::requested, &stop},
                                     resultsOf(got), options);
        } catch (const quorlex::Interrupted&) {
          interrupted = true;
        }
        const std::string where = "k " + std::to_string(k) + ", " + std::to_string(threads) +
                                  " threads, stop at " + std::to_string(stopAt);
        EXPECT_FALSE(stop.askedElsewhere) << where;
        EXPECT_GT(stop.asked, 0) << where;
        if (interrupted) {
          EXPECT_EQ(stopAt, stop.asked) << where;
        } else {
          EXPECT_LT(stop.asked, stopAt) << where;
          EXPECT_EQ("", difference(expected, got, k)) << where;
        }
        if (stopAt == 1) {
          EXPECT_TRUE(interrupted) << where;
        }
      }
    }
  }
}

// The pairs of windows a profile compares: a self-join's above the zone,
// each once; an AB-join's all.
std::uint64_t pairsCompared(const ProfileSearch& search) {
  const std::int64_t rows = search.rowsLength - search.window + 1;
  if (!search.selfJoin) return static_cast<std::uint64_t>(rows * (search.columnsLength - search.window + 1));
  std::uint64_t pairs = 0;
  for (std::int64_t i = 0; i < rows; ++i)
    pairs += static_cast<std::uint64_t>(std::max<std::int64_t>(0, rows - i - search.exclusion - 1));
  return pairs;
}

// The work a profile counts: each task its pairs when it ends, then the
// last stage a literal sum of `window` terms for each kept place of each
// list (k below the windows here).
std::uint64_t workCounted(const ProfileInput& c) {
  const ProfileSearch search = searchOf(c);
  const std::uint64_t rows = static_cast<std::uint64_t>(search.rowsLength - search.window + 1);
  const std::uint64_t lists = search.selfJoin && c.sides ? 2 : 1;
  return pairsCompared(search) +
         rows * static_cast<std::uint64_t>(c.neighbours) * lists * static_cast<std::uint64_t>(c.window);
}

// The whole count exactly at the end, never going down, the result
// unchanged.
TEST(MatrixProfile, CountsEveryPairOnceAsItGoes) {
  Rng rng(9);
  ProfileInput self;
  self.rows = randomWalk(rng, 2500);
  self.window = 20;
  self.exclusion = 5;
  self.tonormalize = true;
  self.neighbours = 2;
  self.sides = true;
  ProfileInput join = self;
  join.columns = noise(rng, 1700);
  join.sides = false;
  ProfileInput wholeZone = self;
  wholeZone.exclusion = 2500;
  for (const ProfileInput* c : {&self, &join, &wholeZone}) {
    const Profiles expected = expectedProfiles(*c);
    for (const int threads : {1, 7})
      for (const std::int32_t bandRows : {0, 8}) {
        quorlex::ProfileOptions options;
        options.bandRows = bandRows;
        quorlex_test::WorkWatch watch;
        Profiles got = blankProfiles(searchOf(*c), c->sides);
        quorlex::findMatrixProfile(searchOf(*c), threads, watch.check(), resultsOf(got), options);
        const std::uint64_t work = workCounted(*c);
        const std::string where = std::to_string(work) + " of work, " + std::to_string(threads) +
                                  " threads, bands of " + std::to_string(bandRows);
        EXPECT_EQ("", difference(expected, got, c->neighbours)) << where;
        EXPECT_EQ("", watch.faults(work)) << where;
      }
  }
}

// A stop 15 ms after the first question (the windows described by then),
// in a profile whose first tasks take far longer (some 1.7 10^7 pairs each,
// every one summed term by term: the values lie beyond the bound's range),
// ends the running tasks part way: none gets to count its pairs. Asked only
// between tasks, the stop came after the first. (On values the tiles bound,
// a task of that many pairs can end within the 15 ms.)
struct StopAfterMilliseconds {
  bool started = false;
  std::chrono::steady_clock::time_point first;
  quorlex::WorkCount work;
  static bool requested(void* context) {
    StopAfterMilliseconds& self = *static_cast<StopAfterMilliseconds*>(context);
    const auto now = std::chrono::steady_clock::now();
    if (!self.started) self.first = now;
    self.started = true;
    return now - self.first > std::chrono::milliseconds(15);
  }
};

TEST(MatrixProfile, AStopEndsTheRunningTasksPartWay) {
  Rng rng(11);
  ProfileInput c;
  c.rows = noise(rng, 100000);
  for (double& x : c.rows) x = std::ldexp(x, 490);
  c.window = 32;
  c.exclusion = 8;
  c.tonormalize = true;
  for (const int threads : {1, 3}) {
    StopAfterMilliseconds stop;
    Profiles got = blankProfiles(searchOf(c), false);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(quorlex::findMatrixProfile(searchOf(c), threads,
                                            {StopAfterMilliseconds::requested, &stop,
                                             quorlex::kWorkBetweenStopChecks, &stop.work},
                                            resultsOf(got)),
                 quorlex::Interrupted)
        << threads << " threads";
    EXPECT_EQ(0u, stop.work.done.load())
        << threads << " threads, stopped after "
        << std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count()
        << " s";
  }
}

// Windows about the longest whose rows' normalized values the sums keep
// (kNormalizedWindow): up to it a row is normalized once for all its pairs
// summed together, beyond it every lane normalizes its own row; the same
// bits either way, on every lane count, for k and the sides.
TEST(MatrixProfile, MatchesTheReferenceOnWindowsAboutTheLongestKeptNormalized) {
  Rng rng(31);
  const struct {
    std::int32_t window;
    bool join;
  } cases[] = {{quorlex::kNormalizedWindow, false},
               {quorlex::kNormalizedWindow + 1, false},
               {quorlex::kNormalizedWindow + 1, true}};
  for (const auto& t : cases) {
    ProfileInput c;
    c.rows = randomWalk(rng, t.window + 40);
    if (t.join) c.columns = noise(rng, t.window + 25);
    c.window = t.window;
    c.exclusion = 3;
    c.tonormalize = true;
    c.neighbours = 4;
    c.sides = !t.join;
    const Profiles expected = profilesBy(quorlex::findMatrixProfileLiteral, c);
    for (const int lanes : laneCounts())
      for (const int threads : {1, 3})
        EXPECT_EQ("", difference(expected, profilesBy(fastPass(lanes, threads), c), c.neighbours))
            << "m " << t.window << (t.join ? ", AB-join, " : ", ") << lanes << " lanes, "
            << threads << " threads";
  }
}

// Longer series than the generated inputs, with the automatic task sizes.
TEST(MatrixProfile, MatchesTheReferenceOnLongerSeries) {
  Rng rng(77);
  for (int n = 0; n < 8; ++n) {
    ProfileInput c;
    c.rows = n % 4 == 0 ? randomWalk(rng, 1500) : n % 4 == 1 ? noise(rng, 1500)
             : n % 4 == 2 ? largeOffset(rng, 1500) : repeats(rng, 1500);
    if (n >= 4) plantNonFinite(rng, c.rows);
    c.window = between(rng, 2, 64);
    c.exclusion = (c.window + 3) / 4;
    c.tonormalize = n % 2 == 0 || n == 3;
    for (const std::int64_t k : {1, 5}) {
      c.neighbours = k;
      c.sides = (n + k) % 3 != 0;
      const Profiles expected = expectedProfiles(c);
      for (const int lanes : laneCounts())
        for (const int threads : {1, 16}) {
          quorlex::ProfileOptions options;
          options.lanes = lanes;
          Profiles got = blankProfiles(searchOf(c), c.sides);
          quorlex::findMatrixProfile(searchOf(c), threads, quorlex::StopCheck(), resultsOf(got),
                                     options);
          EXPECT_EQ("", difference(expected, got, k))
              << "series " << n << ", k " << k << (c.sides ? " with sides, " : ", ") << lanes
              << " lanes, " << threads << " threads";
        }
    }
  }
}

}  // namespace
