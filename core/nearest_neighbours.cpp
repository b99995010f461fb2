#include "core/nearest_neighbours.h"

#include <cmath>
#include <cstddef>
#include <memory>

#include "core/nearest_pair.h"
#include "core/row_set.h"

namespace quorlex {

NeighbourResult scanNeighbourReference(const double* x, const double* const* DB,
                                       std::int32_t rowCountDB, std::int32_t dimension,
                                       double excludeFrom, double excludeTo, bool earlyAbandon) {
  double bestSoFar = kLargestFinite;
  double posDB = 0.0;
  double operations = 0.0;
  for (std::int32_t j = 0; j < rowCountDB; ++j) {
    const double row = static_cast<double>(j);
    if (excludeFrom <= row && row < excludeTo) continue;
    const std::unique_ptr<DistanceResult> d =
        squaredDistance(x, DB[j], dimension, earlyAbandon, bestSoFar);
    operations = operations + d->terms;
    if (d->sum < bestSoFar) {
      bestSoFar = d->sum;
      posDB = row;
    }
  }
  return NeighbourResult{posDB, std::sqrt(bestSoFar), operations};
}

namespace {

OwnedRowSet rowsOf(const double* values, std::int32_t rowCount, std::int32_t dimension,
                   bool tonormalize) {
  OwnedRowSet rows(allocRows(rowCount, dimension), rowCount);
  copyColumnsToRows(values, static_cast<std::size_t>(rowCount), 0,
                    static_cast<std::size_t>(rowCount), static_cast<std::size_t>(dimension),
                    rows.get());
  if (tonormalize) zNormalizeRows(rows.get(), rowCount, dimension);
  return rows;
}

}  // namespace

void findNearestNeighboursReference(const NeighbourSearch& search, double* out) {
  const OwnedRowSet X = rowsOf(search.X, search.rowCountX, search.dimension, search.tonormalize);
  const OwnedRowSet DB =
      rowsOf(search.DB, search.rowCountDB, search.dimension, search.tonormalize);
  const std::size_t n = static_cast<std::size_t>(search.rowCountX);
  for (std::int32_t i = 0; i < search.rowCountX; ++i) {
    const double from = search.excludeFrom[search.excludeFromPerRow ? i : 0];
    const double to = search.excludeTo[search.excludeToPerRow ? i : 0];
    const NeighbourResult r = scanNeighbourReference(X.get()[i], DB.get(), search.rowCountDB,
                                                     search.dimension, from, to,
                                                     search.earlyAbandon);
    out[i] = r.posDB;
    out[n + i] = r.dist;
    out[2 * n + i] = r.operations;
  }
}

// For now the reference itself, on the calling thread.
void findNearestNeighbours(const NeighbourSearch& search, int threads, const StopCheck& stop,
                           double* out) {
  static_cast<void>(threads);
  static_cast<void>(stop);
  findNearestNeighboursReference(search, out);
}

}  // namespace quorlex
