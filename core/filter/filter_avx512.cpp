// The product filter on AVX-512 F: tiles of 12 X rows by 32 DB rows, 24 sums
// (vectors of sixteen floats) and two DB vectors in the 32 ZMM registers.
#include "core/filter/filter_kernel.h"
#include "core/kernels/vector_avx512.h"

namespace quorlex {

void filterPanelsAvx512(const FilterPanels& panels, std::int32_t panelFrom, std::int32_t panelTo) {
  filterPanels<Avx512Single, kAvx512FilterRows, kAvx512FilterColumns / Avx512Single::kLanes>(
      panels, panelFrom, panelTo);
}

void filterPackAvx512(const double* values, std::ptrdiff_t step, std::int32_t count, double shift,
                      double limit, float* slice, double* norms, unsigned char* outside) {
  filterPack<Avx512Single::Wide>(values, step, count, shift, limit, slice, norms, outside);
}

}  // namespace quorlex
