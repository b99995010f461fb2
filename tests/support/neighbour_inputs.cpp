/*
 * Builds random nearest-neighbour searches, runs them through a kernel or the reference scan, and
 * names the first place where two results differ in their bits. A generator fills the storage and
 * the bounds but leaves k at 1; a caller that wants another k sets it, for example from pickK,
 * before asking for a result, since k fixes the result's size. The search passed to the kernels
 * only points into that storage, so the input must stay alive and unchanged during a run. Draws
 * come from the caller's generator in sequence, so adding or moving one changes every later input
 * of the same seed.
 */
#include "tests/support/neighbour_inputs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tests/support/bits.h"
#include "tests/support/scan_inputs.h"
#include "tests/support/edge_values.h"

namespace quorlex_test {

namespace {

// Cells that have no value in `rows` keep `beyond`. Two rows of one value, a and b, laid out in 2
// columns give a, b, beyond, beyond.
std::vector<double> columnMajor(const std::vector<std::vector<double>>& rows, int columns,
                                double beyond) {
  std::vector<double> values(rows.size() * static_cast<std::size_t>(columns), beyond);
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (int c = 0; c < columns && c < static_cast<int>(rows[r].size()); ++c)
      values[static_cast<std::size_t>(c) * rows.size() + r] = rows[r][c];
  return values;
}

// Bounds of every kind: leave-one-out, exclusion zones, ranges touching or
// past either end, fractions, NaN, infinities, empty and reversed ranges,
// every row left out; one per row or one for all.
void pickBounds(std::mt19937_64& rng, NeighbourInput& c) {
  // Kinds 0 to 3 have their own case; 4, 5 and 6 share the default, so three draws in seven take
  // both bounds freely.
  std::uniform_int_distribution<int> kind(0, 6);
  const double n = c.rowsDB;
  const double loose[] = {kNaN, -kInf, kInf,    -1.0, -0.0,    0.0,   0.5,
                          1.0,  2.5,   n - 1.0, n,    n + 3.0, 1e300, -1e300};
  // One time in three a value from the table, otherwise a whole number from 2 below DB's first row
  // to 2 above its row count.
  auto anyBound = [&] {
    if (std::uniform_int_distribution<int>(0, 2)(rng) == 0)
      return loose[std::uniform_int_distribution<int>(0, 13)(rng)];
    return static_cast<double>(std::uniform_int_distribution<int>(-2, c.rowsDB + 2)(rng));
  };
  const bool perRow = std::uniform_int_distribution<int>(0, 3)(rng) != 0;
  // At least one bound even when X has no rows, so that count - 1 below cannot wrap around.
  const std::size_t count = perRow ? static_cast<std::size_t>(std::max(c.rowsX, 1)) : 1;
  c.from.assign(count, 0.0);
  c.to.assign(count, 0.0);
  const int k = kind(rng);
  // Drawn for every kind, used or not. A zone of 2 at row 5 gives 3 to 8, which leaves out rows 3
  // to 7, as the upper bound is exclusive.
  const double zone = std::uniform_int_distribution<int>(0, 5)(rng);
  for (std::size_t i = 0; i < count; ++i) {
    const double row = static_cast<double>(i);
    switch (k) {
      case 0:  // leave-one-out
        c.from[i] = row;
        c.to[i] = row + 1.0;
        break;
      case 1:  // an exclusion zone
        c.from[i] = row - zone;
        c.to[i] = row + zone + 1.0;
        break;
      case 2:  // every row
        c.from[i] = -kInf;
        c.to[i] = kInf;
        break;
      case 3:  // none
        c.from[i] = anyBound();
        // Copied, not drawn again: equal bounds make the range empty wherever it lies.
        c.to[i] = c.from[i];
        break;
      default:
        c.from[i] = anyBound();
        c.to[i] = anyBound();
        break;
    }
  }
  // Now and then one row's bound goes NaN or spans all of DB.
  if (std::uniform_int_distribution<int>(0, 3)(rng) == 0) {
    // With a single shared bound this changes the range of all rows.
    const std::size_t i = std::uniform_int_distribution<std::size_t>(0, count - 1)(rng);
    if (std::uniform_int_distribution<int>(0, 1)(rng) == 0)
      c.from[i] = kNaN;
    else
      c.to[i] = n;
  }
}

}  // namespace

// When X is DB, both pointers are the same and X's own vector is not read. A bound vector longer
// than 1 is passed as one per row; a single value serves all rows, which is also right for an X of
// one row.
quorlex::NeighbourSearch NeighbourInput::search() const {
  return quorlex::NeighbourSearch{sameArray ? DB.data() : X.data(),
                                  rowsX,
                                  DB.data(),
                                  rowsDB,
                                  dimension,
                                  from.data(),
                                  from.size() > 1,
                                  to.data(),
                                  to.size() > 1,
                                  earlyAbandon,
                                  tonormalize,
                                  k};
}

// Each row has k positions, k distances and one operation count: 300 rows with k 2 need 1500
// values. The casts come first so that the product is not formed in 32 bits.
std::size_t NeighbourInput::resultSize() const {
  return static_cast<std::size_t>(rowsX) * static_cast<std::size_t>(2 * k + 1);
}

std::string NeighbourInput::describe() const {
  char text[220];
  // snprintf cuts the text at the buffer's size. k is cast because the type behind uint64_t
  // differs between platforms while %llu does not.
  std::snprintf(text, sizeof text, "X %d rows%s, DB %d rows, dimension %d, %s bounds, %s, %s, k %llu",
                rowsX, sameArray ? " (DB itself)" : "", rowsDB, dimension,
                from.size() > 1 ? "per-row" : "scalar",
                earlyAbandon ? "early abandoning" : "no early abandoning",
                tonormalize ? "normalized" : "as they are", static_cast<unsigned long long>(k));
  return text;
}

// X and DB from the kernels' adversarial generator, or X as DB itself.
NeighbourInput smallNeighbourInput(std::mt19937_64& rng) {
  const quorlex_test::ScanInput in = quorlex_test::generateScanInput(rng);
  NeighbourInput c;
  c.dimension = in.dimension;
  c.rowsDB = static_cast<std::int32_t>(in.DB.size());
  c.sameArray = std::uniform_int_distribution<int>(0, 3)(rng) == 0;
  c.rowsX = c.sameArray ? c.rowsDB : static_cast<std::int32_t>(in.X.size());
  // A shared array must be exactly as wide as the dimension, so only a separate DB gets extra
  // columns.
  const int extraColumns = c.sameArray ? 0 : std::uniform_int_distribution<int>(0, 2)(rng);
  // The extra columns hold NaN, so a kernel that reads them by mistake is likely to show it in its
  // result.
  c.DB = columnMajor(in.DB, c.dimension + extraColumns, kNaN);
  if (!c.sameArray) c.X = columnMajor(in.X, c.dimension, 0.0);
  c.earlyAbandon = in.earlyAbandon;
  c.tonormalize = std::uniform_int_distribution<int>(0, 2)(rng) == 0;
  // Must follow the row counts, which decide how many bounds there are and where they fall.
  pickBounds(rng, c);
  return c;
}

// Enough rows for many pieces on many threads: windows of one random walk
// (a matrix profile when X is DB), now and then poisoned with NaN and
// infinities, or copied with a one-bit nudge for near-ties.
NeighbourInput tallNeighbourInput(std::mt19937_64& rng) {
  NeighbourInput c;
  c.dimension = std::uniform_int_distribution<int>(1, 70)(rng);
  c.rowsDB = std::uniform_int_distribution<int>(100, 400)(rng);
  c.sameArray = std::uniform_int_distribution<int>(0, 1)(rng) == 0;
  c.rowsX = c.sameArray ? c.rowsDB : std::uniform_int_distribution<int>(1, 300)(rng);
  std::normal_distribution<double> step(0.0, 1.0);
  auto windows = [&](int rows) {
    // Row r takes walk[r] to walk[r + dimension - 1], so the last index used is rows + dimension -
    // 2. Adjacent rows share all but one of their values.
    std::vector<double> walk(static_cast<std::size_t>(rows + c.dimension));
    double level = 0.0;
    for (double& v : walk) v = level += step(rng);
    std::vector<std::vector<double>> set(rows, std::vector<double>(c.dimension));
    for (int r = 0; r < rows; ++r)
      for (int k = 0; k < c.dimension; ++k) set[r][k] = walk[r + k];
    return set;
  };
  auto db = windows(c.rowsDB);
  auto x = windows(c.rowsX);
  // About one value in a thousand: a DB of 400 rows of 70 gets some 28 of them.
  std::uniform_int_distribution<int> oneIn(0, 999);
  for (auto* set : {&db, &x})
    for (auto& row : *set)
      for (double& v : row)
        if (oneIn(rng) == 0) v = pickEdgeValue(rng);
  for (auto& row : db) {
    // About one DB row in ten becomes a copy of an X row. A self-join skips this, as its X is not
    // the separate set x.
    if (c.sameArray || std::uniform_int_distribution<int>(0, 9)(rng) != 0) continue;
    row = x[std::uniform_int_distribution<int>(0, c.rowsX - 1)(rng)];
    double& v = row[std::uniform_int_distribution<int>(0, c.dimension - 1)(rng)];
    // Moves v to the next double above it; a NaN or a positive infinity stays as it is.
    v = std::nextafter(v, kInf);
  }
  c.DB = columnMajor(db, c.dimension, kNaN);
  if (!c.sameArray) c.X = columnMajor(x, c.dimension, 0.0);
  c.earlyAbandon = std::uniform_int_distribution<int>(0, 2)(rng) != 0;
  c.tonormalize = std::uniform_int_distribution<int>(0, 1)(rng) == 0;
  pickBounds(rng, c);
  return c;
}

std::uint64_t pickK(std::mt19937_64& rng, const NeighbourInput& c) {
  const std::uint64_t rows = static_cast<std::uint64_t>(c.rowsDB);
  switch (std::uniform_int_distribution<int>(0, 4)(rng)) {
    case 0:
      return 1;
    case 1:
      return std::uniform_int_distribution<std::uint64_t>(2, 4)(rng);
    case 2:  // about as many as DB has, so that some rows have fewer to compare
      // Signed arithmetic, so that 1 row minus 2 gives -1 and is raised to 2; unsigned it would
      // wrap to a huge k.
      return static_cast<std::uint64_t>(std::max<std::int64_t>(
          2, c.rowsDB - std::uniform_int_distribution<std::int64_t>(0, 2)(rng)));
    case 3:
      // More than DB has, so no row can fill its lists.
      return rows + std::uniform_int_distribution<std::uint64_t>(1, 5)(rng);
    default:
      return std::uniform_int_distribution<std::uint64_t>(2, 12)(rng);
  }
}

std::vector<double> referenceNeighbours(const NeighbourInput& c) {
  std::vector<double> out(c.resultSize());
  quorlex::findNearestNeighboursReference(c.search(), out.data());
  return out;
}

std::vector<double> runNeighbours(const NeighbourInput& c, const quorlex::NeighbourKernel& kernel,
                                  const quorlex::SplitOptions& split,
                                  const quorlex::StopCheck& stop) {
  // The reference result starts from zeros instead, so a row that neither run writes still
  // differs.
  std::vector<double> out(c.resultSize(), -12345.0);
  quorlex::findNearestNeighboursWith(kernel, c.search(), split, stop, out.data());
  return out;
}

quorlex::SplitOptions onThreads(int count) {
  quorlex::SplitOptions split;
  split.threads = count;
  return split;
}

// "" when the bits agree, else the first differing row.
std::string neighbourDifference(const std::vector<double>& expected,
                                const std::vector<double>& actual, std::size_t columns) {
  // The bit comparison reads as many values from both, so the sizes must agree first.
  if (actual.size() != expected.size()) return "result sizes differ";
  const std::size_t at = firstBitDifference(expected.data(), actual.data(), expected.size());
  // Two empty results also end here, before the divisions below.
  if (at == expected.size()) return "";
  // Results lie column by column, so the remainder is the row and the quotient the column. With 4
  // rows and 5 columns (k 2), index 14 is row 2, column 3, which is dist_2.
  const std::size_t n = expected.size() / columns, row = at % n, column = at / n;
  const std::size_t k = columns / 2;
  const std::string field = column + 1 == columns ? "operations"
                            : column < k          ? "posDB_" + std::to_string(column + 1)
                                                  : "dist_" + std::to_string(column - k + 1);
  return "row " + std::to_string(row) + ", " + field + ": reference " + exactly(expected[at]) +
         ", got " + exactly(actual[at]);
}

std::vector<quorlex::NeighbourKernel> neighbourKernelsUnderTest() {
  std::vector<quorlex::NeighbourKernel> kernels = quorlex::supportedNeighbourKernels();
  // Added last, so the list is never empty, even where no fast kernel is supported.
  kernels.push_back(quorlex::referenceNeighbourKernel());
  return kernels;
}

NeighbourInput bigNeighbourInput(std::int32_t rows) {
  // A fixed seed, so each call with the same `rows` gives the same input.
  std::mt19937_64 rng(3);
  NeighbourInput c = tallNeighbourInput(rng);
  c.rowsDB = c.rowsX = rows;
  c.dimension = 64;
  c.sameArray = true;
  // The storage must be sized anew because rows and dimension were replaced; the loop below then
  // overwrites every value.
  c.DB.resize(static_cast<std::size_t>(c.rowsDB) * c.dimension);
  double level = 0.0;
  std::normal_distribution<double> step(0.0, 1.0);
  for (double& v : c.DB) v = level += step(rng);
  // One value each, so search() passes both as shared by all rows, and the vectors need not follow
  // `rows`.
  c.from = {-2.0};
  c.to = {3.0};
  c.earlyAbandon = false;
  c.tonormalize = true;
  return c;
}

// A plain function pointer carries no object, so check() passes the StopAfter along as `self`. It
// must outlive the run.
bool StopAfter::requested(void* self) {
  StopAfter& s = *static_cast<StopAfter*>(self);
  if (std::this_thread::get_id() != s.caller) s.askedElsewhere = true;
  // Counts first, then compares: with k 3 the answers are no, no, yes, and yes ever after, as the
  // count only grows. The atomic increment gives each question its own number even when threads
  // ask at once.
  return ++s.asked >= s.k;
}

}  // namespace quorlex_test
