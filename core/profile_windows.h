// What the matrix profile knows of each window of a series: its mean and
// deviation exactly as zNormalize computes them, whether it can win at all,
// and, for the fast pass, the per-window terms of the diagonal update and of
// its error bound.
#pragma once

#include <cstdint>
#include <vector>

namespace quorlex {

enum WindowKind : std::uint8_t {
  kBoundedWindow = 0,  // the fast pass bounds its distances
  kLiteralWindow = 1,  // finite, but outside the range the bound covers: summed term by term
  kNeverWins = 2,      // a value that is not finite (after normalization): every distance is NaN or inf
};

// Windows per block of the block maxima.
constexpr std::int32_t kWindowBlock = 32;

struct ProfileWindows {
  const double* series = nullptr;
  std::int32_t count = 0;  // windows
  std::int32_t window = 0;
  bool normalized = false;
  std::vector<double> mean;       // rangeMean of each window (normalized only)
  std::vector<double> deviation;  // rangeStdDev of each window (normalized only)
  std::vector<std::uint8_t> kind;
  std::vector<std::int32_t> unboundedBefore;  // windows before i that are not bounded, count + 1 entries

  // The fast pass, normalized windows; entries of windows that are not
  // bounded are 0. For window i < count - 1 with i and i + 1 bounded:
  bool fastPass = false;
  std::vector<double> inverseDeviation;  // fl(1 / deviation)
  std::vector<double> normSquared;       // fl(sum of fl(T - mean)^2 * fl(inverse^2)), about m - 1
  std::vector<double> halfStep;          // fl(fl(T[i + m] - T[i]) * 0.5)
  std::vector<double> centredStep;       // fl(fl(T[i + m] - mean[i + 1]) + fl(T[i] - mean[i]))
  std::vector<double> centredStepError;  // bound on |centredStep - its exact-mean value|
  std::vector<double> meanError;         // bound on |mean - exact mean|
  std::vector<double> centredSquares;    // bound on the exact sum of (T - mean)^2
  // Maxima over each block of kWindowBlock windows (bounded windows only):
  std::vector<double> maxHalfStep;          // |halfStep|
  std::vector<double> maxCentredStep;       // |centredStep|
  std::vector<double> maxCentredStepError;
  std::vector<double> maxMeanError;
  std::vector<double> maxCentredSquares;
  std::vector<double> maxInverseDeviation;  // rounded up
  std::vector<double> maxNormSquared;
  double largestNormSquared = 0.0;  // bound on every bounded window's exact squared norm
};

// Describing the windows of `series` (length >= window >= 1) in parts that
// may run on different threads: sizeWindows first (it allocates: throws
// std::bad_alloc), then describeWindowRange over ranges covering every
// window, then describeWindowSteps over ranges covering every window, each
// range starting at a multiple of kWindowBlock, then finishWindows.
// `fastPass` adds what the fast pass needs.
void sizeWindows(const double* series, std::int32_t length, std::int32_t window, bool normalized,
                 bool fastPass, ProfileWindows& windows);
void describeWindowRange(ProfileWindows& windows, std::int32_t first, std::int32_t end);
void describeWindowSteps(ProfileWindows& windows, std::int32_t first, std::int32_t end);
void finishWindows(ProfileWindows& windows);

// All of it on the calling thread.
void describeWindows(const double* series, std::int32_t length, std::int32_t window,
                     bool normalized, bool fastPass, ProfileWindows& windows);

// The pair's squared distance summed term by term as squaredDistance sums it
// on the (normalized) rows: the reference's bits.
double literalSquaredDistance(const ProfileWindows& rows, std::int32_t i,
                              const ProfileWindows& columns, std::int32_t j);

// The largest of block maxima `blockMax` over windows [first, end).
double rangeMaximum(const std::vector<double>& blockMax, std::int32_t first, std::int32_t end);

}  // namespace quorlex
