#include "tests/support/scan_inputs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/row_set.h"
#include "tests/support/nearest_pair_bits.h"
#include "tests/support/edge_values.h"

namespace quorlex_test {

namespace {

template <typename T>
T pickFrom(std::mt19937_64& rng, const T* values, std::size_t count) {
  return values[std::uniform_int_distribution<std::size_t>(0, count - 1)(rng)];
}

int pickCount(std::mt19937_64& rng, int most) {
  // Around the vector widths (2, 4), groups (4, 8, 12) and blocks (8), or anything.
  static const int kEdges[] = {0,  1,  2,  3,  4,  5,  7,  8,  9,  11, 12,
                               13, 15, 16, 17, 23, 24, 25, 31, 32, 33};
  if (std::uniform_int_distribution<int>(0, 1)(rng) == 0) {
    const int edge = pickFrom(rng, kEdges, sizeof kEdges / sizeof kEdges[0]);
    if (edge <= most) return edge;
  }
  return std::uniform_int_distribution<int>(0, most)(rng);
}

std::vector<std::vector<double>> emptyRows(int rows, int dimension) {
  return std::vector<std::vector<double>>(rows, std::vector<double>(dimension));
}

// X and DB of the given row counts, every value drawn in turn.
template <typename Draw>
void fillBoth(ScanInput& in, int rowsX, int rowsDB, Draw draw) {
  in.X = emptyRows(rowsX, in.dimension);
  in.DB = emptyRows(rowsDB, in.dimension);
  for (auto* set : {&in.X, &in.DB})
    for (auto& row : *set)
      for (double& v : row) v = draw();
}

// A random walk cut into overlapping windows, each z-normalized: the data of
// a motif search.
std::vector<std::vector<double>> windows(std::mt19937_64& rng, int rows, int dimension) {
  std::normal_distribution<double> step(0.0, 1.0);
  std::vector<double> walk(rows + dimension);
  double level = 0.0;
  for (double& v : walk) v = level += step(rng);
  auto set = emptyRows(rows, dimension);
  for (int r = 0; r < rows; ++r) {
    for (int k = 0; k < dimension; ++k) set[r][k] = walk[r + k];
    quorlex::zNormalize(set[r].data(), 0, dimension);
  }
  return set;
}

void sprinkleSpecials(std::mt19937_64& rng, std::vector<std::vector<double>>& set, int oneIn) {
  std::uniform_int_distribution<int> chance(0, oneIn - 1);
  for (auto& row : set)
    for (double& v : row)
      if (chance(rng) == 0) v = pickEdgeValue(rng);
  // Now and then a whole row of NaN, as a constant window normalizes to.
  if (!set.empty() && chance(rng) < 3) {
    auto& row = set[std::uniform_int_distribution<std::size_t>(0, set.size() - 1)(rng)];
    for (double& v : row) v = kNaN;
  }
}

double pickIndX(std::mt19937_64& rng, int rowsDB) {
  const double choices[] = {-1.0, -0.0, 0.0, 1.0, rowsDB - 1.0, static_cast<double>(rowsDB),
                            2.5, kNaN, kInf, -kInf, 1e300, -2.0};
  if (std::uniform_int_distribution<int>(0, 3)(rng) == 0 && rowsDB > 0)
    return std::uniform_int_distribution<int>(0, rowsDB - 1)(rng);
  return pickFrom(rng, choices, sizeof choices / sizeof choices[0]);
}

quorlex::NearestPairResult runScan(const ScanInput& input, quorlex::ScanFunction scan) {
  std::vector<const double*> x, db;
  for (const auto& row : input.X) x.push_back(row.data());
  for (const auto& row : input.DB) db.push_back(row.data());
  return scan(x.data(), static_cast<std::int32_t>(x.size()), input.indX, db.data(),
              static_cast<std::int32_t>(db.size()), input.dimension, input.earlyAbandon,
              quorlex::StopCheck{});
}

}  // namespace

ScanInput generateScanInput(std::mt19937_64& rng) {
  ScanInput in;
  // Mostly small; one in eight large enough for many groups and blocks.
  const bool large = std::uniform_int_distribution<int>(0, 7)(rng) == 0;
  const int rowsX = pickCount(rng, large ? 40 : 34);
  const int rowsDB = pickCount(rng, large ? 200 : 40);
  in.dimension = pickCount(rng, large ? 140 : 40);
  in.indX = pickIndX(rng, rowsDB);
  in.earlyAbandon = std::uniform_int_distribution<int>(0, 1)(rng) == 0;
  const int d = in.dimension;
  std::normal_distribution<double> gauss(0.0, 1.0);
  switch (std::uniform_int_distribution<int>(0, 4)(rng)) {
    case 0: {  // small integers: exact ties, running sums equal to the best
      std::uniform_int_distribution<int> small(-2, 2);
      fillBoth(in, rowsX, rowsDB, [&] { return small(rng); });
      sprinkleSpecials(rng, in.X, 200);
      sprinkleSpecials(rng, in.DB, 200);
      break;
    }
    case 1: {  // near-ties: every pair is the same distance before rounding, so
               // only the order and rounding of each sum picks the winner
      std::vector<double> base(d), diff(d);
      for (int k = 0; k < d; ++k) {
        base[k] = gauss(rng);
        diff[k] = gauss(rng) * 0.25;
      }
      in.X = emptyRows(rowsX, d);
      for (auto& row : in.X) row = base;
      in.DB = emptyRows(rowsDB, d);
      for (auto& row : in.DB) {
        std::shuffle(diff.begin(), diff.end(), rng);
        for (int k = 0; k < d; ++k)
          row[k] = base[k] + (std::uniform_int_distribution<int>(0, 1)(rng) ? diff[k] : -diff[k]);
      }
      break;
    }
    case 2:  // the motif search's data
      in.X = windows(rng, rowsX, d);
      in.DB = windows(rng, rowsDB, d);
      break;
    case 3: {  // noise with values that poison or overflow sums
      fillBoth(in, rowsX, rowsDB, [&] { return gauss(rng); });
      sprinkleSpecials(rng, in.X, 30);
      sprinkleSpecials(rng, in.DB, 30);
      break;
    }
    default: {  // DB holds copies of X rows, some nudged by one bit: exact and near matches
      in.X = windows(rng, rowsX, d);
      in.DB = windows(rng, rowsDB, d);
      for (auto& row : in.DB) {
        if (rowsX == 0 || std::uniform_int_distribution<int>(0, 2)(rng) == 0) continue;
        row = in.X[std::uniform_int_distribution<int>(0, rowsX - 1)(rng)];
        if (d > 0 && std::uniform_int_distribution<int>(0, 1)(rng) == 0) {
          double& v = row[std::uniform_int_distribution<int>(0, d - 1)(rng)];
          v = std::nextafter(v, kInf);
        }
      }
      break;
    }
  }
  return in;
}

ScanInput decodeScanInput(const std::uint8_t* data, std::size_t size) {
  std::size_t at = 0;
  auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
  ScanInput in;
  const int rowsX = next() % 20;
  const int rowsDB = next() % 40;
  in.dimension = next() % 40;
  const std::uint8_t flags = next();
  in.earlyAbandon = (flags & 1) != 0;
  const double indXChoices[] = {-1.0, -0.0, 0.0, 1.0, 2.0, 2.5, kNaN, kInf};
  in.indX = (flags & 8) != 0 ? static_cast<double>(next() % 41) : indXChoices[(flags >> 1) & 3];
  const bool rawDoubles = (flags & 16) != 0;
  auto value = [&]() -> double {
    if (rawDoubles) {
      std::uint64_t b = 0;
      for (int i = 0; i < 8; ++i) b = b << 8 | next();
      double v;
      std::memcpy(&v, &b, sizeof v);
      return v;
    }
    // One byte: a small integer (ties), now and then a special value.
    const std::uint8_t b = next();
    if (b >= 256 - kEdgeValueCount) return kEdgeValues[b - (256 - kEdgeValueCount)];
    return static_cast<double>(b % 5) - 2.0;
  };
  fillBoth(in, rowsX, rowsDB, value);
  return in;
}

std::string compareWithReference(const ScanInput& input, quorlex::ScanFunction kernel) {
  const std::string differences = pairDifference(
      runScan(input, quorlex::scanNearestPairReference), runScan(input, kernel), "kernel");
  if (differences.empty()) return differences;
  char shape[160];
  std::snprintf(shape, sizeof shape, "(X %zu rows, DB %zu rows, dimension %d, indX %.17g, %s)",
                input.X.size(), input.DB.size(), input.dimension, input.indX,
                input.earlyAbandon ? "early abandoning" : "no early abandoning");
  return differences + shape;
}

}  // namespace quorlex_test
