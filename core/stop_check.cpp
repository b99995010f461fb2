/*
 * Keeps the caller's optional progress count and turns its stop answer into an exception.
 */
#include "core/stop_check.h"

namespace quorlex {

void expectWork(const StopCheck& check, std::uint64_t total) {
  if (check.work == nullptr) return;
  check.work->total = total;
  check.work->done.store(0, std::memory_order_relaxed);
}

void countWork(const StopCheck& check, std::uint64_t work) {
  if (check.work != nullptr) check.work->done.fetch_add(work, std::memory_order_relaxed);
}

void StopPoller::endStretch() {
  // A full stretch again: work charged beyond the last one is not carried over.
  left_ = check_->workBetweenChecks;
  if (stopRequested(*check_)) throw Interrupted();
}

}  // namespace quorlex
