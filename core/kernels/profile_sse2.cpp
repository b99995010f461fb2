// The matrix profile's fast pass on SSE2: two diagonals per vector. Any
// x86-64 processor has it, and the 32-bit build keeps it for every SSE2
// processor.
#include <emmintrin.h>

#include "core/kernels/profile_kernel.h"

namespace quorlex {

namespace {

struct Sse2Lanes {
  static constexpr int kLanes = 2;
  using F = __m128d;
  static F load(const double* p) { return _mm_loadu_pd(p); }
  static F set1(double v) { return _mm_set1_pd(v); }
  static F abs(F v) { return _mm_andnot_pd(_mm_set1_pd(-0.0), v); }
  static F max(F a, F b) { return _mm_max_pd(a, b); }
  // a <= b, ordered: a NaN never is.
  static int atMostBits(F a, F b) { return _mm_movemask_pd(_mm_cmple_pd(a, b)); }
  static double lane(F v, int l) {
    alignas(16) double values[2];
    _mm_store_pd(values, v);
    return values[l];
  }
  static F gather(const double* base, const std::int32_t* index, std::int32_t offset) {
    return _mm_set_pd(base[index[1] + offset], base[index[0] + offset]);
  }
};

}  // namespace

void scanProfileTaskSse2(const ProfilePass& pass, const ProfileTask& task, RowBests& bests) {
  scanProfileTask<Sse2Lanes>(pass, task, bests);
}

void sumProfileCandidatesSse2(const ProfilePass& pass, RowBests& bests) {
  sumCandidates<Sse2Lanes>(pass, bests);
}

}  // namespace quorlex
