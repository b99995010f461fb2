// The scan on AVX2: four pairs per vector. Chosen only where the processor
// has AVX2 and FMA and the operating system saves the YMM registers.
#include "core/kernels/scan_kernel.h"
#include "core/kernels/vector_avx2.h"

namespace quorlex {

NearestPairResult scanNearestPairAvx2(const double* const* X, std::int32_t rowCountX,
                                      double indX, const double* const* DB,
                                      std::int32_t rowCountDB, std::int32_t dimension,
                                      bool earlyAbandon, const StopCheck& stop) {
  return scanNearestPair<Avx2>(X, rowCountX, indX, DB, rowCountDB, dimension,
                                     earlyAbandon, stop);
}

}  // namespace quorlex
