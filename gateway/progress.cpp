#include "gateway/progress.h"

#include <mex.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quorlex {

namespace {

using Duration = char[32];

// m:ss, or h:mm:ss from an hour on (at most 100,000 hours: an estimate
// early in a call can be anything).
void writeDuration(double seconds, Duration& text) {
  const long whole = static_cast<long>(std::min(seconds, 3.6e8));
  if (whole >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
}

// Tenths of a percent, rounded down: 1000 only when all is done.
long tenthsDone(std::uint64_t done, std::uint64_t total) {
  if (done >= total) return 1000;
  const long tenths =
      static_cast<long>(std::floor(1000.0 * static_cast<double>(done) / static_cast<double>(total)));
  return tenths < 999 ? tenths : 999;
}

}  // namespace

const char* ProgressLines::at(double seconds, std::uint64_t done, std::uint64_t total) {
  if (seconds < next_) return nullptr;
  next_ = std::floor(seconds) + 1.0;
  const long tenths = tenthsDone(done, total);
  Duration sofar, left = "--";
  writeDuration(seconds, sofar);
  if (done >= total)
    writeDuration(0.0, left);
  else if (tenths >= 10)
    writeDuration(std::ceil(seconds * static_cast<double>(total - done) / static_cast<double>(done)),
                  left);
  std::snprintf(line_, sizeof line_, "%3ld.%ld%% done, %s so far, %s left", tenths / 10,
                tenths % 10, sofar, left);
  return line_;
}

const char* ProgressLines::last(double seconds, std::uint64_t done, std::uint64_t total) {
  if (seconds < kProgressDelay) return nullptr;
  const long tenths = tenthsDone(done, total);
  Duration took;
  writeDuration(seconds, took);
  std::snprintf(line_, sizeof line_, "%3ld.%ld%% done in %s", tenths / 10, tenths % 10, took);
  return line_;
}

namespace {

// A line on the host's output, shown at once: Octave keeps mexPrintf's
// output until its stdout is flushed. Evaluating may see a Ctrl-C that came
// meanwhile and throw it; the call then stops (true), as on any interrupt.
bool printLine(const char* line) {
  mexPrintf("%s\n", line);
  try {
    mexEvalString("fflush(stdout);");
  } catch (...) {
    return true;
  }
  return false;
}

}  // namespace

HostProgress::HostProgress(bool on, const StopCheck& host)
    : host_(host), check_(host), start_(std::chrono::steady_clock::now()) {
  if (on) check_ = StopCheck{stopOrReport, this, kWorkBetweenStopChecks, &work_};
}

double HostProgress::seconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

// Asked on the calling thread only; a stop asked for is not printed over.
bool HostProgress::stopOrReport(void* self) {
  HostProgress& progress = *static_cast<HostProgress*>(self);
  if (stopRequested(progress.host_)) return true;
  const char* line = progress.lines_.at(progress.seconds(),
                                        progress.work_.done.load(std::memory_order_relaxed),
                                        progress.work_.total);
  return line != nullptr && printLine(line);
}

void HostProgress::finish() {
  if (check_.work == nullptr) return;
  const char* line =
      lines_.last(seconds(), work_.done.load(std::memory_order_relaxed), work_.total);
  if (line != nullptr) printLine(line);
}

}  // namespace quorlex
