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
// Values within 2^480 of 0 and a deviation in [2^-400, 2^480] make every
// normalized value finite (within about 2^881), so the divisions, a third
// of describing a window, are left to the windows outside that range.
WindowKind normalizedKind(const double* values, std::int32_t m, double mean, double deviation) {
  if (withinBoundedRange(values, m) && deviation >= kSmallestBoundedDeviation &&
      deviation <= kLargestBoundedValue)
    return kBoundedWindow;
  for (std::int32_t k = 0; k < m; ++k)
    if (!std::isfinite((values[k] - mean) / deviation)) return kNeverWins;
  return kLiteralWindow;
}

// Block b's maximum of |values| over the bounded windows in [first, end).
double blockMaximum(const std::vector<double>& values, const std::vector<std::uint8_t>& kind,
                    std::size_t first, std::size_t end) {
  double largest = 0.0;
  for (std::size_t i = first; i < end; ++i)
    if (kind[i] == kBoundedWindow) largest = std::max(largest, std::fabs(values[i]));
  return largest;
}

// The fast pass's terms of window i that need nothing of window i + 1.
void describeOwnTerms(ProfileWindows& w, std::size_t i) {
  const std::int32_t m = w.window;
  const double dm = static_cast<double>(m);
  const double* t = w.series;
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
  // Each computed c^2 is within (1 + u)^3 of the exact one and the sum of m
  // of them adds gamma(m - 1): gamma(m + 2) <= 1.02 (m + 2) u, plus what
  // underflows.
  w.centredSquares[i] = squares * (1.0 + 1.02 * (dm + 2.0) * kUnit) + kTiny;
  // rangeMean sums left to right (gamma(m - 1) times the sum of |T|, which
  // is itself computed within gamma(m - 1)) and divides by m (u |mean|).
  w.meanError[i] = ((dm - 1.0) * 1.03 * kUnit * absolute / dm + 1.02 * kUnit * std::fabs(mean)) *
                       (1.0 + 16.0 * kUnit) +
                   kTiny;
}

// The update's terms of window i, from windows i and i + 1.
void describeStepTerms(ProfileWindows& w, std::size_t i) {
  const std::int32_t m = w.window;
  const double* t = w.series;
  const double last = t[i + m] - w.mean[i + 1];
  const double first = t[i] - w.mean[i];
  w.halfStep[i] = (t[i + m] - t[i]) * 0.5;
  w.centredStep[i] = last + first;
  // Three roundings, each within u of its result, and the two means' errors.
  w.centredStepError[i] =
      (1.02 * kUnit * (std::fabs(w.centredStep[i]) + std::fabs(last) + std::fabs(first)) +
       w.meanError[i] + w.meanError[i + 1]) *
          (1.0 + 16.0 * kUnit) +
      kTiny;
}

}  // namespace

void sizeWindows(const double* series, std::int32_t length, std::int32_t window, bool normalized,
                 bool fastPass, ProfileWindows& w) {
  w.series = series;
  w.window = window;
  w.count = length - window + 1;
  w.normalized = normalized;
  w.fastPass = fastPass && normalized;
  const std::size_t count = static_cast<std::size_t>(w.count);
  const std::size_t blocks = (count + kWindowBlock - 1) / kWindowBlock;
  w.kind.assign(count, kBoundedWindow);
  w.unboundedBefore.assign(count + 1, 0);
  if (normalized) {
    w.mean.assign(count, 0.0);
    w.deviation.assign(count, 0.0);
  }
  if (!w.fastPass) return;
  for (std::vector<double>* terms : {&w.inverseDeviation, &w.normSquared, &w.halfStep,
                                     &w.centredStep, &w.centredStepError, &w.meanError,
                                     &w.centredSquares})
    terms->assign(count, 0.0);
  for (std::vector<double>* maxima : {&w.maxHalfStep, &w.maxCentredStep, &w.maxCentredStepError,
                                      &w.maxMeanError, &w.maxCentredSquares,
                                      &w.maxInverseDeviation, &w.maxNormSquared})
    maxima->assign(blocks, 0.0);
}

void describeWindowRange(ProfileWindows& w, std::int32_t first, std::int32_t end) {
  const double* series = w.series;
  const std::int32_t m = w.window;
  for (std::int32_t start = first; start < end; ++start) {
    const std::size_t i = static_cast<std::size_t>(start);
    const double* values = series + start;
    if (w.normalized) {
      w.mean[i] = rangeMean(series, start, start + m);
      w.deviation[i] = rangeStdDev(series, start, start + m, w.mean[i]);
      w.kind[i] = normalizedKind(values, m, w.mean[i], w.deviation[i]);
      if (w.fastPass && w.kind[i] == kBoundedWindow) describeOwnTerms(w, i);
    } else if (!allFinite(values, m)) {
      w.kind[i] = kNeverWins;
    } else if (!withinBoundedRange(values, m)) {
      w.kind[i] = kLiteralWindow;
    }
  }
}

void describeWindowSteps(ProfileWindows& w, std::int32_t first, std::int32_t end) {
  if (!w.fastPass) return;
  const std::size_t count = static_cast<std::size_t>(w.count);
  for (std::size_t i = static_cast<std::size_t>(first); i < static_cast<std::size_t>(end); ++i)
    if (i + 1 < count && w.kind[i] == kBoundedWindow && w.kind[i + 1] == kBoundedWindow)
      describeStepTerms(w, i);
  for (std::size_t b = static_cast<std::size_t>(first) / kWindowBlock;
       b * kWindowBlock < static_cast<std::size_t>(end); ++b) {
    const std::size_t from = b * kWindowBlock, to = std::min(count, from + kWindowBlock);
    w.maxHalfStep[b] = blockMaximum(w.halfStep, w.kind, from, to);
    w.maxCentredStep[b] = blockMaximum(w.centredStep, w.kind, from, to);
    w.maxCentredStepError[b] = blockMaximum(w.centredStepError, w.kind, from, to);
    w.maxMeanError[b] = blockMaximum(w.meanError, w.kind, from, to);
    w.maxCentredSquares[b] = blockMaximum(w.centredSquares, w.kind, from, to);
    w.maxInverseDeviation[b] = blockMaximum(w.inverseDeviation, w.kind, from, to) * (1.0 + 4.0 * kUnit);
    w.maxNormSquared[b] = blockMaximum(w.normSquared, w.kind, from, to);
  }
}

void finishWindows(ProfileWindows& w) {
  const std::size_t count = static_cast<std::size_t>(w.count);
  for (std::size_t i = 0; i < count; ++i)
    w.unboundedBefore[i + 1] = w.unboundedBefore[i] + (w.kind[i] != kBoundedWindow ? 1 : 0);
  double largest = 0.0;
  for (const double v : w.maxNormSquared) largest = std::max(largest, v);
  // normSquared is within gamma(m + 6) of the exact squared norm of the
  // window normalized with the computed mean and deviation.
  w.largestNormSquared =
      largest * (1.0 + 1.02 * (static_cast<double>(w.window) + 6.0) * kUnit) * (1.0 + 4.0 * kUnit);
}

void describeWindows(const double* series, std::int32_t length, std::int32_t window,
                     bool normalized, bool fastPass, ProfileWindows& w) {
  sizeWindows(series, length, window, normalized, fastPass, w);
  describeWindowRange(w, 0, w.count);
  describeWindowSteps(w, 0, w.count);
  finishWindows(w);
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
