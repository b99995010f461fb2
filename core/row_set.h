// Row sets: vectors of one common length, one block of doubles per row,
// and the range routines that z-normalize a row.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorlex {

// An array of row pointers, row 0 first; each row is its own block of
// `dimension` doubles. The set records neither its row count nor its
// dimension: both travel beside it.
using RowSet = double**;

// A new set of `rowCount` rows of `dimension` unset doubles, owned by the
// caller, who releases it with freeRows. Throws std::bad_alloc when a block
// cannot be obtained (or its size does not fit size_t); the blocks already
// obtained are released first.
RowSet allocRows(std::int32_t rowCount, std::int32_t dimension);

// Releases every row, then the pointer array. `rowCount` is the one the set
// was made with.
void freeRows(RowSet set, std::int32_t rowCount);

// A new set holding z-normalized copies of the rows of `source`, which is
// only read. The caller owns the copy.
RowSet normalizedCopy(const double* const* source, std::int32_t rowCount,
                      std::int32_t dimension);

// target[targetStart + i] = source[sourceStart + i] for i in [0, count).
void copyValues(const double* source, std::int32_t sourceStart, double* target,
                std::int32_t targetStart, std::int32_t count);

// Plain left-to-right sum of [start, end) divided by its length.
double rangeMean(const double* values, std::int32_t start, std::int32_t end);

// Sample standard deviation of [start, end) about `mean` (divisor n - 1);
// a one-value range gives that value itself.
double rangeStdDev(const double* values, std::int32_t start, std::int32_t end,
                   double mean);

// Replaces each value of [start, end) by (value - mean) / deviation.
void zNormalize(double* values, std::int32_t start, std::int32_t end);

// zNormalize of [0, dimension) of each of `rowCount` rows, in place, with
// the same bits as calling it row by row (several rows at a time in vector
// lanes where the processor has them).
void zNormalizeRows(double* const* rows, std::int32_t rowCount, std::int32_t dimension);

// Target row r, a fresh row of its own, receives source row r z-normalized,
// with the bits of zNormalizeRowsIntoReference: normalizedCopy's work once
// its rows are obtained.
void zNormalizeRowsIntoFresh(const double* const* source, double* const* target,
                             std::int32_t rowCount, std::int32_t dimension);

// Target row r receives source row r, copied and z-normalized by zNormalize
// one row after the other (a target row may be its source row): the
// reference every faster normalization must match bit for bit.
void zNormalizeRowsIntoReference(const double* const* source, double* const* target,
                                 std::int32_t rowCount, std::int32_t dimension);

// normalizedCopy the straightforward way: allocRows, then copyValues and
// zNormalize row by row.
RowSet normalizedCopyReference(const double* const* source, std::int32_t rowCount,
                               std::int32_t dimension);

// rows[r][c] = values[c * leading + firstRow + r] for r in [0, rowCount) and c
// in [0, dimension): rows firstRow onward of a column-major matrix whose
// columns are `leading` values apart, as hosts keep them.
void copyColumnsToRows(const double* values, std::size_t leading, std::size_t firstRow,
                       std::size_t rowCount, std::size_t dimension, double* const* rows);

// The same copy, column by column as the values are stored: the reference
// the tiled copy must match.
void copyColumnsToRowsReference(const double* values, std::size_t leading, std::size_t firstRow,
                                std::size_t rowCount, std::size_t dimension, double* const* rows);

// Owns a set made by allocRows or normalizedCopy and releases it exactly
// once, on every path out of the scope that holds it.
class OwnedRowSet {
public:
  OwnedRowSet(RowSet set, std::int32_t rowCount) : set_(set), rowCount_(rowCount) {}
  ~OwnedRowSet() {
    if (set_ != nullptr) freeRows(set_, rowCount_);
  }
  OwnedRowSet(const OwnedRowSet&) = delete;
  OwnedRowSet& operator=(const OwnedRowSet&) = delete;
  OwnedRowSet(OwnedRowSet&& other) noexcept : set_(other.set_), rowCount_(other.rowCount_) {
    other.set_ = nullptr;
  }
  OwnedRowSet& operator=(OwnedRowSet&&) = delete;

  RowSet get() const { return set_; }

private:
  RowSet set_;
  std::int32_t rowCount_;
};

}  // namespace quorlex
