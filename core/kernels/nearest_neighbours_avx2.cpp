// Each row's nearest neighbour on AVX2: four X rows per vector. Chosen only
// where the processor has AVX2 and FMA and the operating system saves the
// YMM registers.
#include "core/kernels/neighbour_kernel.h"
#include "core/kernels/vector_avx2.h"

namespace quorlex {

static_assert(shapesFit<Avx2>(kNeighbourPieceRows, kNeighbourScratchRows),
              "pieces of whole groups, scratch for the widest");

bool scanNeighboursAvx2(const double* const* X, std::int32_t rowCount, const LeftOutRows* leftOut,
                        const double* const* DB, std::int32_t rowCountDB, std::int32_t dimension,
                        bool earlyAbandon, double* scratch, const StopCheck& abandon,
                        const NeighbourLists* lists, NeighbourResult* results) {
  return scanNeighbours<Avx2>(X, rowCount, leftOut, DB, rowCountDB, dimension, earlyAbandon,
                              scratch, abandon, lists, results);
}

}  // namespace quorlex
