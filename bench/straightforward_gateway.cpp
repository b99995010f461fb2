// The whole call as the straightforward code makes it, for the benchmark
// only (the Octave module quorlex_straightforward): the same row sets as the
// module's, filled column by column, z-normalized row by row with
// zNormalize, scanned by the reference scan. The benchmark passes valid
// inputs only, so the module's checks of their kinds and sizes are left out.
#include <mex.h>

#include <cstddef>
#include <cstdint>
#include <new>

#include "core/nearest_pair.h"
#include "core/row_set.h"

namespace {

quorlex::OwnedRowSet rowsOf(const mxArray* matrix, std::size_t dimension) {
  const std::size_t rows = mxGetM(matrix);
  quorlex::OwnedRowSet set(quorlex::allocRows(static_cast<std::int32_t>(rows),
                                              static_cast<std::int32_t>(dimension)),
                           static_cast<std::int32_t>(rows));
  quorlex::copyColumnsToRowsReference(mxGetPr(matrix), rows, 0, rows, dimension, set.get());
  return set;
}

// The search on copies of the inputs; false when memory ran out.
bool search(const mxArray* const prhs[], double out[4]) {
  try {
    const std::size_t dimension = mxGetN(prhs[0]);
    const auto rowCountX = static_cast<std::int32_t>(mxGetM(prhs[0]));
    const auto rowCountDB = static_cast<std::int32_t>(mxGetM(prhs[1]));
    const auto d = static_cast<std::int32_t>(dimension);
    const double indX = mxGetScalar(prhs[2]);
    const bool earlyAbandon = mxGetScalar(prhs[3]) == 0.0;
    const quorlex::OwnedRowSet X = rowsOf(prhs[0], dimension);
    const quorlex::OwnedRowSet DB = rowsOf(prhs[1], dimension);
    quorlex::NearestPairResult result;
    if (mxGetScalar(prhs[4]) == 0.0) {
      const quorlex::OwnedRowSet nX(quorlex::normalizedCopyReference(X.get(), rowCountX, d),
                                    rowCountX);
      const quorlex::OwnedRowSet nDB(quorlex::normalizedCopyReference(DB.get(), rowCountDB, d),
                                     rowCountDB);
      result = quorlex::scanNearestPairReference(nX.get(), rowCountX, indX, nDB.get(),
                                                 rowCountDB, d, earlyAbandon);
    } else {
      result = quorlex::scanNearestPairReference(X.get(), rowCountX, indX, DB.get(), rowCountDB,
                                                 d, earlyAbandon);
    }
    out[0] = result.posX;
    out[1] = result.posDB;
    out[2] = result.dist;
    out[3] = result.operations;
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void mexFunction(int, mxArray* plhs[], int nrhs,
                                                                  const mxArray* prhs[]) {
  if (nrhs < 5) {
    mexErrMsgIdAndTxt("quorlex_straightforward:usage", "five inputs, as quorlex takes them");
    return;
  }
  double out[4];
  if (!search(prhs, out)) {
    mexErrMsgIdAndTxt("quorlex_straightforward:outOfMemory", "not enough memory");
    return;
  }
  plhs[0] = mxCreateDoubleMatrix(4, 1, mxREAL);
  double* values = mxGetPr(plhs[0]);
  for (int k = 0; k < 4; ++k) values[k] = out[k];
}
