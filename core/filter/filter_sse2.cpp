// The product filter on SSE2, the fallback (and 32-bit Windows' kernel):
// tiles of 4 X rows by 4 DB rows, whose 4 sums (a vector of four floats a
// row), DB vector and broadcast fit the 8 XMM registers of 32-bit x86. No
// fused unit: a product and a sum, each rounded, which the bound covers the
// same way.
#include "core/filter/filter_kernel.h"
#include "core/kernels/vector_sse2.h"

namespace quorlex {

void filterPanelsSse2(const FilterPanels& panels, std::int32_t panelFrom, std::int32_t panelTo) {
  filterPanels<Sse2Single, kSse2FilterRows, kSse2FilterColumns / Sse2Single::kLanes>(
      panels, panelFrom, panelTo);
}

void filterPackSse2(const double* values, std::ptrdiff_t step, std::int32_t count, double shift,
                    double limit, float* slice, double* norms, unsigned char* outside) {
  filterPack<Sse2Single::Wide>(values, step, count, shift, limit, slice, norms, outside);
}

}  // namespace quorlex
