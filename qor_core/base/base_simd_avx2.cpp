// AVX2 variants of byte equality and case-folded order. Only these functions are
// compiled for AVX2 (target attribute), so the rest of the program stays
// baseline x86-64; the dispatch in base_simd.cpp calls them only when the
// processor and the operating system support them. Windows builds assemble
// vector moves as unaligned ones, so a spilled 32-byte local on the 16-byte
// aligned Windows stack cannot fault.
#include "base_string.h"
#include "base_simd.h"
#include <immintrin.h>

#define AVX2_TARGET __attribute__((target("avx2,bmi,bmi2")))

// Adding 63 moves 'A'..'Z' to the lowest signed bytes, so one signed comparison finds them: 'A'
// (65) wraps to -128 and 'Z' (90) to -103, while '[' gives -102 and '@' gives 127. Bytes of 128
// and above land at -65 or higher and stay unchanged.
AVX2_TARGET SIMD_NO_ASAN static inline __m256i avx2_fold(__m256i v) {
  __m256i shifted = _mm256_add_epi8(v, _mm256_set1_epi8(63));
  __m256i upper = _mm256_cmpgt_epi8(_mm256_set1_epi8(-102), shifted);
  return _mm256_add_epi8(v, _mm256_and_si256(upper, _mm256_set1_epi8(0x20)));
}

// Bit k is set when byte k differs, so 0 means all 32 bytes are equal.
AVX2_TARGET SIMD_NO_ASAN static inline u32 avx2_diff_mask(__m256i x, __m256i y) {
  return ~(u32)_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, y));
}

AVX2_TARGET SIMD_NO_ASAN static inline __m256i avx2_load(const u8 *p) { return _mm256_loadu_si256((const __m256i *)p); }

AVX2_TARGET SIMD_NO_ASAN static inline u32 sse_diff_mask(const u8 *a, const u8 *b, b32 fold) {
  __m128i x = _mm_loadu_si128((const __m128i *)a), y = _mm_loadu_si128((const __m128i *)b);
  if (fold) {
    __m128i sx = _mm_add_epi8(x, _mm_set1_epi8(63)), sy = _mm_add_epi8(y, _mm_set1_epi8(63));
    x = _mm_add_epi8(x, _mm_and_si128(_mm_cmplt_epi8(sx, _mm_set1_epi8(-102)), _mm_set1_epi8(0x20)));
    y = _mm_add_epi8(y, _mm_and_si128(_mm_cmplt_epi8(sy, _mm_set1_epi8(-102)), _mm_set1_epi8(0x20)));
  }
  // The 16-byte movemask fills only the low 16 bits; a plain complement would also set the upper
  // 16 and report differences that do not exist.
  return (u32)_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)) ^ 0xFFFFu;
}

// `diff` must not be 0, because the count of trailing zeros is undefined there. Its lowest set bit
// is the first differing byte, which alone decides the order.
static inline int avx2_order_at(const u8 *a, const u8 *b, u64 offset, u32 diff) {
  u64 k = offset + (u64)__builtin_ctz(diff);
  return (int)simd_fold_byte(a[k]) - (int)simd_fold_byte(b[k]);
}

