#include "core/profile_windows.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/row_set.h"

namespace quorlex {

namespace {

constexpr double kUnit = 1.1102230246251565e-16;  // 2^-53, the unit roundoff
// The bound covers windows whose values stay within +-2^480 and whose
// deviation is at least 2^-400: nothing it sums can overflow, and what
// underflows is covered by kTiny (see the fast pass's derivation).
const double kLargestBoundedValue = std::ldexp(1.0, 480);
const double kSmallestBoundedDeviation = std::ldexp(1.0, -400);
const double kTiny = std::ldexp(1.0, -1000);

bool allFinite(const double* values, std::int32_t count) {
  for (std::int32_t k = 0; k < count; ++k)
    if (!std::isfinite(values[k])) return false;
  return true;
}

bool withinBoundedRange(const double* values, std::int32_t count) {
  for (std::int32_t k = 0; k < count; ++k)
    if (!(std::fabs(values[k]) <= kLargestBoundedValue)) return false;
  return true;
}

// The kind of a normalized window, from the values zNormalize would give it.
WindowKind normalizedKind(const double* values, std::int32_t m, double mean, double deviation) {
  for (std::int32_t k = 0; k < m; ++k)
    if (!std::isfinite((values[k] - mean) / deviation)) return kNeverWins;
  if (withinBoundedRange(values, m) && deviation >= kSmallestBoundedDeviation &&
      deviation <= kLargestBoundedValue)
    return kBoundedWindow;
  return kLiteralWindow;
}

// Block maxima of |values| over the entries of bounded windows.
std::vector<double> blockMaxima(const std::vector<double>& values,
                                const std::vector<std::uint8_t>& kind) {
  const std::size_t count = values.size();
  std::vector<double> maxima((count + kWindowBlock - 1) / kWindowBlock, 0.0);
  for (std::size_t i = 0; i < count; ++i)
    if (kind[i] == kBoundedWindow)
      maxima[i / kWindowBlock] = std::max(maxima[i / kWindowBlock], std::fabs(values[i]));
  return maxima;
}

void describeFastPass(ProfileWindows& w) {
  const std::int32_t m = w.window;
  const std::size_t count = static_cast<std::size_t>(w.count);
  const double* t = w.series;
  w.inverseDeviation.assign(count, 0.0);
  w.normSquared.assign(count, 0.0);
  w.halfStep.assign(count, 0.0);
  w.centredStep.assign(count, 0.0);
  std::vector<double> centredStepError(count, 0.0), meanError(count, 0.0),
      centredSquares(count, 0.0);
  const double dm = static_cast<double>(m);
  double largest = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    if (w.kind[i] != kBoundedWindow) continue;
    const double mean = w.mean[i];
    double squares = 0.0, absolute = 0.0;
    for (std::int32_t k = 0; k < m; ++k) {
      const double c = t[i + k] - mean;
      squares = squares + c * c;
      absolute = absolute + std::fabs(t[i + k]);
    }
    const double inverse = 1.0 / w.deviation[i];
    w.inverseDeviation[i] = inverse;
    w.normSquared[i] = squares * (inverse * inverse);
    largest = std::max(largest, w.normSquared[i]);
    // Each computed c^2 is within (1 + u)^3 of the exact one and the sum of m
    // of them adds gamma(m - 1): gamma(m + 2) <= 1.02 (m + 2) u, plus what
    // underflows.
    centredSquares[i] = squares * (1.0 + 1.02 * (dm + 2.0) * kUnit) + kTiny;
    // rangeMean sums left to right (gamma(m - 1) times the sum of |T|, which
    // is itself computed within gamma(m - 1)) and divides by m (u |mean|).
    meanError[i] = ((dm - 1.0) * 1.03 * kUnit * absolute / dm + 1.02 * kUnit * std::fabs(mean)) *
                       (1.0 + 16.0 * kUnit) +
                   kTiny;
  }
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (w.kind[i] != kBoundedWindow || w.kind[i + 1] != kBoundedWindow) continue;
    const double last = t[i + m] - w.mean[i + 1];
    const double first = t[i] - w.mean[i];
    w.halfStep[i] = (t[i + m] - t[i]) * 0.5;
    w.centredStep[i] = last + first;
    // Three roundings, each within u of its result, and the two means' errors.
    centredStepError[i] =
        (1.02 * kUnit * (std::fabs(w.centredStep[i]) + std::fabs(last) + std::fabs(first)) +
         meanError[i] + meanError[i + 1]) *
            (1.0 + 16.0 * kUnit) +
        kTiny;
  }
  w.maxHalfStep = blockMaxima(w.halfStep, w.kind);
  w.maxCentredStep = blockMaxima(w.centredStep, w.kind);
  w.maxCentredStepError = blockMaxima(centredStepError, w.kind);
  w.maxMeanError = blockMaxima(meanError, w.kind);
  w.maxCentredSquares = blockMaxima(centredSquares, w.kind);
  w.maxInverseDeviation = blockMaxima(w.inverseDeviation, w.kind);
  for (double& v : w.maxInverseDeviation) v *= 1.0 + 4.0 * kUnit;
  // normSquared is within gamma(m + 6) of the exact squared norm of the
  // window normalized with the computed mean and deviation.
  w.largestNormSquared = largest * (1.0 + 1.02 * (dm + 6.0) * kUnit) * (1.0 + 4.0 * kUnit);
}

}  // namespace

