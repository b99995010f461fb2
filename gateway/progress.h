// Progress of a long call, for the user watching it: what is printed and
// when (ProgressLines, plain data for the tests), and the host's side of it
// (HostProgress), which prints from the stop check, so that only the calling
// thread ever prints.
#pragma once

#include <chrono>
#include <cstdint>
#include <type_traits>

#include "core/stop_check.h"

namespace quorlex {

// Nothing for the first kProgressDelay seconds of a call, then a line at
// the first poll of every whole second after it:
//   " 37.5% done, 0:03 so far, 0:05 left"
// the time left from the rate so far, rounded up ("--" before 1% is
// done), and a last line when the call ends after the delay:
//   "100.0% done in 0:08"
// The share is rounded down, so that 100.0% means all the work is done.
constexpr double kProgressDelay = 2.0;

class ProgressLines {
public:
  // The line due `seconds` into the call with `done` of `total` work done,
  // or null when none is.
  const char* at(double seconds, std::uint64_t done, std::uint64_t total);
  // The last line of a call that ended `seconds` in, or null when it ended
  // before the delay.
  const char* last(double seconds, std::uint64_t done, std::uint64_t total);

private:
  double next_ = kProgressDelay;
  char line_[128] = {};
};

// A call's progress through the host: `check()` is the stop check to hand
// the search, the host's own when progress is off (the search then counts
// nothing), and finish() prints the last line after a search that ran to
// its end.
class HostProgress {
public:
  HostProgress(bool on, const StopCheck& host);
  HostProgress(const HostProgress&) = delete;
  HostProgress& operator=(const HostProgress&) = delete;

  const StopCheck& check() const { return check_; }
  void finish();

private:
  static bool stopOrReport(void* self);
  double seconds() const;

  const StopCheck host_;
  StopCheck check_;
  WorkCount work_;
  ProgressLines lines_;
  const std::chrono::steady_clock::time_point start_;
};

// It lives in an entry point's frame, which the host's error operation may
// leave without destructors (checks.h).
static_assert(std::is_trivially_destructible<HostProgress>::value,
              "HostProgress needs no destructor");

}  // namespace quorlex
