// The values every generator of test inputs mixes in: those that stop,
// poison or overflow a sum of squares, and those at the edges of the range.
#pragma once

#include <cstddef>
#include <limits>
#include <random>

namespace quorlex_test {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

constexpr double kEdgeValues[] = {
    kNaN,   kInf,    -kInf,   0.0,     -0.0,
    std::numeric_limits<double>::denorm_min(),  // the smallest subnormal
    1e-310,                                     // a subnormal with more bits
    1e154,  1.4e154, -1.4e154,                  // squares near and past the largest double
    1e200,  -1e200,                             // squares that overflow
    std::numeric_limits<double>::max()};
constexpr std::size_t kEdgeValueCount = sizeof kEdgeValues / sizeof kEdgeValues[0];

// One of the edge values, each as likely.
inline double pickEdgeValue(std::mt19937_64& rng) {
  std::uniform_int_distribution<std::size_t> pick(0, kEdgeValueCount - 1);
  return kEdgeValues[pick(rng)];
}

}  // namespace quorlex_test
