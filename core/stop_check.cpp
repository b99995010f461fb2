#include "core/stop_check.h"

namespace quorlex {

void StopPoller::endStretch() {
  left_ = check_->workBetweenChecks;
  if (stopRequested(*check_)) throw Interrupted();
}

}  // namespace quorlex
