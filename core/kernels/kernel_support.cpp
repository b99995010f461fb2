#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>

#include "core/kernels/kernels.h"

namespace quorlex {

ScanState startScan() { return ScanState{kLargestFinite, 0, 0, 0}; }

NearestPairResult finishScan(const ScanState& state) {
  return NearestPairResult{static_cast<double>(state.posX), static_cast<double>(state.posDB),
                           std::sqrt(state.bestSoFar), static_cast<double>(state.operations)};
}

std::int32_t excludedRow(double indX, std::int32_t rowCountDB) {
  // indX >= 0 equal to a row number; -0 names row 0, NaN and fractions none.
  if (!(indX >= 0.0 && indX < static_cast<double>(rowCountDB))) return -1;
  const std::int32_t row = static_cast<std::int32_t>(indX);
  return static_cast<double>(row) == indX ? row : -1;
}

LeftOutRows leftOutRows(double from, double to, std::int32_t rowCountDB) {
  // For a whole j, from <= j holds exactly when ceil(from) <= j, and j < to
  // exactly when j < ceil(to). NaN compares false, so it leaves none out.
  if (!(from < to)) return LeftOutRows{0, 0};
  const double rows = static_cast<double>(rowCountDB);
  const auto wholeRow = [rows, rowCountDB](double bound) {
    if (!(bound > 0.0)) return std::int32_t{0};
    if (bound >= rows) return rowCountDB;
    return static_cast<std::int32_t>(std::ceil(bound));
  };
  return LeftOutRows{wholeRow(from), wholeRow(to)};
}

namespace {
double* allocValues(std::uint64_t count) {
  if (count == 0) return nullptr;
  if (count > SIZE_MAX / sizeof(double)) throw std::bad_alloc();
  return new double[static_cast<std::size_t>(count)];
}
}  // namespace

ScratchBuffer::ScratchBuffer(std::uint64_t count) : values(allocValues(count)) {}
ScratchBuffer::~ScratchBuffer() { delete[] values; }

}  // namespace quorlex
