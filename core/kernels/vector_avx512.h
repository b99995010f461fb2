// The AVX-512 vectors for the product filter's kernel: sixteen floats for
// its dot products, eight doubles for its epilogue. Include it only from
// files compiled for AVX-512 F (*_avx512.cpp).
#pragma once

#include <immintrin.h>

namespace quorlex {
namespace {

struct Avx512 {
  static constexpr int kLanes = 8;
  using F = __m512d;

  static F zero() { return _mm512_setzero_pd(); }
  static F set1(double v) { return _mm512_set1_pd(v); }
  static F broadcast(const double* p) { return _mm512_set1_pd(*p); }
  static F load(const double* p) { return _mm512_loadu_pd(p); }
  static void store(double* p, F v) { _mm512_storeu_pd(p, v); }
  static F sub(F a, F b) { return _mm512_sub_pd(a, b); }
  static F mul(F a, F b) { return _mm512_mul_pd(a, b); }
  static F add(F a, F b) { return _mm512_add_pd(a, b); }
  // a * b + c rounded once: only where a product is a filter, never in a sum that decides.
  static F mulAdd(F a, F b, F c) { return _mm512_fmadd_pd(a, b, c); }
  static F absolute(F a) { return _mm512_abs_pd(a); }
  // Each lane rounded to float (to nearest) and back, exactly; and stored as floats.
  // (The zero-masked forms: GCC 12 warns of the others' undefined source.)
  static F roundedToFloat(F a) {
    return _mm512_maskz_cvtps_pd(0xFF, _mm512_maskz_cvtpd_ps(0xFF, a));
  }
  static void storeAsFloats(float* p, F a) { _mm256_storeu_ps(p, _mm512_maskz_cvtpd_ps(0xFF, a)); }
  // The lanes where a <= b (ordered: none where either is NaN), as bits.
  static int atOrBelow(F a, F b) { return _mm512_cmp_pd_mask(a, b, _CMP_LE_OQ); }
};

// Sixteen floats; the epilogue works on each half widened to Avx512 (exact).
struct Avx512Single {
  static constexpr int kLanes = 16;
  using F = __m512;
  using Wide = Avx512;

  static F zero() { return _mm512_setzero_ps(); }
  static F broadcast(const float* p) { return _mm512_set1_ps(*p); }
  static F load(const float* p) { return _mm512_loadu_ps(p); }
  // a * b + c rounded once: only where a product is a filter, never in a sum that decides.
  static F mulAdd(F a, F b, F c) { return _mm512_fmadd_ps(a, b, c); }
  static Wide::F lowHalf(F a) { return widen(a, 0); }
  static Wide::F highHalf(F a) { return widen(a, 1); }
  // Through the zero-masked forms with every lane kept: the plain ones (and
  // the casts to 256 bits) start from an undefined register, which GCC 12
  // warns of as uninitialized.
  static Wide::F widen(F a, int half) {
    const __m256d lanes = half == 0 ? _mm512_maskz_extractf64x4_pd(0xff, _mm512_castps_pd(a), 0)
                                    : _mm512_maskz_extractf64x4_pd(0xff, _mm512_castps_pd(a), 1);
    return _mm512_maskz_cvtps_pd(0xff, _mm256_castpd_ps(lanes));
  }
};

}  // namespace
}  // namespace quorlex
