// Nearest-pair search: among all pairs (row of X, row of DB) the one whose
// rows lie closest in Euclidean distance, with early abandoning.
#pragma once

#include <cstdint>
#include <memory>

#include "core/row_set.h"
#include "core/stop_check.h"

namespace quorlex {

// Two doubles in this order; returned freshly allocated, released by the
// receiver (the owning handle does it on every path).
struct DistanceResult {
  double sum;    // squared differences added so far
  double terms;  // how many were added
};

// Four doubles in this order; returned freshly allocated, released by the
// receiver.
struct NearestPairResult {
  double posX;        // 0-based row of X
  double posDB;       // 0-based row of DB
  double dist;        // Euclidean distance of the pair
  double operations;  // squared differences computed in the whole search
};

static_assert(sizeof(DistanceResult) == 2 * sizeof(double), "two doubles");
static_assert(sizeof(NearestPairResult) == 4 * sizeof(double), "four doubles");

// The starting best squared distance: the largest finite double.
constexpr double kLargestFinite = 1.7976931348623157e308;

// Squared Euclidean distance of the first `count` values of two rows. With
// `earlyAbandon`, stops before a term once `bestSoFar < sum` (strict and
// ordered, so an equal or NaN sum goes on).
std::unique_ptr<DistanceResult> squaredDistance(const double* first, const double* second,
                                                std::int32_t count, bool earlyAbandon,
                                                double bestSoFar);

// Scans every pair in order (rows of X outer, rows of DB inner), leaving out
// row `indX` of DB when indX >= 0 equals its row number. With `tonormalize`
// the scan reads z-normalized copies; X and DB are only read. The scan asks
// `stop` between stretches of work and throws Interrupted when it says so,
// with everything it made released; a check that never stops changes nothing.
std::unique_ptr<NearestPairResult> findNearestPair(const double* const* X, std::int32_t rowCountX,
                                                   double indX, const double* const* DB,
                                                   std::int32_t rowCountDB, std::int32_t dimension,
                                                   bool earlyAbandon, bool tonormalize,
                                                   const StopCheck& stop = StopCheck{});

// The straightforward scan over rows that are already prepared (normalized
// or not), one squaredDistance call per pair. It is the reference every
// faster scan must match bit for bit.
NearestPairResult scanNearestPairReference(const double* const* X, std::int32_t rowCountX,
                                           double indX, const double* const* DB,
                                           std::int32_t rowCountDB, std::int32_t dimension,
                                           bool earlyAbandon, const StopCheck& stop = StopCheck{});

// A scan over prepared rows, with the arguments of scanNearestPairReference.
using ScanFunction = NearestPairResult (*)(const double* const* X, std::int32_t rowCountX,
                                           double indX, const double* const* DB,
                                           std::int32_t rowCountDB, std::int32_t dimension,
                                           bool earlyAbandon, const StopCheck& stop);

// The work a scan reports for `pairs` pairs: a bound on their terms, and a
// little for each pair, so that pairs without terms (dimension 0) count too.
inline std::uint64_t pairsWork(std::uint64_t pairs, std::int32_t dimension) {
  return pairs * (static_cast<std::uint64_t>(dimension) + 8);
}

// findNearestPair with the scan given instead of the one it picks, so that
// the whole search can also be run on the reference.
NearestPairResult findNearestPairWith(ScanFunction scan, const double* const* X,
                                      std::int32_t rowCountX, double indX,
                                      const double* const* DB, std::int32_t rowCountDB,
                                      std::int32_t dimension, bool earlyAbandon,
                                      bool tonormalize, const StopCheck& stop = StopCheck{});

}  // namespace quorlex
