// The product filter on AVX2 and FMA: tiles of 6 X rows by 16 DB rows, whose
// 12 sums (vectors of eight floats), two DB vectors and the broadcast hold 15
// of the 16 YMM registers (the shape of the usual register-blocked product on
// this set).
#include "core/filter/filter_kernel.h"
#include "core/kernels/vector_avx2.h"

namespace quorlex {

void filterPanelsAvx2(const FilterPanels& panels, std::int32_t panelFrom, std::int32_t panelTo) {
  filterPanels<Avx2Single, kAvx2FilterRows, kAvx2FilterColumns / Avx2Single::kLanes>(
      panels, panelFrom, panelTo);
}

void filterPackAvx2(const double* values, std::ptrdiff_t step, std::int32_t count, double shift,
                    double limit, float* slice, double* norms, unsigned char* outside) {
  filterPack<Avx2Single::Wide>(values, step, count, shift, limit, slice, norms, outside);
}

}  // namespace quorlex
