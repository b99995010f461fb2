// Writes the generated tables: seeded generated inputs in the format of the
// shared tables, with the results of the core's straightforward searches
// run directly on them: quorlex's, each in all four switch settings, and
// quorlex_nn's, with left-out ranges of every kind. The Octave tests and the
// Windows test hosts hold the modules to these results.
//
//   generate_tables TABLE_FILE NEIGHBOUR_TABLE_FILE
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/support/bits.h"
#include "tests/support/core_oracle.h"
#include "tests/support/generated_inputs.h"
#include "tests/support/tables.h"

namespace {

using quorlex_test::Matrix;
using quorlex_test::Values;

std::string hex(double value) { return "0x" + quorlex_test::bitsOf(value); }

double pick(std::mt19937_64& random, const std::vector<double>& choices) {
  return choices[std::uniform_int_distribution<std::size_t>(0, choices.size() - 1)(random)];
}

void writeMatrix(std::FILE* out, const char* name, const Matrix& m) {
  std::fprintf(out, "%s %d %d", name, m.rows, m.cols);
  for (const double v : m.rowMajor) std::fprintf(out, " %s", hex(v).c_str());
  std::fprintf(out, "\n");
}

// One data set in the four settings; each switch given as a host value
// chosen among those that switch it on (0, -0) or off.
void writeEntries(std::FILE* out, std::mt19937_64& random, int set, const Matrix& X,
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

void writeValues(std::FILE* out, const char* name, const std::vector<double>& values) {
  std::fprintf(out, "%s %zu", name, values.size());
  for (const double v : values) std::fprintf(out, " %s", hex(v).c_str());
  std::fprintf(out, "\n");
}

// quorlex_nn's generated table: X and DB of every shape (0 and 1 row, 0 and
// 1 column), DB now and then X itself, each bound a scalar or one value per
// row, the switches in all four settings, each with k = 1 (left out) and a
// k from 2 to more than DB has.
void writeNeighbourEntries(std::FILE* out, std::mt19937_64& random) {
  std::uniform_int_distribution<int> count(0, 9);
  int set = 0;
  const std::vector<double> onValues{0.0, -0.0};
  const std::vector<double> offValues{1.0, -1.0, 0.5, std::numeric_limits<double>::quiet_NaN()};
  for (const Values kind : {Values::walk, Values::ties, Values::special}) {
    for (int k = 0; k < 16; ++k, ++set) {
      const bool sameArray = k % 4 == 3;
      const int rowsX = k < 3 ? k : count(random);
      const int rowsDB = sameArray ? rowsX : count(random);
      const int dimension = k % 8 == 1 ? 0 : (k % 8 == 2 ? 1 : count(random));
      const Matrix X = quorlex_test::generateMatrix(random, rowsX, dimension, kind);
      const Matrix DB = sameArray ? X : quorlex_test::generateMatrix(random, rowsDB, dimension + count(random) % 3, kind);
      std::vector<double> from, to;
      for (int i = 0; i < rowsX; ++i) {
        const auto [f, t] = quorlex_test::pickLeftOutRange(random, rowsDB);
        from.push_back(f);
        to.push_back(t);
      }
      if (rowsX == 0 || count(random) < 3) from.assign(1, rowsX > 0 ? from[0] : 1.0);
      if (rowsX == 0 || count(random) < 3) to.assign(1, rowsX > 0 ? to[0] : 3.0);
      const std::uint64_t kMore = 2 + static_cast<std::uint64_t>(count(random)) % (rowsDB + 3);
      for (const std::uint64_t nearest : {std::uint64_t{1}, kMore}) {
        for (const bool earlyAbandon : {true, false}) {
          for (const bool tonormalize : {true, false}) {
            const std::vector<double> r = quorlex_test::neighboursWithReference(
                X, DB, from, to, earlyAbandon, tonormalize, nearest);
            std::fprintf(out, "neighbours generated-%d-earlyAbandon-%s-tonormalize-%s-k-%llu\n",
                         set, earlyAbandon ? "on" : "off", tonormalize ? "on" : "off",
                         static_cast<unsigned long long>(nearest));
            writeMatrix(out, "X", X);
            if (sameArray)
              std::fprintf(out, "DB X\n");
            else
              writeMatrix(out, "DB", DB);
            writeValues(out, "excludeFrom", from);
            writeValues(out, "excludeTo", to);
            std::fprintf(out, "earlyAbandon %s\ntonormalize %s\n",
                         hex(pick(random, earlyAbandon ? onValues : offValues)).c_str(),
                         hex(pick(random, tonormalize ? onValues : offValues)).c_str());
            if (nearest > 1)
              std::fprintf(out, "k %llu\n", static_cast<unsigned long long>(nearest));
            std::fprintf(out, "expect");
            for (const double v : r) std::fprintf(out, " %s", hex(v).c_str());
            std::fprintf(out, "\n\n");
          }
        }
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: generate_tables TABLE_FILE NEIGHBOUR_TABLE_FILE\n");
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
      const Matrix X = quorlex_test::generateMatrix(random, rowsX, dimension, kind);
      const Matrix DB = quorlex_test::generateMatrix(random, rowsDB, dimension + extraColumns, kind);
      const double someRow = rowsDB > 0 ? std::uniform_int_distribution<int>(0, rowsDB - 1)(random) : 0;
      const double indX = pick(random, {-1.0, someRow, someRow, static_cast<double>(rowsDB), 2.5,
                                        -0.0, std::numeric_limits<double>::quiet_NaN()});
      writeEntries(out, random, set, X, DB, indX);
    }
  }
  // Two larger sets, where early abandoning has work to save.
  for (int k = 0; k < 2; ++k, ++set) {
    const Matrix X = quorlex_test::generateMatrix(random, 40, 24, Values::walk);
    const Matrix DB = quorlex_test::generateMatrix(random, 60, 24, Values::walk);
    writeEntries(out, random, set, X, DB, k == 0 ? -1.0 : 17.0);
  }
  if (std::fclose(out) != 0) return 1;
  std::FILE* neighbours = std::fopen(argv[2], "w");
  if (neighbours == nullptr) {
    std::perror(argv[2]);
    return 1;
  }
  writeNeighbourEntries(neighbours, random);
  return std::fclose(neighbours) == 0 ? 0 : 1;
}
