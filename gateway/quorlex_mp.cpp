// quorlex_mp's entry point: the matrix profile of a series (self-join) or of
// one series against another (AB-join). Checks the host's inputs, runs the
// core's profile on the host's vectors as they are and writes the
// windows-by-2 result straight into the output matrix. The checks and the
// way errors are reported are every entry point's (gateway/checks.h).
#include <mex.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/matrix_profile.h"
#include "gateway/checks.h"
#include "gateway/host_interrupt.h"
#include "gateway/host_threads.h"
#include "gateway/is_zero.h"

namespace {

const char kUsage[] =
    "quorlex_mp <double[] T> <int m> <int exclusion or []> <tonormalize> [<double[] TB>] : "
    "output-> <double[][] {posDB, dist} per window of T>";

// A series: a full real double vector, row or column (an empty one has no window).
bool readSeries(quorlex::Failure& failure, const char* mnemonic, const char* name,
                const mxArray* array, const double*& values, std::size_t& length) {
  if (!mxIsDouble(array) || mxIsComplex(array) || mxIsSparse(array) ||
      mxGetNumberOfDimensions(array) != 2 || (mxGetM(array) > 1 && mxGetN(array) > 1))
    return quorlex::refuse(failure, mnemonic, name, "a full real double vector", array);
  length = mxGetNumberOfElements(array);
  if (length > static_cast<std::size_t>(INT32_MAX)) {
    quorlex::decide(failure, "tooLarge");
    quorlex::say(failure, "%s has %zu values; at most %d are supported", name, length, INT32_MAX);
    return false;
  }
  values = length > 0 ? mxGetPr(array) : nullptr;
  return true;
}

// A whole number of a real numeric or logical scalar, at least `least`.
bool readWhole(quorlex::Failure& failure, const char* mnemonic, const char* name,
               const mxArray* array, double least, double& value) {
  if (quorlex::isRealScalar(array)) {
    value = mxGetScalar(array);
    if (value >= least && std::floor(value) == value) return true;
  }
  quorlex::decide(failure, mnemonic);
  quorlex::say(failure, "%s must be a whole number of at least %g, but it is a ", name, least);
  quorlex::describe(failure, array);
  if (quorlex::isRealScalar(array)) quorlex::say(failure, " of value %.17g", mxGetScalar(array));
  return false;
}

struct Inputs {
  const double* rows;
  std::size_t rowsLength;
  const double* columns;  // TB, or T again
  std::size_t columnsLength;
  bool selfJoin;
  double window;
  double exclusion;
  double tonormalize;
};

bool readInputs(quorlex::Failure& failure, int nrhs, const mxArray* const prhs[], Inputs& in) {
  in.selfJoin = nrhs < 5;
  if (!readSeries(failure, "badT", in.selfJoin ? "T" : "TA", prhs[0], in.rows, in.rowsLength))
    return false;
  in.columns = in.rows;
  in.columnsLength = in.rowsLength;
  if (!in.selfJoin &&
      !readSeries(failure, "badTB", "TB", prhs[4], in.columns, in.columnsLength))
    return false;
  if (!readWhole(failure, "badWindow", "m", prhs[1], 1.0, in.window)) return false;
  const std::size_t shortest = in.rowsLength < in.columnsLength ? in.rowsLength : in.columnsLength;
  if (in.window > static_cast<double>(shortest)) {
    quorlex::decide(failure, "windowTooLong");
    quorlex::say(failure, "m (%.17g) must not exceed the length of %s (%zu)", in.window,
                 in.rowsLength <= in.columnsLength ? (in.selfJoin ? "T" : "TA") : "TB", shortest);
    return false;
  }
  if (mxGetNumberOfElements(prhs[2]) == 0 && (mxIsNumeric(prhs[2]) || mxIsLogical(prhs[2]))) {
    in.exclusion = std::ceil(in.window / 4.0);
  } else if (!readWhole(failure, "badExclusion", "exclusion", prhs[2], 0.0, in.exclusion)) {
    return false;
  }
  return quorlex::readScalar(failure, "badTonormalize", "tonormalize", prhs[3], in.tonormalize);
}

quorlex::ProfileSearch searchOf(const Inputs& in) {
  quorlex::ProfileSearch search{};
  search.rowsSeries = in.rows;
  search.rowsLength = static_cast<std::int32_t>(in.rowsLength);
  search.columnsSeries = in.columns;
  search.columnsLength = static_cast<std::int32_t>(in.columnsLength);
  search.window = static_cast<std::int32_t>(in.window);
  search.selfJoin = in.selfJoin;
  // Any zone of the series' length or more leaves every window out.
  search.exclusion = in.exclusion < static_cast<double>(in.rowsLength)
                         ? static_cast<std::int64_t>(in.exclusion)
                         : static_cast<std::int64_t>(in.rowsLength);
  search.tonormalize = quorlex::isZero(in.tonormalize);
  return search;
}

}  // namespace

// Not noexcept: the host's error operation may unwind through this frame.
extern "C" QUORLEX_EXPORT void mexFunction(int nlhs, mxArray* plhs[], int nrhs,
                                           const mxArray* prhs[]) {
  static_cast<void>(nlhs);  // the first slot is filled whatever was asked for
  if (nrhs < 4) {
    mexErrMsgIdAndTxt("quorlex_mp:usage", "%s", kUsage);
    return;
  }
  quorlex::Failure failure("quorlex_mp");
  Inputs in{};
  if (!readInputs(failure, nrhs, prhs, in)) {
    quorlex::report(failure);
    return;
  }
  const std::size_t windows = in.rowsLength - static_cast<std::size_t>(in.window) + 1;
  const int threads = quorlex::callThreadCount();
  const quorlex::StopCheck stop = quorlex::hostStopCheck();
  const quorlex::ProfileSearch search = searchOf(in);
  quorlex::answerInNewMatrix(
      failure, plhs, windows, 2,
      [&] {
        quorlex::say(failure, "not enough memory for the profile of %zu windows of %.17g",
                     windows, in.window);
      },
      [&](double* out) { quorlex::findMatrixProfile(search, threads, stop, out); });
}
