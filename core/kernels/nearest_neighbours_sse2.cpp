// Each row's nearest neighbour on SSE2: two X rows per vector. Any x86-64
// processor has it, and it is the path of the 32-bit build.
#include "core/kernels/neighbour_kernel.h"
#include "core/kernels/vector_sse2.h"

namespace quorlex {

static_assert(shapesFit<Sse2>(kNeighbourPieceRows, kNeighbourScratchRows),
              "pieces of whole groups, scratch for the widest");

bool scanNeighboursSse2(const double* const* X, std::int32_t rowCount, const LeftOutRows* leftOut,
                        const double* const* DB, std::int32_t rowCountDB, std::int32_t dimension,
                        bool earlyAbandon, double* scratch, const StopCheck& abandon,
                        const NeighbourLists* lists, NeighbourResult* results) {
  return scanNeighbours<Sse2>(X, rowCount, leftOut, DB, rowCountDB, dimension, earlyAbandon,
                              scratch, abandon, lists, results);
}

}  // namespace quorlex
