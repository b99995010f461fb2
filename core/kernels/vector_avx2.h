// The AVX2 vectors for the kernel templates: four doubles per vector, and
// eight floats for the product filter's kernel. Include it only from files
// compiled for AVX2 and FMA (*_avx2.cpp).
#pragma once

#include <immintrin.h>

#include <cstdint>

namespace quorlex {
namespace {

struct Avx2 {
  static constexpr int kLanes = 4;
  // The shapes of the scans (scan_kernel.h, neighbour_kernel.h), counted in
  // vectors of four lanes, for the 16 YMM registers.
  //
  // Groups of 12 X rows under early abandoning: a group's lanes run until its
  // last stops, and the sums, counts and kept sums of a fourth vector would
  // not fit the 16 registers. Against groups of 16 (interleaved medians of 9
  // runs on the benchmark's rows): 277.2 against 295.4 ms on the uniform
  // vectors, 55.0 against 56.5 on the windows of 128, 175.0 against 176.6 on
  // those of 512.
  static constexpr int kGroupVectors = 3;
  // Tiles of 8 X rows times 3 DB rows without early abandoning: the six
  // sums, the two X vectors and the broadcast DB value hold 9 registers, and
  // each X vector loaded serves three DB rows. The shape of the first kernel;
  // no other tile is recorded as measured.
  static constexpr int kTileVectors = 2;
  static constexpr int kTileRows = 3;
  // One X row against batches of 8 DB rows: a batch runs until its last lane
  // stops and is cut short at its first pair below the threshold, so a wider
  // one wastes more terms.
  static constexpr int kRowVectors = 2;
  using F = __m256d;  // values, or masks of all-ones lanes
  using I = __m256i;  // 64-bit term counts

  static F zero() { return _mm256_setzero_pd(); }
  static F set1(double v) { return _mm256_set1_pd(v); }
  static F broadcast(const double* p) { return _mm256_broadcast_sd(p); }
  static F load(const double* p) { return _mm256_loadu_pd(p); }
  static void store(double* p, F v) { _mm256_storeu_pd(p, v); }
  // A store around the cache; p aligned to 32 bytes. fence() orders such
  // stores before every later one.
  static void stream(double* p, F v) { _mm256_stream_pd(p, v); }
  static void fence() { _mm_sfence(); }
  static void prefetch(const double* p) { _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_T0); }
  static F sub(F a, F b) { return _mm256_sub_pd(a, b); }
  // a - b on the multiply-add units: a * 1 - b is one exact product and one
  // rounding, the same bits as the subtraction, and it leaves the adders
  // free for the sums.
  static F subOnFma(F a, F b) { return _mm256_fmsub_pd(a, _mm256_set1_pd(1.0), b); }
  static F mul(F a, F b) { return _mm256_mul_pd(a, b); }
  static F add(F a, F b) { return _mm256_add_pd(a, b); }
  // a * b + c rounded once: only where a product is a filter, never in a sum that decides.
  static F mulAdd(F a, F b, F c) { return _mm256_fmadd_pd(a, b, c); }
  static F absolute(F a) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), a); }
  // Each lane rounded to float (to nearest) and back, exactly; and stored as floats.
  static F roundedToFloat(F a) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(a)); }
  static void storeAsFloats(float* p, F a) { _mm_storeu_ps(p, _mm256_cvtpd_ps(a)); }
  static F div(F a, F b) { return _mm256_div_pd(a, b); }
  static F sqrt(F a) { return _mm256_sqrt_pd(a); }  // correctly rounded
  // !(a < b): true when unordered, as the early-abandon test needs.
  static F notLess(F a, F b) { return _mm256_cmp_pd(a, b, _CMP_NLT_UQ); }
  // a < b, ordered: a NaN is never below.
  static F less(F a, F b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
  static F andMask(F a, F b) { return _mm256_and_pd(a, b); }
  static F orMask(F a, F b) { return _mm256_or_pd(a, b); }
  static F nanLanes(F a) { return _mm256_cmp_pd(a, a, _CMP_UNORD_Q); }
  static F select(F mask, F a, F b) { return _mm256_blendv_pd(b, a, mask); }
  static F allLanes() { return _mm256_castsi256_pd(_mm256_set1_epi32(-1)); }
  static F firstLanes(int n) {
    return _mm256_cmp_pd(_mm256_set_pd(3.0, 2.0, 1.0, 0.0), _mm256_set1_pd(n), _CMP_LT_OQ);
  }
  static int bits(F mask) { return _mm256_movemask_pd(mask); }
  // The lanes where a <= b (ordered: none where either is NaN), as bits.
  static int atOrBelow(F a, F b) { return _mm256_movemask_pd(_mm256_cmp_pd(a, b, _CMP_LE_OQ)); }
  static I zeroCount() { return _mm256_setzero_si256(); }
  // An alive lane is all ones, that is -1.
  static I countAlive(I count, F alive) {
    return _mm256_sub_epi64(count, _mm256_castpd_si256(alive));
  }
  static I addCount(I a, I b) { return _mm256_add_epi64(a, b); }
  static I lessOne(I count) { return _mm256_add_epi64(count, _mm256_set1_epi64x(-1)); }
  static void storeCount(std::uint64_t* p, I v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
  }
  // The counts of the lanes that `mask` has, zero elsewhere.
  static I keepCounts(I count, F mask) { return _mm256_and_si256(count, _mm256_castpd_si256(mask)); }
  // Value k of each of four rows.
  static F column(const double* const* rows, std::int32_t k) {
    return _mm256_set_pd(rows[3][k], rows[2][k], rows[1][k], rows[0][k]);
  }
  // Values k and k + 1 of four rows, as two columns.
  static void columnPair(const double* const* rows, std::int32_t k, F& first, F& second) {
    const F a = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(rows[0] + k)),
                                     _mm_loadu_pd(rows[2] + k), 1);
    const F b = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(rows[1] + k)),
                                     _mm_loadu_pd(rows[3] + k), 1);
    first = _mm256_unpacklo_pd(a, b);
    second = _mm256_unpackhi_pd(a, b);
  }
};

// Eight floats, for the product filter's dot products; its epilogue works on
// each half widened to Avx2 (exact).
struct Avx2Single {
  static constexpr int kLanes = 8;
  using F = __m256;
  using Wide = Avx2;

  static F zero() { return _mm256_setzero_ps(); }
  static F broadcast(const float* p) { return _mm256_broadcast_ss(p); }
  static F load(const float* p) { return _mm256_loadu_ps(p); }
  // a * b + c rounded once: only where a product is a filter, never in a sum that decides.
  static F mulAdd(F a, F b, F c) { return _mm256_fmadd_ps(a, b, c); }
  static Wide::F lowHalf(F a) { return _mm256_cvtps_pd(_mm256_castps256_ps128(a)); }
  static Wide::F highHalf(F a) { return _mm256_cvtps_pd(_mm256_extractf128_ps(a, 1)); }
};

}  // namespace
}  // namespace quorlex
