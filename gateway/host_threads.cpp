#include "gateway/host_threads.h"

#include <mex.h>

#include <cmath>
#include <cstdlib>

#include "gateway/checks.h"

namespace quorlex {

namespace {

// Octave's mex.h says which host it is; every other is asked as MATLAB.
#if defined(HAVE_OCTAVE)
const char kHostThreadSetting[] = "nproc";
#else
const char kHostThreadSetting[] = "maxNumCompThreads";
#endif

// The host's answer, or NaN when the question failed or the answer is not
// a real scalar. The trapping call hands an error back instead of ending
// this call.
double askHost() {
  mxArray* answer[1] = {nullptr};
  mxArray* error = mexCallMATLABWithTrap(1, answer, 0, nullptr, kHostThreadSetting);
  double value = std::nan("");
  if (error != nullptr) {
    mxDestroyArray(error);
  } else if (answer[0] != nullptr) {
    if (isRealScalar(answer[0])) value = mxGetScalar(answer[0]);
    mxDestroyArray(answer[0]);
  }
  return value;
}

#if defined(QUORLEX_TEST_THREADS)
// Test builds only: the environment variable QUORLEX_TEST_THREADS, a whole
// number from 1 to 64, forces the count, so that tests can run every split.
int forcedThreadCount(int otherwise) {
  const char* text = std::getenv("QUORLEX_TEST_THREADS");
  if (text == nullptr) return otherwise;
  char* end = nullptr;
  const long forced = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && forced >= 1 && forced <= 64 ? static_cast<int>(forced)
                                                                    : otherwise;
}
#else
int forcedThreadCount(int otherwise) { return otherwise; }
#endif

}  // namespace

int cappedThreadCount(int process, double answer) {
  if (process < 1) process = 1;
  // Compared as doubles: NaN, fractions and huge answers leave `process`.
  if (answer >= 1.0 && answer < static_cast<double>(process) && answer == std::floor(answer))
    return static_cast<int>(answer);
  return process;
}

int callThreadCount() {
  // LEAD: once the threaded core is merged, this line becomes
  // quorlex::processThreadCount() (core/work_split.h): the threads the
  // process may run on. Until then every call runs on the calling thread.
  const int processThreads = 1;
  return forcedThreadCount(cappedThreadCount(processThreads, askHost()));
}

}  // namespace quorlex
