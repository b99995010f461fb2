// A nearest-pair result's four outputs, compared bit for bit.
#pragma once

#include <string>
#include <vector>

#include "core/nearest_pair.h"
#include "tests/support/bits.h"

namespace quorlex_test {

// posX, posDB, dist, operations: the module's result column.
inline std::vector<double> fieldsOf(const quorlex::NearestPairResult& r) {
  return {r.posX, r.posDB, r.dist, r.operations};
}

// "" when all four outputs have the same bits, else each that differs.
inline std::string pairDifference(const quorlex::NearestPairResult& expected,
                                  const quorlex::NearestPairResult& actual,
                                  const std::string& actualName = "got") {
  static const char* const kNames[4] = {"posX", "posDB", "dist", "operations"};
  const std::vector<double> e = fieldsOf(expected), a = fieldsOf(actual);
  std::string differences;
  for (int f = 0; f < 4; ++f)
    if (!sameBits(e[f], a[f]))
      differences += std::string(kNames[f]) + ": reference " + exactly(e[f]) + ", " + actualName +
                     " " + exactly(a[f]) + "; ";
  return differences;
}

}  // namespace quorlex_test
