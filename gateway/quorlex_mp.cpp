// quorlex_mp's entry point: the k-nearest matrix profile of a series
// (self-join, with its left and right profiles when asked for) or of one
// series against another (AB-join). Checks the host's inputs, runs the
// core's profile on the host's vectors as they are and writes the
// windows-by-2k results straight into the output matrices. The checks and the
// way errors are reported are every entry point's (gateway/checks.h).
#include <mex.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "core/matrix_profile.h"
#include "gateway/checks.h"
#include "gateway/host_interrupt.h"
#include "gateway/host_threads.h"
#include "gateway/is_zero.h"
#include "gateway/progress.h"

namespace {

const char kUsage[] =
    "quorlex_mp <double[] T> <int m> <int exclusion or []> <tonormalize> [<double[] TB or []> "
    "[<int k> [<progress>]]] : output-> <double[][] {pos 1..k, dist 1..k} per window of T> "
    "[<the same before the zone> [<the same after it>]] (self-join)";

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

// A whole number of a real numeric or logical scalar, at least `least` (and
// finite when `finite`); refused as "<name> must be <wanted>, but it is ...".
bool readWhole(quorlex::Failure& failure, const char* mnemonic, const char* name,
               const mxArray* array, double least, bool finite, const char* wanted,
               double& value) {
  if (quorlex::isRealScalar(array)) {
    value = mxGetScalar(array);
    if (value >= least && std::floor(value) == value && (!finite || std::isfinite(value)))
      return true;
  }
  quorlex::decide(failure, mnemonic);
  quorlex::say(failure, "%s must be %s, but it is a ", name, wanted);
  quorlex::describe(failure, array);
  if (quorlex::isRealScalar(array)) quorlex::say(failure, " of value %.17g", mxGetScalar(array));
  return false;
}

// TB = [] (any empty double) asks for a self-join, so that k can follow.
bool asksForSelfJoin(int nrhs, const mxArray* const prhs[]) {
  return nrhs < 5 || (mxIsDouble(prhs[4]) && mxGetNumberOfElements(prhs[4]) == 0);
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
  double neighbours;  // k
  bool progress;
};

bool readInputs(quorlex::Failure& failure, int nrhs, const mxArray* const prhs[], Inputs& in) {
  in.selfJoin = asksForSelfJoin(nrhs, prhs);
  if (!readSeries(failure, "badT", in.selfJoin ? "T" : "TA", prhs[0], in.rows, in.rowsLength))
    return false;
  in.columns = in.rows;
  in.columnsLength = in.rowsLength;
  if (!in.selfJoin &&
      !readSeries(failure, "badTB", "TB", prhs[4], in.columns, in.columnsLength))
    return false;
  if (!readWhole(failure, "badWindow", "m", prhs[1], 1.0, false, "a whole number of at least 1",
                 in.window))
    return false;
  const std::size_t shortest = in.rowsLength < in.columnsLength ? in.rowsLength : in.columnsLength;
  if (in.window > static_cast<double>(shortest)) {
    quorlex::decide(failure, "windowTooLong");
    quorlex::say(failure, "m (%.17g) must not exceed the length of %s (%zu)", in.window,
                 in.rowsLength <= in.columnsLength ? (in.selfJoin ? "T" : "TA") : "TB", shortest);
    return false;
  }
  if (mxGetNumberOfElements(prhs[2]) == 0 && (mxIsNumeric(prhs[2]) || mxIsLogical(prhs[2]))) {
    in.exclusion = std::ceil(in.window / 4.0);
  } else if (!readWhole(failure, "badExclusion", "exclusion", prhs[2], 0.0, false,
                        "a whole number of at least 0", in.exclusion)) {
    return false;
  }
  if (!quorlex::readScalar(failure, "badTonormalize", "tonormalize", prhs[3], in.tonormalize))
    return false;
  in.neighbours = 1.0;
  return (nrhs < 6 || readWhole(failure, "badK", "k", prhs[5], 1.0, true,
                                "a whole number from 1 up", in.neighbours)) &&
         (nrhs < 7 || quorlex::readProgress(failure, prhs[6], in.progress));
}

// Results of `count` matrices of `windows` rows and 2k columns whose bytes
// cannot be counted in a size_t cannot be made at all.
bool resultsFit(const Inputs& in, std::size_t windows, int count) {
  const std::size_t most = std::numeric_limits<std::size_t>::max() / sizeof(double) / 2 /
                           windows / static_cast<std::size_t>(count);
  return in.neighbours < 9007199254740992.0 &&
         static_cast<std::uint64_t>(in.neighbours) <= static_cast<std::uint64_t>(most);
}

void sayProfileDidNotFit(quorlex::Failure& failure, const Inputs& in, std::size_t windows) {
  quorlex::say(failure, "not enough memory for the profile of %zu windows of %.17g", windows,
               in.window);
  if (in.neighbours != 1.0) quorlex::say(failure, ", k %.17g", in.neighbours);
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
  search.neighbours = static_cast<std::int64_t>(in.neighbours);
  return search;
}

}  // namespace

// Not noexcept: the host's error operation may unwind through this frame.
extern "C" QUORLEX_EXPORT void mexFunction(int nlhs, mxArray* plhs[], int nrhs,
                                           const mxArray* prhs[]) {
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
  // P, and L and R when asked for: the first slot is filled whatever was asked.
  const int outputs = nlhs < 1 ? 1 : nlhs < 3 ? nlhs : 3;
  if (outputs > 1 && !in.selfJoin) {
    quorlex::decide(failure, "joinHasNoSides");
    quorlex::say(failure, "L and R are a self-join's; an AB-join (TB given) returns P only");
    quorlex::report(failure);
    return;
  }
  const std::size_t windows = in.rowsLength - static_cast<std::size_t>(in.window) + 1;
  if (!resultsFit(in, windows, outputs)) {
    quorlex::decide(failure, "outOfMemory");
    sayProfileDidNotFit(failure, in, windows);
    quorlex::report(failure);
    return;
  }
  const int threads = quorlex::callThreadCount();
  const quorlex::ProfileSearch search = searchOf(in);
  mxArray* results[3] = {nullptr, nullptr, nullptr};
  if (!quorlex::newResultMatrices(failure, outputs, windows,
                                  2 * static_cast<std::size_t>(in.neighbours), results)) {
    sayProfileDidNotFit(failure, in, windows);
    quorlex::report(failure);
    return;
  }
  quorlex::HostProgress progress(in.progress, quorlex::hostStopCheck());
  quorlex::answerInMatrices(
      failure, plhs, outputs, results, [&] { sayProfileDidNotFit(failure, in, windows); },
      [&](double* const* values) {
        quorlex::findMatrixProfile(search, threads, progress.check(),
                                   {values[0], values[1], values[2]});
        progress.finish();
      });
}
