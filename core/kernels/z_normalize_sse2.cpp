// Z-normalization of rows on SSE2, two rows per vector: the path every x86-64
// processor and the 32-bit build's SSE2 processors have.
#include "core/kernels/normalize_kernel.h"
#include "core/kernels/vector_sse2.h"

namespace quorlex {

void zNormalizeRowsSse2(const double* const* source, double* const* target,
                        std::int32_t rowCount, std::int32_t dimension, TargetWrites writes) {
  // 8 rows a group: 2 to 6 vectors were within the noise of each other
  // (41-43 ms on 100,000 rows of 256, against 75 ms row by row).
  zNormalizeRowsWith<Sse2, 4>(source, target, rowCount, dimension, writes);
}

}  // namespace quorlex
