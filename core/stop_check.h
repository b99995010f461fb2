// A caller's "should this call stop?", asked by long searches between
// stretches of work (every few milliseconds) on the calling thread. The core
// knows nothing of who answers: the gateway passes the host's interrupt test,
// tests pass a counter.
#pragma once

#include <exception>

namespace quorlex {

struct StopCheck {
  bool (*requested)(void* context) = nullptr;  // null: never stop
  void* context = nullptr;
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

}  // namespace quorlex
