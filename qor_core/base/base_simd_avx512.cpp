// AVX-512 variants of byte equality and case-folded order. Tails and short
// ranges use masked loads, which never touch bytes outside the range. Only these
// functions are compiled for AVX-512 (target attribute); the dispatch calls them
// only when the processor and the operating system support them.
#include "base_string.h"
#include "base_simd.h"
#include <immintrin.h>

#define AVX512_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi,bmi,bmi2")))

// Case folding by a byte permute: a 128-entry table maps 'A'..'Z' to 'a'..'z'
// and every other byte below 128 to itself; bytes of 128 and above are kept.
struct Avx512FoldTable {
  alignas(64) u8 bytes[128];
};
static constexpr Avx512FoldTable avx512_fold_table = [] {
  Avx512FoldTable t = {};
  for (u32 i = 0; i < 128; i += 1) t.bytes[i] = (u8)((i >= 'A' && i <= 'Z') ? i + 32 : i);
  return t;
}();

AVX512_TARGET SIMD_NO_ASAN static inline __m512i avx512_fold(__m512i v, __m512i lo_table, __m512i hi_table) {
  __m512i folded = _mm512_permutex2var_epi8(lo_table, v, hi_table);
  __mmask64 high = _mm512_movepi8_mask(v);
  return _mm512_mask_blend_epi8(high, folded, v);
}

// Mask of the first min(n, 64) bytes.
AVX512_TARGET SIMD_NO_ASAN static inline __mmask64 avx512_tail_mask(u64 n) {
  return n >= 64 ? ~(__mmask64)0 : (__mmask64)_bzhi_u64(~0ull, (u32)n);
}

AVX512_TARGET SIMD_NO_ASAN b32 mem_equal_avx512(const void *pa, const void *pb, u64 n) {
  const u8 *a = (const u8 *)pa, *b = (const u8 *)pb;
  u64 i = 0;
  for (; i + 128 <= n; i += 128) {
    __mmask64 d0 = _mm512_cmpneq_epi8_mask(_mm512_loadu_si512(a + i), _mm512_loadu_si512(b + i));
    __mmask64 d1 = _mm512_cmpneq_epi8_mask(_mm512_loadu_si512(a + i + 64), _mm512_loadu_si512(b + i + 64));
    if (d0 | d1) return 0;
  }
  for (; i < n; i += 64) {
    __mmask64 m = avx512_tail_mask(n - i);
    __m512i x = _mm512_maskz_loadu_epi8(m, a + i), y = _mm512_maskz_loadu_epi8(m, b + i);
    if (_mm512_cmpneq_epi8_mask(x, y)) return 0;
  }
  return 1;
}

AVX512_TARGET SIMD_NO_ASAN static inline int avx512_order_at(const u8 *a, const u8 *b, u64 offset, u64 diff) {
  u64 k = offset + (u64)__builtin_ctzll(diff);
  return (int)simd_fold_byte(a[k]) - (int)simd_fold_byte(b[k]);
}

AVX512_TARGET SIMD_NO_ASAN int mem_compare_nocase_avx512(const void *pa, const void *pb, u64 n) {
  const u8 *a = (const u8 *)pa, *b = (const u8 *)pb;
  __m512i lo = _mm512_load_si512((const void *)avx512_fold_table.bytes);
  __m512i hi = _mm512_load_si512((const void *)(avx512_fold_table.bytes + 64));
  u64 i = 0;
  for (; i + 128 <= n; i += 128) {
    u64 d0 = _mm512_cmpneq_epi8_mask(avx512_fold(_mm512_loadu_si512(a + i), lo, hi),
                                     avx512_fold(_mm512_loadu_si512(b + i), lo, hi));
    u64 d1 = _mm512_cmpneq_epi8_mask(avx512_fold(_mm512_loadu_si512(a + i + 64), lo, hi),
                                     avx512_fold(_mm512_loadu_si512(b + i + 64), lo, hi));
    if (d0) return avx512_order_at(a, b, i, d0);
    if (d1) return avx512_order_at(a, b, i + 64, d1);
  }
  for (; i < n; i += 64) {
    __mmask64 m = avx512_tail_mask(n - i);
    __m512i x = avx512_fold(_mm512_maskz_loadu_epi8(m, a + i), lo, hi);
    __m512i y = avx512_fold(_mm512_maskz_loadu_epi8(m, b + i), lo, hi);
    u64 diff = _mm512_cmpneq_epi8_mask(x, y);
    if (diff) return avx512_order_at(a, b, i, diff);
  }
  return 0;
}
