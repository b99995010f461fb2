// Z-normalization of rows on AVX2, four rows per vector. Chosen only where the
// processor has AVX2 and FMA (FMA for the scan beside it; no product here is
// fused) and the operating system saves the YMM registers.
#include "core/kernels/normalize_kernel.h"
#include "core/kernels/vector_avx2.h"

namespace quorlex {

void zNormalizeRowsAvx2(const double* const* source, double* const* target,
                        std::int32_t rowCount, std::int32_t dimension, TargetWrites writes) {
  // 16 rows a group: on 100,000 rows of 256 into new rows 35 ms, 1 to 3
  // vectors within the noise of it, against 75 ms row by row; on 5,000 rows
  // of 128 (in cache) 0.55 ms, against 0.6-0.7 ms for fewer rows and 1.9 ms
  // row by row.
  zNormalizeRowsWith<Avx2, 4>(source, target, rowCount, dimension, writes);
}

}  // namespace quorlex
