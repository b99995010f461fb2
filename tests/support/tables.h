// The tables of inputs as a host user gives them with the outputs every
// build must return, bit for bit: the shared tables (tests/tables/) and the
// generated ones (tests/tables/generate_tables.cpp).
#pragma once

#include <string>
#include <vector>

namespace quorlex_test {

struct Matrix {
  int rows = 0;
  int cols = 0;
  std::vector<double> rowMajor;  // value of row r, column c at r * cols + c
};

struct TableEntry {
  std::string name;
  Matrix X;
  Matrix DB;
  double indX = 0.0;
  double earlyAbandon = 0.0;  // host values: 0 switches a feature on
  double tonormalize = 0.0;
  double expect[4] = {0.0, 0.0, 0.0, 0.0};  // posX, posDB, dist, operations
};

// Reads a table of quorlex's entries; throws std::runtime_error naming the
// line of a bad one.
std::vector<TableEntry> readTable(const std::string& path);

// An entry of a table of quorlex_nn: its six inputs as a host user gives them (a bound of
// one value is a scalar, of X.rows values a vector) and the X.rows-by-3
// result, row by row.
struct NeighbourTableEntry {
  std::string name;
  Matrix X;
  Matrix DB;
  bool sameArray = false;  // DB is X itself, one host array passed twice
  std::vector<double> excludeFrom;
  std::vector<double> excludeTo;
  double earlyAbandon = 0.0;  // host values: 0 switches a feature on
  double tonormalize = 0.0;
  double k = 1.0;       // passed as a seventh input only when the entry gives it
  bool kGiven = false;
  std::vector<double> expect;  // posDB_1..k, dist_1..k, operations of row 0, then row 1, ...
};

// Reads a table of quorlex_nn's entries:
//   neighbours NAME
//   X rows cols values...          (as for readTable)
//   DB rows cols values...   or    DB X   (the same host array as X)
//   excludeFrom count values...    excludeTo count values...
//   earlyAbandon v                 tonormalize v
//   k v                            (optional, before expect; 1 when not given)
//   expect values...               (X.rows * (2k + 1) of them, row by row)
std::vector<NeighbourTableEntry> readNeighbourTable(const std::string& path);

// A value token: "0x" and 16 hex digits for a bit pattern, else a decimal
// (nan, inf, -0 included).
double parseValue(const std::string& token);

}  // namespace quorlex_test
