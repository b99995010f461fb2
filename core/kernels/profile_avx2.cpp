// The matrix profile's fast pass on AVX2: four diagonals per vector. Chosen
// only where the processor has AVX2 and FMA and the operating system saves
// the YMM registers.
#include <immintrin.h>

#include "core/kernels/profile_kernel.h"

namespace quorlex {

namespace {

struct Avx2Lanes {
  static constexpr int kLanes = 4;
  using F = __m256d;
  static F load(const double* p) { return _mm256_loadu_pd(p); }
  static F set1(double v) { return _mm256_set1_pd(v); }
  static F abs(F v) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), v); }
  static F max(F a, F b) { return _mm256_max_pd(a, b); }
  // a <= b, ordered: a NaN never is.
  static int atMostBits(F a, F b) { return _mm256_movemask_pd(_mm256_cmp_pd(a, b, _CMP_LE_OQ)); }
  static double lane(F v, int l) {
    alignas(32) double values[4];
    _mm256_store_pd(values, v);
    return values[l];
  }
  static F gather(const double* base, const std::int32_t* index, std::int32_t offset) {
    return _mm256_set_pd(base[index[3] + offset], base[index[2] + offset],
                         base[index[1] + offset], base[index[0] + offset]);
  }
};

}  // namespace

void scanProfileTaskAvx2(const ProfilePass& pass, const ProfileTask& task, RowBests& bests) {
  scanProfileTask<Avx2Lanes>(pass, task, bests);
}

void sumProfileCandidatesAvx2(const ProfilePass& pass, RowBests& bests) {
  sumCandidates<Avx2Lanes>(pass, bests);
}

}  // namespace quorlex
