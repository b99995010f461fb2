// quorlex_nn's entry point: each row's nearest neighbour. Checks the host's
// inputs, runs the per-row search on the host's matrices as they are (the
// core copies them into rows itself) and writes the size(X, 1)-by-3 result
// straight into the output matrix. The checks and the way errors are
// reported are every entry point's (gateway/checks.h).
#include <mex.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/nearest_neighbours.h"
#include "gateway/checks.h"
#include "gateway/host_interrupt.h"
#include "gateway/host_threads.h"
#include "gateway/is_zero.h"

namespace {

const char kUsage[] =
    "quorlex_nn <double[][] X> <double[][] DB> <double[] excludeFrom> <double[] excludeTo> "
    "<int earlyAbandon> <tonormalize> : output-> <double[][] {posDB, dist, operations} per row of X>";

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

struct Inputs {
  quorlex::HostMatrices matrices;
  Bound from;
  Bound to;
  double earlyAbandon;  // host values; isZero makes them switches
  double tonormalize;
};

bool readInputs(quorlex::Failure& failure, const mxArray* const prhs[], Inputs& in) {
  return quorlex::readMatrices(failure, prhs[0], prhs[1], in.matrices) &&
         readBound(failure, "badExcludeFrom", "excludeFrom", prhs[2], in.matrices.rowsX,
                   in.from) &&
         readBound(failure, "badExcludeTo", "excludeTo", prhs[3], in.matrices.rowsX, in.to) &&
         quorlex::readScalar(failure, "badEarlyAbandon", "earlyAbandon", prhs[4],
                             in.earlyAbandon) &&
         quorlex::readScalar(failure, "badTonormalize", "tonormalize", prhs[5], in.tonormalize);
}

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
  if (!readInputs(failure, prhs, in)) {
    quorlex::report(failure);
    return;
  }
  const int threads = quorlex::callThreadCount();
  const quorlex::StopCheck stop = quorlex::hostStopCheck();
  const quorlex::NeighbourSearch search = searchOf(in);
  quorlex::answerInNewMatrix(
      failure, plhs, in.matrices.rowsX, 3,
      [&] { quorlex::sayMatricesDidNotFit(failure, in.matrices); },
      [&](double* out) { quorlex::findNearestNeighbours(search, threads, stop, out); });
}
