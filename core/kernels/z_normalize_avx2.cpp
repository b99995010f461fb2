// Z-normalization of rows on AVX2, four rows per vector. Chosen only where the
// processor has AVX2 and FMA (FMA for the scan beside it; no product here is
// fused) and the operating system saves the YMM registers.
#include "core/kernels/lanes_avx2.h"
#include "core/kernels/normalize_kernel.h"

namespace quorlex {

void zNormalizeRowsAvx2(const double* const* source, double* const* target,
                        std::int32_t rowCount, std::int32_t dimension) {
  zNormalizeRowsInto<Avx2, 4>(source, target, rowCount, dimension);
}

}  // namespace quorlex
