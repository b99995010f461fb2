// The shared table of cases: inputs as a host user gives them and the four
// outputs every build must return, bit for bit.
#pragma once

#include <string>
#include <vector>

namespace quorlex_test {

struct Matrix {
  int rows = 0;
  int cols = 0;
  std::vector<double> rowMajor;  // value of row r, column c at r * cols + c
};

struct Case {
  std::string name;
  Matrix X;
  Matrix DB;
  double indX = 0.0;
  double earlyAbandon = 0.0;  // host values: 0 switches a feature on
  double tonormalize = 0.0;
  double expect[4] = {0.0, 0.0, 0.0, 0.0};  // posX, posDB, dist, operations
};

// Reads the table; throws std::runtime_error naming the line on a bad entry.
std::vector<Case> readCases(const std::string& path);

// A value token: "0x" and 16 hex digits for a bit pattern, else a decimal
// (nan, inf, -0 included).
double parseValue(const std::string& token);

// The bits of a double as 16 hex digits, for exact comparisons in messages.
std::string bitsOf(double value);

}  // namespace quorlex_test
