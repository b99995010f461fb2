#include "tests/support/failing_allocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// Atomic: the search's worker threads allocate too.
std::atomic<long> failAt{0};
std::atomic<long> made{0};
std::atomic<long> live{0};
}  // namespace

namespace quorlex_test {
void failAllocation(long k) {
  failAt = k;
  made = 0;
}
long allocationsMade() { return made; }
long liveBlocks() { return live; }
}  // namespace quorlex_test

void* operator new(std::size_t size) {
  if (++made == failAt.load()) throw std::bad_alloc();
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  ++live;
  return block;
}

void* operator new[](std::size_t size) { return operator new(size); }

// The forms that fail softly fail with the others (and stay this file's,
// beside its operator delete, under valgrind too).
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void operator delete(void* block) noexcept {
  if (block == nullptr) return;
  --live;
  std::free(block);
}

void operator delete[](void* block) noexcept { operator delete(block); }
void operator delete(void* block, std::size_t) noexcept { operator delete(block); }
void operator delete[](void* block, std::size_t) noexcept { operator delete(block); }
