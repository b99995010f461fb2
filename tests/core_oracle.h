// The search core run directly on a case's matrices: what the module must
// return for them, bit for bit.
#pragma once

#include "core/nearest_pair.h"
#include "tests/case_table.h"

namespace quorlex_test {

// Rows of X and the first X.cols columns of each row of DB, searched by
// findNearestPair with the two switches as given.
quorlex::NearestPairResult searchWithCore(const Matrix& X, const Matrix& DB, double indX,
                                          bool earlyAbandon, bool tonormalize);

}  // namespace quorlex_test
