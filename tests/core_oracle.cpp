/*
 * Copies both matrices into row sets the core can search and runs its nearest-pair search on them
 * with the reference scan, for tests to compare against.
 */
#include "tests/core_oracle.h"

#include <cstdint>

#include "core/row_set.h"

namespace quorlex_test {

quorlex::OwnedRowSet rowSetOf(const Matrix& m, int dimension) {
  quorlex::OwnedRowSet set(quorlex::allocRows(m.rows, dimension), m.rows);
  for (int r = 0; r < m.rows; ++r)
    for (int c = 0; c < dimension; ++c) set.get()[r][c] = m.rowMajor[r * m.cols + c];
  return set;
}

quorlex::NearestPairResult searchWithReference(const Matrix& X, const Matrix& DB, double indX,
                                               bool earlyAbandon, bool tonormalize) {
  const quorlex::OwnedRowSet rowsX = rowSetOf(X, X.cols);
  // DB is cut to X's width, so it needs at least X.cols columns: with X.cols 2 and DB.cols 3, row
  // 1 takes rowMajor[3] and [4] and skips [5].
  const quorlex::OwnedRowSet rowsDB = rowSetOf(DB, X.cols);
  return quorlex::findNearestPairWith(quorlex::scanNearestPairReference, rowsX.get(), X.rows,
                                      indX, rowsDB.get(), DB.rows, X.cols, earlyAbandon,
                                      tonormalize);
}

}  // namespace quorlex_test
