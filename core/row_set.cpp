#include "core/row_set.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>

namespace quorlex {

namespace {

// new T[count], refusing counts whose size in bytes would wrap around.
template <typename T>
T* allocBlock(std::int32_t count) {
  const std::size_t n = static_cast<std::size_t>(count);
  if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
  return new T[n];
}

}  // namespace

RowSet allocRows(std::int32_t rowCount, std::int32_t dimension) {
  RowSet set = allocBlock<double*>(rowCount);
  for (std::int32_t r = 0; r < rowCount; ++r) {
    try {
      set[r] = allocBlock<double>(dimension);
    } catch (...) {
      freeRows(set, r);
      throw;
    }
  }
  return set;
}

void freeRows(RowSet set, std::int32_t rowCount) {
  for (std::int32_t r = 0; r < rowCount; ++r) {
    delete[] set[r];
    set[r] = nullptr;
  }
  delete[] set;
}

RowSet normalizedCopy(const double* const* source, std::int32_t rowCount,
                      std::int32_t dimension) {
  RowSet copy = allocRows(rowCount, dimension);
  for (std::int32_t r = 0; r < rowCount; ++r) {
    copyValues(source[r], 0, copy[r], 0, dimension);
    zNormalize(copy[r], 0, dimension);
  }
  return copy;
}

void copyValues(const double* source, std::int32_t sourceStart, double* target,
                std::int32_t targetStart, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) target[targetStart + i] = source[sourceStart + i];
}

double rangeMean(const double* values, std::int32_t start, std::int32_t end) {
  double sum = 0.0;
  for (std::int32_t k = start; k < end; ++k) sum = sum + values[k];
  return sum / static_cast<double>(end - start);
}

double rangeStdDev(const double* values, std::int32_t start, std::int32_t end,
                   double mean) {
  const std::int32_t n = end - start;
  if (n == 1) return values[start];
  double sum = 0.0;
  for (std::int32_t k = start; k < end; ++k) {
    const double d = values[k] - mean;
    sum = sum + d * d;
  }
  const double q = sum / static_cast<double>(n - 1);
  return std::sqrt(q);
}

void zNormalize(double* values, std::int32_t start, std::int32_t end) {
  const double mean = rangeMean(values, start, end);
  const double deviation = rangeStdDev(values, start, end, mean);
  for (std::int32_t k = start; k < end; ++k) values[k] = (values[k] - mean) / deviation;
}

void zNormalizeRows(double* const* rows, std::int32_t rowCount, std::int32_t dimension) {
  for (std::int32_t r = 0; r < rowCount; ++r) zNormalize(rows[r], 0, dimension);
}

void copyColumnsToRows(const double* values, std::size_t leading, std::size_t firstRow,
                       std::size_t rowCount, std::size_t dimension, double* const* rows) {
  for (std::size_t c = 0; c < dimension; ++c)
    for (std::size_t r = 0; r < rowCount; ++r) rows[r][c] = values[c * leading + firstRow + r];
}

}  // namespace quorlex
