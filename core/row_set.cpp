#include "core/row_set.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/kernels/kernels.h"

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

namespace {

// Sets of more values than this (8 MB) do not stay in cache from one pass
// over them to the next.
constexpr std::size_t kCachedValues = std::size_t{1} << 20;

bool staysInCache(std::size_t rowCount, std::size_t dimension) {
  return dimension == 0 || rowCount <= kCachedValues / dimension;
}

}  // namespace

// The normalization reads each source row and writes the copy's row once:
// the same bits as copying first and normalizing the copy in place.
RowSet normalizedCopy(const double* const* source, std::int32_t rowCount,
                      std::int32_t dimension) {
  RowSet copy = allocRows(rowCount, dimension);
  zNormalizeRowsIntoFresh(source, copy, rowCount, dimension);
  return copy;
}

// Rows too many to stay in cache until the scan reads them are streamed to
// memory: on 100,000 rows of 256, 24 ms against 31-35 ms through the cache.
void zNormalizeRowsIntoFresh(const double* const* source, double* const* target,
                             std::int32_t rowCount, std::int32_t dimension) {
  const TargetWrites writes =
      staysInCache(static_cast<std::size_t>(rowCount), static_cast<std::size_t>(dimension))
          ? TargetWrites::kCached
          : TargetWrites::kStreamed;
  selectNormalize()(source, target, rowCount, dimension, writes);
}

RowSet normalizedCopyReference(const double* const* source, std::int32_t rowCount,
                               std::int32_t dimension) {
  RowSet copy = allocRows(rowCount, dimension);
  zNormalizeRowsIntoReference(source, copy, rowCount, dimension);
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
  selectNormalize()(rows, rows, rowCount, dimension, TargetWrites::kCached);
}

void zNormalizeRowsIntoReference(const double* const* source, double* const* target,
                                 std::int32_t rowCount, std::int32_t dimension) {
  for (std::int32_t r = 0; r < rowCount; ++r) {
    if (target[r] != source[r]) copyValues(source[r], 0, target[r], 0, dimension);
    zNormalize(target[r], 0, dimension);
  }
}

void copyColumnsToRowsReference(const double* values, std::size_t leading, std::size_t firstRow,
                                std::size_t rowCount, std::size_t dimension, double* const* rows) {
  for (std::size_t c = 0; c < dimension; ++c)
    for (std::size_t r = 0; r < rowCount; ++r) rows[r][c] = values[c * leading + firstRow + r];
}

namespace {

// Tiles of 8 columns by some rows: the 8 columns' runs are read whole, and
// each row's 8 values are one cache line written whole, while the tile's
// lines stay in cache. Matrices from memory take tall tiles, whose long
// column runs keep more reads in flight: on 100,000 x 256, 512 rows 27-30 ms,
// against 33-45 ms for 256 x 8, 128 x 16, 32 x 32 or 1024 x 8 and 85 ms for
// the column-by-column loop. Matrices that fit in cache take 64 rows, whose
// 64 lines stay in the first-level cache: on 5,000 x 128, 0.27 ms against
// 0.40 ms for 512 rows and 0.78 ms for the loop. Blocks of 32 to 128 rows
// transposed into a buffer in cache and streamed from there into the rows'
// whole lines were no faster (26.7-33.8 against 28 ms on 100,000 x 256), nor
// was prefetching the next tile's columns (24.4 against 26.1 ms, within the
// noise).
constexpr std::size_t kTileColumns = 8;
constexpr std::size_t kTallTileRows = 512;
constexpr std::size_t kShortTileRows = 64;

// Values r0 .. r1 - 1 of two adjacent columns `a` and `b` into positions c
// and c + 1 of those rows.
void copyColumnPair(const double* a, const double* b, std::size_t r0, std::size_t r1,
                    double* const* rows, std::size_t c) {
  std::size_t r = r0;
#if defined(__SSE2__)
  // Two rows of the two columns at a time, transposed in registers.
  for (; r + 1 < r1; r += 2) {
    const __m128d x = _mm_loadu_pd(a + r);
    const __m128d y = _mm_loadu_pd(b + r);
    _mm_storeu_pd(rows[r] + c, _mm_unpacklo_pd(x, y));
    _mm_storeu_pd(rows[r + 1] + c, _mm_unpackhi_pd(x, y));
  }
#endif
  for (; r < r1; ++r) {
    rows[r][c] = a[r];
    rows[r][c + 1] = b[r];
  }
}

}  // namespace

void copyColumnsToRows(const double* values, std::size_t leading, std::size_t firstRow,
                       std::size_t rowCount, std::size_t dimension, double* const* rows) {
  const std::size_t tileRows = staysInCache(rowCount, dimension) ? kShortTileRows : kTallTileRows;
  for (std::size_t r0 = 0; r0 < rowCount; r0 += tileRows) {
    const std::size_t r1 = rowCount - r0 < tileRows ? rowCount : r0 + tileRows;
    for (std::size_t c0 = 0; c0 < dimension; c0 += kTileColumns) {
      const std::size_t c1 = dimension - c0 < kTileColumns ? dimension : c0 + kTileColumns;
      std::size_t c = c0;
      // Column c of the slice: rows[r][c] takes column[r].
      for (; c + 1 < c1; c += 2) {
        const double* column = values + c * leading + firstRow;
        copyColumnPair(column, column + leading, r0, r1, rows, c);
      }
      if (c < c1) {
        const double* column = values + c * leading + firstRow;
        for (std::size_t r = r0; r < r1; ++r) rows[r][c] = column[r];
      }
    }
  }
}

}  // namespace quorlex
