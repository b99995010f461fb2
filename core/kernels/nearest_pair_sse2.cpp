// The scan on SSE2: two pairs per vector. Any x86-64 processor has it, and
// it is the path the 32-bit build keeps for every SSE2 processor.
#include "core/kernels/scan_kernel.h"
#include "core/kernels/vector_sse2.h"

namespace quorlex {

NearestPairResult scanNearestPairSse2(const double* const* X, std::int32_t rowCountX,
                                      double indX, const double* const* DB,
                                      std::int32_t rowCountDB, std::int32_t dimension,
                                      bool earlyAbandon, const StopCheck& stop) {
  return scanNearestPair<Sse2>(X, rowCountX, indX, DB, rowCountDB, dimension,
                                     earlyAbandon, stop);
}

}  // namespace quorlex
