// A caller's "should this call stop?", asked by long searches between
// stretches of work (every few milliseconds) on the calling thread. The core
// knows nothing of who answers: the gateway passes the host's interrupt test,
// tests pass a counter.
#pragma once

#include <cstdint>
#include <exception>

namespace quorlex {

// Work is counted in terms (squared differences), or a bound on them: about
// a millisecond of the fast scans and a few of the straightforward one.
constexpr std::uint64_t kWorkBetweenStopChecks = std::uint64_t{1} << 22;

struct StopCheck {
  bool (*requested)(void* context) = nullptr;  // null: never stop
  void* context = nullptr;
  // How much work runs between two questions; tests ask more often.
  std::uint64_t workBetweenChecks = kWorkBetweenStopChecks;
};

inline bool stopRequested(const StopCheck& check) {
  return check.requested != nullptr && check.requested(check.context);
}

// Thrown by a search that stopped because its StopCheck said so; everything
// the search made is released on the way out, as for std::bad_alloc.
class Interrupted : public std::exception {
public:
  const char* what() const noexcept override { return "the search was interrupted"; }
};

// A search's side of the check: it reports its work as it goes, and after
// each stretch of workBetweenChecks the check is asked once. Asking costs a
// call, counting a subtraction, so the scans report whole chunks of pairs.
class StopPoller {
public:
  explicit StopPoller(const StopCheck& check) : check_(&check), left_(check.workBetweenChecks) {}

  std::uint64_t stretch() const { return check_->workBetweenChecks; }

  // `work` more done; throws Interrupted when a stretch is over and the check says stop.
  void charge(std::uint64_t work) {
    if (work < left_)
      left_ -= work;
    else
      endStretch();
  }

private:
  // Out of line (stop_check.cpp), so that the scans' loops hold only the count.
  void endStretch();

  const StopCheck* check_;
  std::uint64_t left_;
};

}  // namespace quorlex
