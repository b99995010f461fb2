// Exact comparison of doubles: their bit patterns, never a tolerance. The
// texts are for messages that show which bits differ.
#pragma once

#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace quorlex_test {

inline std::uint64_t bitPattern(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The same bits: NaN payloads and the signs of zeros count.
inline bool sameBits(double a, double b) { return bitPattern(a) == bitPattern(b); }

// The first of `count` positions where the bits differ, or `count`.
inline std::size_t firstBitDifference(const double* expected, const double* actual,
                                      std::size_t count) {
  for (std::size_t k = 0; k < count; ++k)
    if (!sameBits(expected[k], actual[k])) return k;
  return count;
}

// The bits of a double as 16 hex digits.
inline std::string bitsOf(double value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIx64, bitPattern(value));
  return text;
}

// The bits of `count` doubles, each followed by a blank.
inline std::string bitsOf(const double* values, std::size_t count) {
  std::string text;
  for (std::size_t k = 0; k < count; ++k) text += bitsOf(values[k]) + " ";
  return text;
}

inline std::string bitsOf(const std::vector<double>& values) {
  return bitsOf(values.data(), values.size());
}

// A double to the last digit that tells it from its neighbours.
inline std::string exactly(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

}  // namespace quorlex_test
