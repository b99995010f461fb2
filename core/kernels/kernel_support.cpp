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

double keepNeighbour(const NeighbourLists& lists, std::int32_t r, double sum, std::int32_t row) {
  Neighbour* const list = lists.entries + static_cast<std::ptrdiff_t>(r) * lists.capacity;
  std::int32_t& size = lists.sizes[r];
  // The list holds fewer than k or its last sum lies above `sum`: either way
  // the new entry has a place, found from the end.
  std::int32_t at = static_cast<std::uint64_t>(size) < lists.k ? size++ : size - 1;
  for (; at > 0 && sum < list[at - 1].sum; --at) list[at] = list[at - 1];
  list[at] = Neighbour{sum, row};
  return static_cast<std::uint64_t>(size) == lists.k ? list[size - 1].sum : kLargestFinite;
}

namespace {
constexpr std::size_t kLineBytes = 64;

// Room for `count` values from the first cache line in the block on.
double* allocValues(std::uint64_t count) {
  if (count == 0) return nullptr;
  constexpr std::uint64_t spare = kLineBytes / sizeof(double);
  if (count > SIZE_MAX / sizeof(double) - spare) throw std::bad_alloc();
  return new double[static_cast<std::size_t>(count + spare)];
}

double* firstOnCacheLine(double* block) {
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(block);
  return block + (kLineBytes - at % kLineBytes) % kLineBytes / sizeof(double);
}
}  // namespace

ScratchBuffer::ScratchBuffer(std::uint64_t count)
    : block_(allocValues(count)), values(firstOnCacheLine(block_)) {}
ScratchBuffer::~ScratchBuffer() { delete[] block_; }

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
