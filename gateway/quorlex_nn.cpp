// quorlex_nn's entry point: each row's k nearest neighbours. Checks the
// host's inputs, makes the size(X, 1)-by-(2k + 1) result once its memory
// can be had, runs the per-row search on the host's matrices as they are
// (the core copies them into rows itself) and writes the result straight
// into the output matrix. The checks and the way errors are reported are
// every entry point's (gateway/checks.h).
#include <mex.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/nearest_neighbours.h"
#include "gateway/checks.h"
#include "gateway/host_interrupt.h"
#include "gateway/host_threads.h"
#include "gateway/is_zero.h"
#include "gateway/progress.h"

namespace {

const char kUsage[] =
    "quorlex_nn <double[][] X> <double[][] DB> <double[] excludeFrom> <double[] excludeTo> "
    "<int earlyAbandon> <tonormalize> [<k> [<progress>]] : output-> <double[][] {posDB_1..posDB_k, "
    "dist_1..dist_k, operations} per row of X>";

// One bound of the left-out ranges: one value for every row, or one per row.
struct Bound {
  const double* values;  // the host's vector, or `single`
  bool perRow;
  double single;
};

// A real numeric or logical scalar is read by value, whatever its class; a
// vector of one value per row of X must hold doubles (full, real), and is
// read in place. For X of one row the two coincide; for X of no rows an
// empty vector is one value per row.
bool readBound(quorlex::Failure& failure, const char* mnemonic, const char* name,
               const mxArray* array, std::size_t rowsX, Bound& bound) {
  if (quorlex::isRealScalar(array)) {
    bound.single = mxGetScalar(array);
    bound.values = &bound.single;
    bound.perRow = false;
    return true;
  }
  if (mxIsDouble(array) && !mxIsComplex(array) && !mxIsSparse(array) &&
      mxGetNumberOfDimensions(array) == 2 && (mxGetM(array) <= 1 || mxGetN(array) <= 1) &&
      mxGetNumberOfElements(array) == rowsX) {
    // Without rows of X no value is read; an empty vector may hold none.
    bound.values = rowsX > 0 ? mxGetPr(array) : &bound.single;
    bound.perRow = true;
    return true;
  }
  char expected[128];
  std::snprintf(expected, sizeof expected,
                "a real numeric or logical scalar or a real double vector of one value per row "
                "of X (%zu)",
                rowsX);
  return quorlex::refuse(failure, mnemonic, name, expected, array);
}

// k: a real numeric or logical scalar holding a whole number from 1 up.
bool readK(quorlex::Failure& failure, const mxArray* array, double& k) {
  if (!quorlex::isRealScalar(array))
    return quorlex::refuse(failure, "badK", "k", "a whole number from 1 up", array);
  k = mxGetScalar(array);
  if (k >= 1.0 && std::isfinite(k) && k == std::floor(k)) return true;
  quorlex::decide(failure, "badK");
  quorlex::say(failure, "k must be a whole number from 1 up, but it is ");
  if (std::isnan(k))
    quorlex::say(failure, "NaN");
  else if (std::isinf(k))
    quorlex::say(failure, k > 0 ? "Inf" : "-Inf");
  else
    quorlex::say(failure, "%.17g", k);
  return false;
}

struct Inputs {
  quorlex::HostMatrices matrices;
  Bound from;
  Bound to;
  double earlyAbandon;  // host values; isZero makes them switches
  double tonormalize;
  double k;
  bool progress;
};

bool readInputs(quorlex::Failure& failure, int nrhs, const mxArray* const prhs[], Inputs& in) {
  in.k = 1.0;
  return quorlex::readMatrices(failure, prhs[0], prhs[1], in.matrices) &&
         readBound(failure, "badExcludeFrom", "excludeFrom", prhs[2], in.matrices.rowsX,
                   in.from) &&
         readBound(failure, "badExcludeTo", "excludeTo", prhs[3], in.matrices.rowsX, in.to) &&
         quorlex::readScalar(failure, "badEarlyAbandon", "earlyAbandon", prhs[4],
                             in.earlyAbandon) &&
         quorlex::readScalar(failure, "badTonormalize", "tonormalize", prhs[5], in.tonormalize) &&
         (nrhs < 7 || readK(failure, prhs[6], in.k)) &&
         (nrhs < 8 || quorlex::readProgress(failure, prhs[7], in.progress));
}

// A k below this has 2k + 1 columns that a host's signed index holds (a
// power of two, so exact as a double); from it on no result can be made.
constexpr double kKColumnsFit = static_cast<double>(PTRDIFF_MAX / 2 + 1);

quorlex::NeighbourSearch searchOf(const Inputs& in) {
  const quorlex::HostMatrices& m = in.matrices;
  quorlex::NeighbourSearch search{};
  search.X = m.valuesX;
  search.rowCountX = static_cast<std::int32_t>(m.rowsX);
  search.DB = m.valuesDB;
  search.rowCountDB = static_cast<std::int32_t>(m.rowsDB);
  search.dimension = static_cast<std::int32_t>(m.dimension);
  search.excludeFrom = in.from.values;
  search.excludeFromPerRow = in.from.perRow;
  search.excludeTo = in.to.values;
  search.excludeToPerRow = in.to.perRow;
  search.earlyAbandon = quorlex::isZero(in.earlyAbandon);
  search.tonormalize = quorlex::isZero(in.tonormalize);
  search.k = static_cast<std::uint64_t>(in.k);
  return search;
}

}  // namespace

// Not noexcept: the host's error operation may unwind through this frame.
extern "C" QUORLEX_EXPORT void mexFunction(int nlhs, mxArray* plhs[], int nrhs,
                                           const mxArray* prhs[]) {
  static_cast<void>(nlhs);  // the first slot is filled whatever was asked for
  if (nrhs < 6) {
    mexErrMsgIdAndTxt("quorlex_nn:usage", "%s", kUsage);
    return;
  }
  quorlex::Failure failure("quorlex_nn");
  Inputs in{};
  if (!readInputs(failure, nrhs, prhs, in)) {
    quorlex::report(failure);
    return;
  }
  const int threads = quorlex::callThreadCount();
  mxArray* result = nullptr;
  if (in.k < kKColumnsFit) {
    result = quorlex::newResultMatrix(failure, in.matrices.rowsX,
                                      2 * static_cast<std::size_t>(in.k) + 1);
  } else {
    quorlex::decide(failure, "outOfMemory");
    quorlex::sayResultDidNotFit(failure, static_cast<double>(in.matrices.rowsX), 2 * in.k + 1);
  }
  if (result == nullptr) {
    quorlex::report(failure);
    return;
  }
  const quorlex::NeighbourSearch search = searchOf(in);
  quorlex::HostProgress progress(in.progress, quorlex::hostStopCheck());
  quorlex::answerInMatrix(
      failure, plhs, result, [&] { quorlex::sayMatricesDidNotFit(failure, in.matrices); },
      [&](double* out) {
        quorlex::findNearestNeighbours(search, threads, progress.check(), out);
        progress.finish();
      });
}
