// The rows of one matrix in one contiguous block, for searches that read
// every row many times: aligned for vector loads, and on huge pages where
// the operating system offers them for a large block.
#pragma once

#include <cstdint>
#include <memory>

namespace quorlex {

class RowBlock {
public:
  // rowCount rows of `dimension` unset doubles. Throws std::bad_alloc when
  // the block cannot be had (or its size does not fit size_t).
  RowBlock(std::int32_t rowCount, std::int32_t dimension);
  ~RowBlock();
  RowBlock(const RowBlock&) = delete;
  RowBlock& operator=(const RowBlock&) = delete;

  // Row r starts at rows()[r], `dimension` doubles after row r - 1.
  double* const* rows() const { return rows_.get(); }

private:
  void* storage_;
  std::unique_ptr<double*[]> rows_;
};

}  // namespace quorlex
