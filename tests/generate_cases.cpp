// Writes seeded generated inputs in the format of the shared table, each in
// all four switch settings, with the results of the core run directly on
// them. The Octave tests hold the loaded module to these results.
//
//   generate_cases OUTPUT_FILE
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/case_table.h"
#include "tests/core_oracle.h"

namespace {

using quorlex_test::Matrix;

std::string hex(double value) { return "0x" + quorlex_test::bitsOf(value); }

double pick(std::mt19937_64& random, const std::vector<double>& choices) {
  return choices[std::uniform_int_distribution<std::size_t>(0, choices.size() - 1)(random)];
}

enum class Values { walk, ties, special };

// Rows of random walks, of small integers (many ties), or of walks with
// non-finite, signed-zero, subnormal and overflowing values mixed in.
Matrix generate(std::mt19937_64& random, int rows, int cols, Values kind) {
  std::uniform_real_distribution<double> step(-1.0, 1.0);
  std::uniform_int_distribution<int> small(-2, 2);
  std::uniform_int_distribution<int> percent(0, 99);
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<double> specials{std::numeric_limits<double>::quiet_NaN(), inf, -inf, -0.0,
                                     0.0, std::numeric_limits<double>::denorm_min(), 1e200, -1e200};
  Matrix m{rows, cols, {}};
  for (int r = 0; r < rows; ++r) {
    double level = 10.0 * step(random);
    for (int c = 0; c < cols; ++c) {
      level += step(random);
      double value = level;
      if (kind == Values::ties) value = small(random);
      if (kind == Values::special && percent(random) < 12) value = pick(random, specials);
      m.rowMajor.push_back(value);
    }
  }
  return m;
}

void writeMatrix(std::FILE* out, const char* name, const Matrix& m) {
  std::fprintf(out, "%s %d %d", name, m.rows, m.cols);
  for (const double v : m.rowMajor) std::fprintf(out, " %s", hex(v).c_str());
  std::fprintf(out, "\n");
}

// One data set in the four settings; each switch given as a host value
// chosen among those that switch it on (0, -0) or off.
void writeCases(std::FILE* out, std::mt19937_64& random, int set, const Matrix& X,
                const Matrix& DB, double indX) {
  const std::vector<double> onValues{0.0, -0.0};
  const std::vector<double> offValues{1.0, -1.0, 0.5, 7.0, std::numeric_limits<double>::denorm_min(),
                                      std::numeric_limits<double>::quiet_NaN()};
  for (const bool earlyAbandon : {true, false}) {
    for (const bool tonormalize : {true, false}) {
      const double hostEarlyAbandon = pick(random, earlyAbandon ? onValues : offValues);
      const double hostTonormalize = pick(random, tonormalize ? onValues : offValues);
      const quorlex::NearestPairResult r =
          quorlex_test::searchWithReference(X, DB, indX, earlyAbandon, tonormalize);
      std::fprintf(out, "case generated-%d-earlyAbandon-%s-tonormalize-%s\n", set,
                   earlyAbandon ? "on" : "off", tonormalize ? "on" : "off");
      writeMatrix(out, "X", X);
      writeMatrix(out, "DB", DB);
      std::fprintf(out, "indX %s\nearlyAbandon %s\ntonormalize %s\nexpect %s %s %s %s\n\n",
                   hex(indX).c_str(), hex(hostEarlyAbandon).c_str(), hex(hostTonormalize).c_str(),
                   hex(r.posX).c_str(), hex(r.posDB).c_str(), hex(r.dist).c_str(),
                   hex(r.operations).c_str());
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: generate_cases OUTPUT_FILE\n");
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::mt19937_64 random(20261222);
  std::uniform_int_distribution<int> count(0, 9);
  int set = 0;
  for (const Values kind : {Values::walk, Values::ties, Values::special}) {
    for (int k = 0; k < 16; ++k, ++set) {
      const int rowsX = count(random), rowsDB = count(random), dimension = count(random);
      const int extraColumns = count(random) % 3;  // a wider DB is only read in part
      const Matrix X = generate(random, rowsX, dimension, kind);
      const Matrix DB = generate(random, rowsDB, dimension + extraColumns, kind);
      const double someRow = rowsDB > 0 ? std::uniform_int_distribution<int>(0, rowsDB - 1)(random) : 0;
      const double indX = pick(random, {-1.0, someRow, someRow, static_cast<double>(rowsDB), 2.5,
                                        -0.0, std::numeric_limits<double>::quiet_NaN()});
      writeCases(out, random, set, X, DB, indX);
    }
  }
  // Two larger sets, where early abandoning has work to save.
  for (int k = 0; k < 2; ++k, ++set) {
    const Matrix X = generate(random, 40, 24, Values::walk);
    const Matrix DB = generate(random, 60, 24, Values::walk);
    writeCases(out, random, set, X, DB, k == 0 ? -1.0 : 17.0);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
