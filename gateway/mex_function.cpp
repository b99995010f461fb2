// quorlex's entry point: checks the host's inputs, copies the two matrices
// into row sets, runs the search and hands the four results back. The
// checks and the way errors are reported are every entry point's
// (gateway/checks.h).
#include <mex.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/nearest_pair.h"
#include "core/row_set.h"
#include "gateway/checks.h"
#include "gateway/host_interrupt.h"
#include "gateway/is_zero.h"

namespace {

const char kUsage[] =
    "quorlex <double[] X> <double[][] DB> <indX> <int earlyAbandon>  <tonormalize> : "
    "output-> <double[] {posX, posDB, dist, operations}>";

struct Inputs {
  quorlex::HostMatrices matrices;
  double indX;
  double earlyAbandon;  // host values; isZero makes them switches
  double tonormalize;
};

bool readInputs(quorlex::Failure& failure, const mxArray* const prhs[], Inputs& in) {
  return quorlex::readMatrices(failure, prhs[0], prhs[1], in.matrices) &&
         quorlex::readScalar(failure, "badIndX", "indX", prhs[2], in.indX) &&
         quorlex::readScalar(failure, "badEarlyAbandon", "earlyAbandon", prhs[3],
                             in.earlyAbandon) &&
         quorlex::readScalar(failure, "badTonormalize", "tonormalize", prhs[4], in.tonormalize);
}

// A row set holding a host matrix's first `dimension` columns. The host
// keeps values column by column: row r, column c stands at c * rows + r.
quorlex::OwnedRowSet rowsOf(const double* values, std::size_t rows, std::size_t dimension) {
  const auto rowCount = static_cast<std::int32_t>(rows);
  quorlex::OwnedRowSet set(quorlex::allocRows(rowCount, static_cast<std::int32_t>(dimension)),
                           rowCount);
  for (std::size_t c = 0; c < dimension; ++c)
    for (std::size_t r = 0; r < rows; ++r) set.get()[r][c] = values[c * rows + r];
  return set;
}

// The search on copies of the inputs; every block it makes is released
// before it returns, on every path.
void search(const Inputs& in, double out[4]) {
  const quorlex::HostMatrices& m = in.matrices;
  const quorlex::OwnedRowSet X = rowsOf(m.valuesX, m.rowsX, m.dimension);
  const quorlex::OwnedRowSet DB = rowsOf(m.valuesDB, m.rowsDB, m.dimension);
  const std::unique_ptr<quorlex::NearestPairResult> result = quorlex::findNearestPair(
      X.get(), static_cast<std::int32_t>(m.rowsX), in.indX, DB.get(),
      static_cast<std::int32_t>(m.rowsDB), static_cast<std::int32_t>(m.dimension),
      quorlex::isZero(in.earlyAbandon), quorlex::isZero(in.tonormalize),
      quorlex::hostStopCheck());
  out[0] = result->posX;
  out[1] = result->posDB;
  out[2] = result->dist;
  out[3] = result->operations;
}

}  // namespace

// Not noexcept: the host's error operation may unwind through this frame.
extern "C" QUORLEX_EXPORT void mexFunction(int nlhs, mxArray* plhs[], int nrhs,
                                           const mxArray* prhs[]) {
  static_cast<void>(nlhs);  // the first slot is filled whatever was asked for
  if (nrhs < 5) {
    mexErrMsgIdAndTxt("quorlex:usage", "%s", kUsage);
    return;
  }
  quorlex::Failure failure("quorlex");
  Inputs in{};
  double out[4];
  if (!readInputs(failure, prhs, in) ||
      !quorlex::runSearch(failure, in.matrices, [&] { search(in, out); })) {
    quorlex::report(failure);
    return;
  }
  plhs[0] = mxCreateDoubleMatrix(4, 1, mxREAL);
  double* values = mxGetPr(plhs[0]);
  for (int k = 0; k < 4; ++k) values[k] = out[k];
}
