// The fast row-set routines against their straightforward references, bit for
// bit: the tiled copy from host columns into rows, and every normalization
// kernel this machine can run (and the one zNormalizeRows and normalizedCopy
// pick) on generated and adversarial rows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/kernels/kernels.h"
#include "core/row_set.h"
#include "tests/support/bits.h"
#include "tests/support/edge_values.h"

namespace {

using quorlex::NormalizeFunction;
using quorlex::TargetWrites;

using quorlex_test::exactly;
using quorlex_test::kInf;
using quorlex_test::kNaN;

double fromBits(std::uint64_t bits) {
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// Rows of `dimension` values each in a block of its own, with one guard value
// after the row that no routine may touch.
struct Rows {
  Rows(int rowCount, int dimension)
      : blocks(static_cast<std::size_t>(rowCount),
               std::vector<double>(static_cast<std::size_t>(dimension) + 1, kGuard)) {
    for (auto& block : blocks) pointers.push_back(block.data());
  }
  static constexpr double kGuard = -1234.5;
  std::vector<std::vector<double>> blocks;
  std::vector<double*> pointers;
};

// "" when every value and guard of the two sets has the same bits.
std::string difference(const Rows& expected, const Rows& actual) {
  for (std::size_t r = 0; r < expected.blocks.size(); ++r)
    for (std::size_t k = 0; k < expected.blocks[r].size(); ++k)
      if (!quorlex_test::sameBits(expected.blocks[r][k], actual.blocks[r][k]))
        return "row " + std::to_string(r) + ", value " + std::to_string(k) + ": expected " +
               exactly(expected.blocks[r][k]) + ", got " + exactly(actual.blocks[r][k]);
  return "";
}

// ---- The copy from column-major values into rows ----

TEST(CopyColumnsToRows, MatchesTheColumnByColumnLoopOnAnySlice) {
  std::mt19937_64 rng(20261222);
  std::uniform_int_distribution<int> rowsOf(0, 1100), small(0, 5), dimensionOf(0, 21);
  // Slices of more than 2^20 values, which take the tall tiles.
  const std::vector<std::pair<int, int>> large = {{1030, 1021}, {349526, 3}, {1200, 1000}};
  for (int n = 0; n < 400 + static_cast<int>(large.size()); ++n) {
    // Row counts across the tile heights, odd and even counts and column
    // counts, slices that start anywhere in a column.
    const bool isLarge = n >= 400;
    const int rowCount = isLarge ? large[n - 400].first : n % 4 == 0 ? small(rng) : rowsOf(rng);
    const int dimension = isLarge ? large[n - 400].second : dimensionOf(rng);
    const std::size_t firstRow = static_cast<std::size_t>(small(rng));
    const std::size_t leading = firstRow + static_cast<std::size_t>(rowCount + small(rng));
    // Arbitrary bit patterns (signalling NaNs among them) must come through unchanged.
    std::vector<double> values(leading * static_cast<std::size_t>(dimension));
    for (double& v : values) v = fromBits(rng());
    Rows expected(rowCount, dimension), actual(rowCount, dimension);
    quorlex::copyColumnsToRowsReference(values.data(), leading, firstRow,
                                        static_cast<std::size_t>(rowCount),
                                        static_cast<std::size_t>(dimension),
                                        expected.pointers.data());
    quorlex::copyColumnsToRows(values.data(), leading, firstRow, static_cast<std::size_t>(rowCount),
                               static_cast<std::size_t>(dimension), actual.pointers.data());
    const std::string diff = difference(expected, actual);
    ASSERT_EQ("", diff) << rowCount << " rows from row " << firstRow << " of " << leading
                        << ", dimension " << dimension;
  }
}

// ---- Z-normalization of many rows ----

struct Normalizer {
  std::string name;
  NormalizeFunction normalize;
  TargetWrites writes;
  void operator()(const double* const* source, double* const* target, int rowCount,
                  int dimension) const {
    normalize(source, target, rowCount, dimension, writes);
  }
};

// Every kernel this machine runs, and the one the row-set routines pick, each
// writing through the cache and streaming.
std::vector<Normalizer> normalizersUnderTest() {
  std::vector<std::pair<std::string, NormalizeFunction>> kernels;
  for (const quorlex::NormalizeKernel& k : quorlex::supportedNormalizeKernels()) {
    std::printf("normalization kernel under test: %s\n", k.name);
    kernels.push_back({k.name, k.normalize});
  }
  kernels.push_back({"picked", quorlex::selectNormalize()});
  std::vector<Normalizer> all;
  for (const auto& [name, normalize] : kernels) {
    all.push_back({name + ", cached", normalize, TargetWrites::kCached});
    all.push_back({name + ", streamed", normalize, TargetWrites::kStreamed});
  }
  return all;
}

// One row of an adversarial kind: its values as they would come from a user.
std::vector<double> generateRow(std::mt19937_64& rng, int dimension) {
  std::uniform_int_distribution<int> kindOf(0, 11), position(0, dimension > 0 ? dimension - 1 : 0);
  std::normal_distribution<double> normal(0.0, 1.0);
  const int kind = kindOf(rng);
  std::vector<double> row(static_cast<std::size_t>(dimension));
  const double scale = kind == 1 ? 1e300 : kind == 2 ? 1e-310 : kind == 3 ? 1e154 : 1.0;
  double level = normal(rng) * 100;
  for (double& v : row) {
    switch (kind) {
      case 4: v = 7.0; break;                        // constant: mean exact, deviation 0
      case 5: v = 0.1; break;                        // constant whose mean may round off it
      case 6: v = level += normal(rng); break;       // a random walk, as windows are
      case 7: v = std::ldexp(1.0, 52) + (rng() & 3); break;  // sums that round
      case 8: v = static_cast<double>(static_cast<int>(rng() % 5)) - 2.0; break;  // -0, ties
      default: v = normal(rng) * scale; break;
    }
  }
  if (dimension > 0) {
    if (kind == 9) row[static_cast<std::size_t>(position(rng))] = kNaN;
    if (kind == 10) row[static_cast<std::size_t>(position(rng))] = rng() % 2 ? kInf : -kInf;
    if (kind == 11) row[static_cast<std::size_t>(position(rng))] = -0.0;
  }
  return row;
}

// Runs every normalizer on `source`, into fresh rows and in place, against
// the reference; returns how many failed.
int expectSameAsReference(const std::vector<Normalizer>& normalizers,
                          const std::vector<std::vector<double>>& source, int dimension,
                          const std::string& what) {
  const int rowCount = static_cast<int>(source.size());
  Rows original(rowCount, dimension);
  for (int r = 0; r < rowCount; ++r)
    std::copy(source[r].begin(), source[r].end(), original.blocks[r].begin());
  Rows expected(rowCount, dimension);
  quorlex::zNormalizeRowsIntoReference(original.pointers.data(), expected.pointers.data(),
                                       rowCount, dimension);
  int failures = 0;
  for (const Normalizer& n : normalizers) {
    Rows into(rowCount, dimension), inPlace = original;
    for (int r = 0; r < rowCount; ++r) inPlace.pointers[r] = inPlace.blocks[r].data();
    const Rows before = original;
    n(original.pointers.data(), into.pointers.data(), rowCount, dimension);
    n(inPlace.pointers.data(), inPlace.pointers.data(), rowCount, dimension);
    for (const auto& [how, diff] :
         {std::pair<const char*, std::string>{"into new rows", difference(expected, into)},
          {"in place", difference(expected, inPlace)},
          {"source left as it was", difference(before, original)}}) {
      if (diff.empty()) continue;
      ADD_FAILURE() << n.name << ", " << what << ", " << rowCount << " rows of " << dimension
                    << ", " << how << ": " << diff;
      ++failures;
    }
  }
  return failures;
}

TEST(NormalizeRows, KernelsMatchTheReferenceOnGeneratedRows) {
  const std::vector<Normalizer> normalizers = normalizersUnderTest();
  std::mt19937_64 rng(0x2e70a11);
  // Dimensions around the lane and pair widths and beyond; row counts that
  // are and are not multiples of every group size.
  std::uniform_int_distribution<int> dimensionOf(0, 40), rowsOf(0, 37);
  int failures = 0;
  for (int n = 0; n < 3000 && failures < 10; ++n) {
    const int dimension = n % 10 == 0 ? 64 + n % 7 : dimensionOf(rng);
    const int rowCount = rowsOf(rng);
    std::vector<std::vector<double>> rows;
    for (int r = 0; r < rowCount; ++r) rows.push_back(generateRow(rng, dimension));
    failures += expectSameAsReference(normalizers, rows, dimension, "input " + std::to_string(n));
  }
}

TEST(NormalizeRows, KernelsMatchTheReferenceOnEdgeRows) {
  const std::vector<Normalizer> normalizers = normalizersUnderTest();
  struct EdgeCase {
    const char* name;
    std::vector<double> row;
  };
  // Each row is put among ordinary rows in every lane position.
  const std::vector<EdgeCase> cases = {
      {"one positive value", {5.0}},   {"one negative value", {-5.0}},
      {"one zero", {0.0}},             {"one negative zero", {-0.0}},
      {"one infinity", {-kInf}},       {"one NaN", {kNaN}},
      {"constant 7", {7, 7, 7}},       {"0.1 three times", {0.1, 0.1, 0.1}},
      {"0.1 ten times", std::vector<double>(10, 0.1)},
      {"NaN inside", {1, kNaN, 3, 4, 5}},
      {"infinities of both signs", {kInf, 1, -kInf, 2}},
      {"squares that overflow", {1e200, -1e200, 3e200, 0}},
      {"subnormals", {4.9e-324, 1e-320, -2e-310, 0}},
      {"huge and tiny", {1e308, 1e-308, -1e308, 5}},
      {"signalling NaN bits", {1, fromBits(0x7ff0000000000001ull), 2}},
  };
  for (const EdgeCase& c : cases) {
    const int dimension = static_cast<int>(c.row.size());
    for (int rowCount : {1, 2, 3, 5, 8, 13, 17}) {
      for (int at = 0; at < rowCount; ++at) {
        std::vector<std::vector<double>> rows;
        for (int r = 0; r < rowCount; ++r) {
          std::vector<double> plain(c.row.size());
          for (int k = 0; k < dimension; ++k) plain[k] = r * 3.0 - k * 0.25 + 0.5;
          rows.push_back(r == at ? c.row : plain);
        }
        expectSameAsReference(normalizers, rows, dimension, c.name);
      }
    }
  }
  // Sets with no rows, and rows with no values, are left alone.
  expectSameAsReference(normalizers, {}, 5, "no rows");
  expectSameAsReference(normalizers, std::vector<std::vector<double>>(9), 0, "empty rows");
}

// Streamed writes store a row's first and last partial cache lines plainly
// and its whole lines around the cache: target rows that start at every
// position of a line, with dimensions around a line's 8 values, packed in one
// buffer with guard values between them, none of which may change.
TEST(NormalizeRows, StreamedRowsAtEveryPositionOfACacheLine) {
  const std::vector<Normalizer> normalizers = normalizersUnderTest();
  std::mt19937_64 rng(0x51ee7);
  for (int dimension : {1, 2, 3, 7, 8, 9, 15, 16, 17, 23, 24, 25, 40, 63, 64, 65}) {
    const int rowCount = 21;  // every start position, several groups, a partial one
    std::vector<std::vector<double>> rows;
    for (int r = 0; r < rowCount; ++r) rows.push_back(generateRow(rng, dimension));
    // Row r starts r values past a line, its stride a whole number of lines.
    const std::size_t stride = (static_cast<std::size_t>(dimension) + 8 + 7) / 8 * 8 + 8;
    const std::size_t size = stride * static_cast<std::size_t>(rowCount);
    struct Packed {
      std::vector<double> storage;
      double* base;  // the first value at the start of a line
      std::vector<double*> pointers;
    };
    const auto packed = [&] {
      Packed p{std::vector<double>(size + 8, Rows::kGuard), nullptr, {}};
      p.base = p.storage.data();
      while (reinterpret_cast<std::uintptr_t>(p.base) % 64 != 0) ++p.base;
      for (int r = 0; r < rowCount; ++r) p.pointers.push_back(p.base + stride * r + r % 8);
      return p;
    };
    Rows source(rowCount, dimension);
    for (int r = 0; r < rowCount; ++r)
      std::copy(rows[r].begin(), rows[r].end(), source.blocks[r].begin());
    Packed expected = packed();
    quorlex::zNormalizeRowsIntoReference(source.pointers.data(), expected.pointers.data(),
                                         rowCount, dimension);
    for (const Normalizer& n : normalizers) {
      Packed actual = packed();
      n(source.pointers.data(), actual.pointers.data(), rowCount, dimension);
      for (std::size_t i = 0; i < size; ++i)
        ASSERT_EQ(0, std::memcmp(expected.base + i, actual.base + i, sizeof(double)))
            << n.name << ", dimension " << dimension << ", value " << i << " of the buffer";
    }
  }
}

TEST(NormalizeRows, RowSetRoutinesGiveTheReferenceBits) {
  std::mt19937_64 rng(99);
  for (int n = 0; n < 200; ++n) {
    // The first set holds more than 2^20 values: its copy is streamed.
    const int dimension = n == 0 ? 257 : static_cast<int>(rng() % 70);
    const int rowCount = n == 0 ? 4100 : static_cast<int>(rng() % 30);
    quorlex::OwnedRowSet source(quorlex::allocRows(rowCount, dimension), rowCount);
    for (int r = 0; r < rowCount; ++r) {
      const std::vector<double> row = generateRow(rng, dimension);
      std::copy(row.begin(), row.end(), source.get()[r]);
    }
    const quorlex::OwnedRowSet expected(
        quorlex::normalizedCopyReference(source.get(), rowCount, dimension), rowCount);
    const quorlex::OwnedRowSet copy(quorlex::normalizedCopy(source.get(), rowCount, dimension),
                                    rowCount);
    quorlex::zNormalizeRows(source.get(), rowCount, dimension);
    const std::size_t count = static_cast<std::size_t>(dimension);
    for (int r = 0; r < rowCount; ++r) {
      SCOPED_TRACE("input " + std::to_string(n) + ", row " + std::to_string(r));
      EXPECT_EQ(quorlex_test::bitsOf(expected.get()[r], count),
                quorlex_test::bitsOf(copy.get()[r], count)) << "normalizedCopy";
      EXPECT_EQ(quorlex_test::bitsOf(expected.get()[r], count),
                quorlex_test::bitsOf(source.get()[r], count)) << "zNormalizeRows";
    }
  }
}

}  // namespace
