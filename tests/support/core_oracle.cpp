/*
 * Runs the core's reference searches on row-major test matrices, giving tests a result to compare
 * with. The pair search gets row sets copied by rowSetOf; the neighbour search gets column-major
 * copies from columnMajor, and its column-major result is turned back into rows. Both take the
 * dimension from X.cols, so DB needs at least that many columns.
 */
#include "tests/support/core_oracle.h"

#include <cstdint>

#include "core/nearest_neighbours.h"
#include "core/row_set.h"

namespace quorlex_test {

quorlex::OwnedRowSet rowSetOf(const Matrix& m, int dimension) {
  quorlex::OwnedRowSet set(quorlex::allocRows(m.rows, dimension), m.rows);
  // The stride is m.cols, not dimension, so a wider matrix just loses its trailing columns.
  for (int r = 0; r < m.rows; ++r)
    for (int c = 0; c < dimension; ++c) set.get()[r][c] = m.rowMajor[r * m.cols + c];
  return set;
}

quorlex::NearestPairResult searchWithReference(const Matrix& X, const Matrix& DB, double indX,
                                               bool earlyAbandon, bool tonormalize) {
  const quorlex::OwnedRowSet rowsX = rowSetOf(X, X.cols);
  const quorlex::OwnedRowSet rowsDB = rowSetOf(DB, X.cols);
  return quorlex::findNearestPairWith(quorlex::scanNearestPairReference, rowsX.get(), X.rows,
                                      indX, rowsDB.get(), DB.rows, X.cols, earlyAbandon,
                                      tonormalize);
}

std::vector<double> columnMajor(const Matrix& m) {
  std::vector<double> values(static_cast<std::size_t>(m.rows) * m.cols);
  for (int r = 0; r < m.rows; ++r)
    for (int c = 0; c < m.cols; ++c) values[c * m.rows + r] = m.rowMajor[r * m.cols + c];
  return values;
}

std::vector<double> neighboursWithReference(const Matrix& X, const Matrix& DB,
                                            const std::vector<double>& excludeFrom,
                                            const std::vector<double>& excludeTo,
                                            bool earlyAbandon, bool tonormalize,
                                            std::uint64_t k) {
  const std::vector<double> valuesX = columnMajor(X);
  // Uncut: in column-major order the first X.cols columns are a prefix of the values.
  const std::vector<double> valuesDB = columnMajor(DB);
  quorlex::NeighbourSearch search{};
  // The search holds bare pointers, so these copies and the caller's bounds must outlive the call
  // below.
  search.X = valuesX.data();
  search.rowCountX = X.rows;
  search.DB = valuesDB.data();
  search.rowCountDB = DB.rows;
  search.dimension = X.cols;
  search.excludeFrom = excludeFrom.data();
  // Any size but one counts as per row, even zero.
  search.excludeFromPerRow = excludeFrom.size() != 1;
  search.excludeTo = excludeTo.data();
  search.excludeToPerRow = excludeTo.size() != 1;
  search.earlyAbandon = earlyAbandon;
  search.tonormalize = tonormalize;
  search.k = k;
  const std::size_t width = static_cast<std::size_t>(2 * k + 1);
  std::vector<double> columns(width * static_cast<std::size_t>(X.rows));
  quorlex::findNearestNeighboursReference(search, columns.data());
  std::vector<double> rows;
  // Row i lies at a stride of X.rows: with 2 rows and k = 1, row 1 is columns[1], [3] and [5].
  for (int i = 0; i < X.rows; ++i)
    for (std::size_t c = 0; c < width; ++c) rows.push_back(columns[c * X.rows + i]);
  return rows;
}

}  // namespace quorlex_test
