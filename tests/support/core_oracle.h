// The search core's reference scan run directly on a case's matrices: what
// the module, whichever scan it picks, must return for them, bit for bit.
#pragma once

#include <cstdint>
#include <vector>

#include "core/nearest_pair.h"
#include "core/row_set.h"
#include "tests/support/tables.h"

namespace quorlex_test {

// Rows of `m` cut to their first `dimension` values, as the gateway hands them over.
quorlex::OwnedRowSet rowSetOf(const Matrix& m, int dimension);

// Rows of X and the first X.cols columns of each row of DB, searched by the
// reference scan with the two switches as given.
quorlex::NearestPairResult searchWithReference(const Matrix& X, const Matrix& DB, double indX,
                                               bool earlyAbandon, bool tonormalize);

// The host's column-major values of a row-major test matrix.
std::vector<double> columnMajor(const Matrix& m);

// quorlex_nn's result for X and DB (its first X.cols columns), by the
// core's straightforward search: X.rows rows of [posDB_1 .. posDB_k
// dist_1 .. dist_k operations], row by row. A bound of one value applies to
// every row.
std::vector<double> neighboursWithReference(const Matrix& X, const Matrix& DB,
                                            const std::vector<double>& excludeFrom,
                                            const std::vector<double>& excludeTo,
                                            bool earlyAbandon, bool tonormalize,
                                            std::uint64_t k = 1);

}  // namespace quorlex_test
