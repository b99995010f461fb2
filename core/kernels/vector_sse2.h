// The SSE2 vectors for the kernel templates: two doubles per vector, and
// four floats for the product filter's kernel. Include it only from files
// compiled for SSE2 (*_sse2.cpp).
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace quorlex {
namespace {

struct Sse2 {
  static constexpr int kLanes = 2;
  // The shapes of the scans (scan_kernel.h, neighbour_kernel.h), counted in
  // vectors of two lanes and laid out for x86-64's 16 XMM registers; the
  // 32-bit build has 8 and spills some, with the same results.
  //
  // Groups of 8 X rows under early abandoning. Four vectors were both sets'
  // width until AVX2's went to three (see vector_avx2.h); no other width is
  // recorded as measured on SSE2.
  static constexpr int kGroupVectors = 4;
  // Tiles of 4 X rows times 3 DB rows without early abandoning: the six
  // sums, the two X vectors and the broadcast DB value hold 9 registers, and
  // each X vector loaded serves three DB rows. The shape of the first kernel,
  // as on AVX2; no other tile is recorded as measured.
  static constexpr int kTileVectors = 2;
  static constexpr int kTileRows = 3;
  // One X row against batches of 4 DB rows: a batch runs until its last lane
  // stops and is cut short at its first pair below the threshold, so a wider
  // one wastes more terms; the same two vectors as on AVX2.
  static constexpr int kRowVectors = 2;
  using F = __m128d;  // values, or masks of all-ones lanes
  using I = __m128i;  // 64-bit term counts

  static F zero() { return _mm_setzero_pd(); }
  static F set1(double v) { return _mm_set1_pd(v); }
  static F broadcast(const double* p) { return _mm_load1_pd(p); }
  static F load(const double* p) { return _mm_loadu_pd(p); }
  static void store(double* p, F v) { _mm_storeu_pd(p, v); }
  // A store around the cache; p aligned to 16 bytes. fence() orders such
  // stores before every later one.
  static void stream(double* p, F v) { _mm_stream_pd(p, v); }
  static void fence() { _mm_sfence(); }
  static void prefetch(const double* p) { _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_T0); }
  static F sub(F a, F b) { return _mm_sub_pd(a, b); }
  static F subOnFma(F a, F b) { return _mm_sub_pd(a, b); }  // no fused unit here
  static F mul(F a, F b) { return _mm_mul_pd(a, b); }
  static F add(F a, F b) { return _mm_add_pd(a, b); }
  static F mulAdd(F a, F b, F c) { return _mm_add_pd(_mm_mul_pd(a, b), c); }  // two roundings
  static F absolute(F a) { return _mm_andnot_pd(_mm_set1_pd(-0.0), a); }
  // Each lane rounded to float (to nearest) and back, exactly; and stored as floats.
  static F roundedToFloat(F a) { return _mm_cvtps_pd(_mm_cvtpd_ps(a)); }
  static void storeAsFloats(float* p, F a) {
    _mm_storel_pi(reinterpret_cast<__m64*>(p), _mm_cvtpd_ps(a));
  }
  static F div(F a, F b) { return _mm_div_pd(a, b); }
  static F sqrt(F a) { return _mm_sqrt_pd(a); }  // correctly rounded
  // !(a < b): true when unordered, as the early-abandon test needs.
  static F notLess(F a, F b) { return _mm_cmpnlt_pd(a, b); }
  // a < b, ordered: a NaN is never below.
  static F less(F a, F b) { return _mm_cmplt_pd(a, b); }
  static F andMask(F a, F b) { return _mm_and_pd(a, b); }
  static F orMask(F a, F b) { return _mm_or_pd(a, b); }
  static F nanLanes(F a) { return _mm_cmpunord_pd(a, a); }
  static F select(F mask, F a, F b) { return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b)); }
  static F allLanes() { return _mm_castsi128_pd(_mm_set1_epi32(-1)); }
  static F firstLanes(int n) { return _mm_cmplt_pd(_mm_set_pd(1.0, 0.0), _mm_set1_pd(n)); }
  static int bits(F mask) { return _mm_movemask_pd(mask); }
  // The lanes where a <= b (ordered: none where either is NaN), as bits.
  static int atOrBelow(F a, F b) { return _mm_movemask_pd(_mm_cmple_pd(a, b)); }
  static I zeroCount() { return _mm_setzero_si128(); }
  // An alive lane is all ones, that is -1.
  static I countAlive(I count, F alive) { return _mm_sub_epi64(count, _mm_castpd_si128(alive)); }
  static I addCount(I a, I b) { return _mm_add_epi64(a, b); }
  static I lessOne(I count) { return _mm_add_epi64(count, _mm_set1_epi64x(-1)); }
  static void storeCount(std::uint64_t* p, I v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  // The counts of the lanes that `mask` has, zero elsewhere.
  static I keepCounts(I count, F mask) { return _mm_and_si128(count, _mm_castpd_si128(mask)); }
  // Value k of each of two rows.
  static F column(const double* const* rows, std::int32_t k) { return _mm_set_pd(rows[1][k], rows[0][k]); }
  // Values k and k + 1 of two rows, as two columns.
  static void columnPair(const double* const* rows, std::int32_t k, F& first, F& second) {
    const F a = _mm_loadu_pd(rows[0] + k);
    const F b = _mm_loadu_pd(rows[1] + k);
    first = _mm_unpacklo_pd(a, b);
    second = _mm_unpackhi_pd(a, b);
  }
};

// Four floats, for the product filter's dot products; its epilogue works on
// each half widened to Sse2 (exact).
struct Sse2Single {
  static constexpr int kLanes = 4;
  using F = __m128;
  using Wide = Sse2;

  static F zero() { return _mm_setzero_ps(); }
  static F broadcast(const float* p) { return _mm_load1_ps(p); }
  static F load(const float* p) { return _mm_loadu_ps(p); }
  static F mulAdd(F a, F b, F c) { return _mm_add_ps(_mm_mul_ps(a, b), c); }  // two roundings
  static Wide::F lowHalf(F a) { return _mm_cvtps_pd(a); }
  static Wide::F highHalf(F a) { return _mm_cvtps_pd(_mm_movehl_ps(a, a)); }
};

}  // namespace
}  // namespace quorlex
