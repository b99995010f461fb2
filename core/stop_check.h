// A caller's "should this call stop?", asked by long searches between
// stretches of work (every few milliseconds) on the calling thread. The core
// knows nothing of who answers: the gateway passes the host's interrupt test,
// tests pass a counter.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>

namespace quorlex {

// The work a search has done, for a caller that shows how far it is: the
// search sets `total` on the calling thread before its work starts, and
// every thread adds what it finished to `done`, which reaches `total`
// exactly when the work is over. Units are the search's own (pairs of rows,
// pairs of windows): only done / total means anything.
struct WorkCount {
  std::uint64_t total = 0;
  std::atomic<std::uint64_t> done{0};
};

// Work is counted in terms (squared differences), or a bound on them: about
// a millisecond of the fast scans and a few of the straightforward one.
constexpr std::uint64_t kWorkBetweenStopChecks = std::uint64_t{1} << 22;

struct StopCheck {
  bool (*requested)(void* context) = nullptr;  // null: never stop
  void* context = nullptr;
  // How much work runs between two questions; tests ask more often.
  std::uint64_t workBetweenChecks = kWorkBetweenStopChecks;
  // Where the search counts its work; null: nobody asks.
  WorkCount* work = nullptr;
};

// A search's total work, before it starts; nothing when the check counts none.
void expectWork(const StopCheck& check, std::uint64_t total);
// `work` more done, from any thread: a relaxed add, once a stretch or a
// piece (out of line, so that the kernels' loops stay as they are).
void countWork(const StopCheck& check, std::uint64_t work);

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