AVX2_TARGET SIMD_NO_ASAN b32 mem_equal_avx2(const void *pa, const void *pb, u64 n) {
  const u8 *a = (const u8 *)pa, *b = (const u8 *)pb;
  if (n <= 32) {
    // Reading 32 bytes for a shorter range is allowed only when neither side crosses into the next
    // page, which may be unmapped: page offset 4064 passes, 4065 does not. An empty range loads
    // nothing.
    if (n && simd_page_safe(a, 32) && simd_page_safe(b, 32)) {
      u32 diff = avx2_diff_mask(avx2_load(a), avx2_load(b));
      // Drops differences in the bytes past the range: n = 5 keeps the mask 0x1F.
      return (diff & (u32)_bzhi_u64(~0ull, (u32)n)) == 0;
    }
    // Two overlapping 16-byte loads cover 17 to 32 bytes: for n = 20 they read bytes 0..15 and
    // 4..19.
    if (n > 16) return (sse_diff_mask(a, b, 0) | sse_diff_mask(a + n - 16, b + n - 16, 0)) == 0;
    return simd_equal_small_words(a, b, n);
  }
  u64 i = 0;
  for (; i + 128 <= n; i += 128) {
    __m256i e0 = _mm256_cmpeq_epi8(avx2_load(a + i), avx2_load(b + i));
    __m256i e1 = _mm256_cmpeq_epi8(avx2_load(a + i + 32), avx2_load(b + i + 32));
    __m256i e2 = _mm256_cmpeq_epi8(avx2_load(a + i + 64), avx2_load(b + i + 64));
    __m256i e3 = _mm256_cmpeq_epi8(avx2_load(a + i + 96), avx2_load(b + i + 96));
    __m256i all = _mm256_and_si256(_mm256_and_si256(e0, e1), _mm256_and_si256(e2, e3));
    if ((u32)_mm256_movemask_epi8(all) != 0xFFFFFFFFu) return 0;
  }
  for (; i + 32 <= n; i += 32) {
    if (avx2_diff_mask(avx2_load(a + i), avx2_load(b + i))) return 0;
  }
  // The rest is covered by the last 32 bytes, overlapping what was already compared: n = 100
  // leaves i = 96 and loads bytes 68..99. This stays in range because n is above 32 here.
  if (i < n && avx2_diff_mask(avx2_load(a + n - 32), avx2_load(b + n - 32))) return 0;
  return 1;
}

AVX2_TARGET SIMD_NO_ASAN int mem_compare_nocase_avx2(const void *pa, const void *pb, u64 n) {
  const u8 *a = (const u8 *)pa, *b = (const u8 *)pb;
  if (n <= 32) {
    if (n && simd_page_safe(a, 32) && simd_page_safe(b, 32)) {
      u32 diff = avx2_diff_mask(avx2_fold(avx2_load(a)), avx2_fold(avx2_load(b)));
      diff &= (u32)_bzhi_u64(~0ull, (u32)n);
      return diff ? avx2_order_at(a, b, 0, diff) : 0;
    }
    if (n > 16) {
      // The front half goes first, since the earliest difference decides; the bytes the second
      // load repeats are then known to be equal.
      u32 diff = sse_diff_mask(a, b, 1);
      if (diff) return avx2_order_at(a, b, 0, diff);
      diff = sse_diff_mask(a + n - 16, b + n - 16, 1);
      return diff ? avx2_order_at(a, b, n - 16, diff) : 0;
    }
    return simd_compare_nocase_small_words(a, b, n);
  }
  u64 i = 0;
  for (; i + 64 <= n; i += 64) {
    u32 d0 = avx2_diff_mask(avx2_fold(avx2_load(a + i)), avx2_fold(avx2_load(b + i)));
    u32 d1 = avx2_diff_mask(avx2_fold(avx2_load(a + i + 32)), avx2_fold(avx2_load(b + i + 32)));
    // With the second mask in the upper half, a bit's number is its offset in the 64-byte block:
    // bit 3 of d1 becomes bit 35.
    u64 diff = (u64)d0 | ((u64)d1 << 32);
    if (diff) {
      u64 k = i + (u64)__builtin_ctzll(diff);
      return (int)simd_fold_byte(a[k]) - (int)simd_fold_byte(b[k]);
    }
  }
  for (; i + 32 <= n; i += 32) {
    u32 diff = avx2_diff_mask(avx2_fold(avx2_load(a + i)), avx2_fold(avx2_load(b + i)));
    if (diff) return avx2_order_at(a, b, i, diff);
  }
  if (i < n) {
    // The mask counts from n - 32, not from i, so that is the offset passed on.
    u32 diff = avx2_diff_mask(avx2_fold(avx2_load(a + n - 32)), avx2_fold(avx2_load(b + n - 32)));
    if (diff) return avx2_order_at(a, b, n - 32, diff);
  }
  return 0;
}
