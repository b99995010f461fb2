// Generated inputs as a host user gives them, for the gateway tests and the
// generated tables (tests/tables/generate_tables.cpp).
#pragma once

#include <random>
#include <utility>

#include "tests/support/edge_values.h"
#include "tests/support/tables.h"

namespace quorlex_test {

// Values drawn evenly from [-4, 4).
inline Matrix uniformMatrix(std::mt19937_64& random, int rows, int cols) {
  std::uniform_real_distribution<double> value(-4.0, 4.0);
  Matrix m{rows, cols, {}};
  for (int k = 0; k < rows * cols; ++k) m.rowMajor.push_back(value(random));
  return m;
}

enum class Values { walk, ties, special };

// Rows of random walks, of small integers (many ties), or of walks with
// the special values mixed in.
inline Matrix generateMatrix(std::mt19937_64& random, int rows, int cols, Values kind) {
  std::uniform_real_distribution<double> step(-1.0, 1.0);
  std::uniform_int_distribution<int> small(-2, 2);
  std::uniform_int_distribution<int> percent(0, 99);
  Matrix m{rows, cols, {}};
  for (int r = 0; r < rows; ++r) {
    double level = 10.0 * step(random);
    for (int c = 0; c < cols; ++c) {
      level += step(random);
      double value = kind == Values::ties ? small(random) : level;
      if (kind == Values::special && percent(random) < 12) value = pickEdgeValue(random);
      m.rowMajor.push_back(value);
    }
  }
  return m;
}

// One row's left-out range [from, to) of quorlex_nn of every kind: none,
// one row, a run, empty or reversed, NaN at either end, past either end,
// every row.
inline std::pair<double, double> pickLeftOutRange(std::mt19937_64& random, int rowsDB) {
  const double k = rowsDB > 0 ? std::uniform_int_distribution<int>(0, rowsDB - 1)(random) : 0;
  const double n = rowsDB;
  const std::pair<double, double> ranges[] = {
      {-1, -1},   {k, k + 1},    {k - 2, k + 3}, {k, k},         {k + 2, k},    {kNaN, k + 1},
      {k, kNaN},  {-5, k + 0.5}, {k - 0.5, n + 7}, {-kInf, kInf}, {0, n}};
  return ranges[std::uniform_int_distribution<int>(0, 10)(random)];
}

}  // namespace quorlex_test
