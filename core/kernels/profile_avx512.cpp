// The matrix profile's fast pass on AVX-512 F: eight diagonals per vector.
// Chosen only where the processor has AVX-512 F (with AVX2 and FMA) and the
// operating system saves the ZMM registers.
#include <immintrin.h>

#include "core/kernels/profile_kernel.h"

namespace quorlex {

namespace {

struct Avx512Lanes {
  static constexpr int kLanes = 8;
  // Vectors of adjacent diagonals walked together (profile_kernel.h).
  static constexpr int kTileVectors = 4;
  using F = __m512d;
  using Mask = __mmask8;
  static F load(const double* p) { return _mm512_loadu_pd(p); }
  static F set1(double v) { return _mm512_set1_pd(v); }
  static F abs(F v) { return _mm512_abs_pd(v); }
  // The zero-masked forms: the plain ones leave GCC 12 warning of an undefined source.
  static F max(F a, F b) { return _mm512_maskz_max_pd(0xff, a, b); }
  // a <= b, ordered: a NaN never is.
  static Mask none() { return 0; }
  static Mask atMost(F a, F b) { return _mm512_cmp_pd_mask(a, b, _CMP_LE_OQ); }
  static Mask either(Mask a, Mask b) { return static_cast<Mask>(a | b); }
  static int bits(Mask m) { return m; }
  static int atMostBits(F a, F b) { return atMost(a, b); }
  static double lane(F v, int l) {
    alignas(64) double values[8];
    _mm512_store_pd(values, v);
    return values[l];
  }
  static F gather(const double* base, const std::int32_t* index, std::int32_t offset) {
    const __m256i at = _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(index)),
                                        _mm256_set1_epi32(offset));
    return _mm512_mask_i32gather_pd(_mm512_setzero_pd(), 0xff, at, base, 8);
  }
};

}  // namespace

void scanProfileTaskAvx512(const ProfilePass& pass, const ProfileTask& task, RowBests& bests) {
  scanProfileTask<Avx512Lanes>(pass, task, bests);
}

void sumProfileCandidatesAvx512(const ProfilePass& pass, RowBests& bests) {
  sumCandidates<Avx512Lanes>(pass, bests);
}

}  // namespace quorlex