void describeWindows(const double* series, std::int32_t length, std::int32_t window,
                     bool normalized, bool fastPass, ProfileWindows& w) {
  w.series = series;
  w.window = window;
  w.count = length - window + 1;
  w.normalized = normalized;
  const std::size_t count = static_cast<std::size_t>(w.count);
  w.kind.assign(count, kBoundedWindow);
  if (normalized) {
    w.mean.assign(count, 0.0);
    w.deviation.assign(count, 0.0);
  }
  for (std::size_t i = 0; i < count; ++i) {
    const double* values = series + i;
    if (normalized) {
      const std::int32_t start = static_cast<std::int32_t>(i);
      w.mean[i] = rangeMean(series, start, start + window);
      w.deviation[i] = rangeStdDev(series, start, start + window, w.mean[i]);
      w.kind[i] = normalizedKind(values, window, w.mean[i], w.deviation[i]);
    } else if (!allFinite(values, window)) {
      w.kind[i] = kNeverWins;
    } else if (!withinBoundedRange(values, window)) {
      w.kind[i] = kLiteralWindow;
    }
  }
  w.unboundedBefore.assign(count + 1, 0);
  for (std::size_t i = 0; i < count; ++i)
    w.unboundedBefore[i + 1] = w.unboundedBefore[i] + (w.kind[i] != kBoundedWindow ? 1 : 0);
  if (fastPass && normalized) describeFastPass(w);
}

double literalSquaredDistance(const ProfileWindows& rows, std::int32_t i,
                              const ProfileWindows& columns, std::int32_t j) {
  const double* x = rows.series + i;
  const double* y = columns.series + j;
  const std::int32_t m = rows.window;
  double sum = 0.0;
  if (rows.normalized) {
    const double meanX = rows.mean[static_cast<std::size_t>(i)];
    const double deviationX = rows.deviation[static_cast<std::size_t>(i)];
    const double meanY = columns.mean[static_cast<std::size_t>(j)];
    const double deviationY = columns.deviation[static_cast<std::size_t>(j)];
    for (std::int32_t k = 0; k < m; ++k) {
      const double d = (x[k] - meanX) / deviationX - (y[k] - meanY) / deviationY;
      sum = sum + d * d;
    }
  } else {
    for (std::int32_t k = 0; k < m; ++k) {
      const double d = x[k] - y[k];
      sum = sum + d * d;
    }
  }
  return sum;
}

double rangeMaximum(const std::vector<double>& blockMax, std::int32_t first, std::int32_t end) {
  double largest = 0.0;
  for (std::int32_t b = first / kWindowBlock; b <= (end - 1) / kWindowBlock; ++b)
    largest = std::max(largest, blockMax[static_cast<std::size_t>(b)]);
  return largest;
}

}  // namespace quorlex
