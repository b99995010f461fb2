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

namespace {
double* allocValues(std::uint64_t count) {
  if (count == 0) return nullptr;
  if (count > SIZE_MAX / sizeof(double)) throw std::bad_alloc();
  return new double[static_cast<std::size_t>(count)];
}
}  // namespace

ScratchBuffer::ScratchBuffer(std::uint64_t count) : values(allocValues(count)) {}
ScratchBuffer::~ScratchBuffer() { delete[] values; }

NearestPairResult scanDimensionZero(const double* const*, std::int32_t rowCountX, double indX,
                                    const double* const*, std::int32_t rowCountDB, std::int32_t,
                                    bool, const StopCheck&) {
  ScanState state = startScan();
  // DB row 0, or row 1 when indX leaves row 0 out.
  const std::int32_t first = excludedRow(indX, rowCountDB) == 0 ? 1 : 0;
  if (rowCountX > 0 && first < rowCountDB) {
    state.bestSoFar = 0.0;
    state.posDB = first;
  }
  return finishScan(state);
}

}  // namespace quorlex
