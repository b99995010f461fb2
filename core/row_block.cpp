#include "core/row_block.h"

#include <cstddef>
#include <cstdint>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace quorlex {

namespace {

constexpr std::size_t kAlignment = 64;                   // a cache line
constexpr std::size_t kHugePage = std::size_t{2} << 20;  // x86's 2 MiB pages
constexpr std::size_t kHugeBlock = 4 * kHugePage;        // worth a page of slack

std::size_t blockBytes(std::int32_t rowCount, std::int32_t dimension) {
  const std::size_t rows = static_cast<std::size_t>(rowCount);
  const std::size_t columns = static_cast<std::size_t>(dimension);
  if (columns != 0 && rows > (SIZE_MAX - kHugePage) / sizeof(double) / columns)
    throw std::bad_alloc();
  return rows * columns * sizeof(double);
}

std::size_t alignmentFor(std::size_t bytes) {
#ifdef __linux__
  if (bytes >= kHugeBlock) return kHugePage;
#endif
  static_cast<void>(bytes);
  return kAlignment;
}

}  // namespace

RowBlock::RowBlock(std::int32_t rowCount, std::int32_t dimension) : storage_(nullptr) {
  const std::size_t bytes = blockBytes(rowCount, dimension);
  const std::size_t alignment = alignmentFor(bytes);
  rows_.reset(new double*[static_cast<std::size_t>(rowCount)]);
  // From operator new, like every other block of the search, so that its
  // failure and its release take the same paths.
  storage_ = ::operator new(bytes + alignment);
  const std::uintptr_t raw = reinterpret_cast<std::uintptr_t>(storage_);
  double* const first = reinterpret_cast<double*>((raw + alignment - 1) / alignment * alignment);
#ifdef __linux__
  // Transparent huge pages on request: the whole pages inside the block. A
  // refusal changes nothing but speed.
  if (alignment == kHugePage) madvise(first, bytes / kHugePage * kHugePage, MADV_HUGEPAGE);
#endif
  for (std::int32_t r = 0; r < rowCount; ++r)
    rows_[r] = first + static_cast<std::size_t>(r) * static_cast<std::size_t>(dimension);
}

RowBlock::~RowBlock() { ::operator delete(storage_); }

}  // namespace quorlex
