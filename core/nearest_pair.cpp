/*
 * Finds the closest pair of rows by comparing every row of X with every row of DB. findNearestPair
 * picks a scan from the sizes, and findNearestPairWith runs it on the given rows or on normalized
 * copies. The reference scan passes its running best to squaredDistance as the abandoning limit,
 * so the limit tightens as better pairs turn up and `operations` depends on the order of the
 * pairs.
 */
#include "core/nearest_pair.h"

#include <cmath>
#include <memory>

#include "core/kernels/kernels.h"

namespace quorlex {

std::unique_ptr<DistanceResult> squaredDistance(const double* first, const double* second,
                                                std::int32_t count, bool earlyAbandon,
                                                double bestSoFar) {
  double sum = 0.0;
  double terms = 0.0;
  for (std::int32_t k = 0; k < count; ++k) {
    // An abandoned sum is partial but already above bestSoFar, so the caller's strict comparison
    // rejects it. With bestSoFar 4 and differences 1, 2, 3 the sums run 1, 5, and the loop ends
    // with two terms.
    if (earlyAbandon && bestSoFar < sum) break;
    terms = terms + 1.0;
    const double d = first[k] - second[k];
    sum = sum + d * d;
  }
  return std::unique_ptr<DistanceResult>(new DistanceResult{sum, terms});
}

NearestPairResult scanNearestPairReference(const double* const* X, std::int32_t rowCountX,
                                           double indX, const double* const* DB,
                                           std::int32_t rowCountDB, std::int32_t dimension,
                                           bool earlyAbandon, const StopCheck& stop) {
  StopPoller poller(stop);
  double bestSoFar = kLargestFinite;
  double posX = 0.0;
  double posDB = 0.0;
  double operations = 0.0;
  for (std::int32_t i = 0; i < rowCountX; ++i) {
    for (std::int32_t j = 0; j < rowCountDB; ++j) {
      // Compared as doubles: 2.0 leaves out row 2, while 2.5, NaN or a negative value leaves out
      // none.
      if (indX >= 0.0 && indX == static_cast<double>(j)) continue;
      poller.charge(pairsWork(1, dimension));
      const std::unique_ptr<DistanceResult> d =
          squaredDistance(X[i], DB[j], dimension, earlyAbandon, bestSoFar);
      operations = operations + d->terms;
      // Strict, so the earliest of equal pairs stays and a NaN sum never wins. If no pair wins,
      // both positions stay 0 and the distance is the root of kLargestFinite.
      if (d->sum < bestSoFar) {
        bestSoFar = d->sum;
        posX = static_cast<double>(i);
        posDB = static_cast<double>(j);
      }
    }
  }
  return NearestPairResult{posX, posDB, std::sqrt(bestSoFar), operations};
}

NearestPairResult findNearestPairWith(ScanFunction scan, const double* const* X,
                                      std::int32_t rowCountX, double indX,
                                      const double* const* DB, std::int32_t rowCountDB,
                                      std::int32_t dimension, bool earlyAbandon,
                                      bool tonormalize, const StopCheck& stop) {
  if (!tonormalize) return scan(X, rowCountX, indX, DB, rowCountDB, dimension, earlyAbandon, stop);
  // The copy of X is released even when the copy of DB cannot be made.
  const OwnedRowSet normalizedX(normalizedCopy(X, rowCountX, dimension), rowCountX);
  const OwnedRowSet normalizedDB(normalizedCopy(DB, rowCountDB, dimension), rowCountDB);
  // Both copies outlive the scan, and the result holds plain doubles, so nothing points into them
  // once they are released.
  return scan(normalizedX.get(), rowCountX, indX, normalizedDB.get(), rowCountDB, dimension,
              earlyAbandon, stop);
}

std::unique_ptr<NearestPairResult> findNearestPair(const double* const* X, std::int32_t rowCountX,
                                                   double indX, const double* const* DB,
                                                   std::int32_t rowCountDB, std::int32_t dimension,
                                                   bool earlyAbandon, bool tonormalize,
                                                   const StopCheck& stop) {
  const ScanFunction scan = selectScan(rowCountX, rowCountDB, dimension);
  return std::unique_ptr<NearestPairResult>(new NearestPairResult(findNearestPairWith(
      scan, X, rowCountX, indX, DB, rowCountDB, dimension, earlyAbandon, tonormalize, stop)));
}

}  // namespace quorlex
