// Byte equality and case-folded order: the processor probe, the dispatch and the
// SSE2 variants (always present on x86-64). AVX2 and AVX-512 live in files of
// their own, compiled with per-function target attributes.
#include "base_string.h"
#include "base_simd.h"
#include <cpuid.h>
#include <emmintrin.h>

// Each comparison asks cpu_simd_level for the cached processor level and runs the widest variant
// it allows, with SSE2 as the fallback. The first call probes the processor and stores the result
// together with SimdLevel_Probed, so zero means not probed yet. The SSE2 routines turn every
// vector into a mask of differing bytes, work through 64 and then 16 bytes at a time, and finish
// with a vector that overlaps bytes already checked.
static u32 simd_level_cache;

// xgetbv with ecx 0 reads XCR0, the register states the system has enabled. It faults unless
// OSXSAVE is set, so simd_probe tests that bit first.
static u64 simd_read_xcr0(void) {
  u32 lo, hi;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return ((u64)hi << 32) | lo;
}

static u32 simd_probe(void) {
  u32 level = SimdLevel_Probed;
  u32 a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return level;
  b32 osxsave = (c >> 27) & 1;
  b32 movbe = (c >> 22) & 1;
  if (!osxsave) return level;
  u64 xcr0 = simd_read_xcr0();
  // __cpuid_count does not check the highest supported leaf itself, so leaf 7 is read only once it
  // is known to exist.
  if (__get_cpuid_max(0, 0) < 7) return level;
  __cpuid_count(7, 0, a, b, c, d);
  b32 bmi1 = (b >> 3) & 1, avx2 = (b >> 5) & 1, bmi2 = (b >> 8) & 1;
  b32 avx512f = (b >> 16) & 1, avx512bw = (b >> 30) & 1, avx512vbmi = (c >> 1) & 1;
  // Processor support is not enough: the system must also save the wide registers on a thread
  // switch. An XCR0 of 0x7 allows AVX2 only, 0xE7 allows both levels.
  b32 os_ymm = (xcr0 & 0x6) == 0x6;                  // SSE and AVX state
  b32 os_zmm = (xcr0 & 0xE0) == 0xE0;                // opmask and both upper-ZMM states
  if (os_ymm && avx2 && bmi1 && bmi2 && movbe) level |= SimdLevel_Avx2;
  if (os_zmm && avx512f && avx512bw && avx512vbmi && bmi1 && bmi2) level |= SimdLevel_Avx512;
  return level;
}

u32 cpu_simd_level(void) {
  // Relaxed order is enough because the word stands alone; threads that race here merely probe
  // more than once.
  u32 level = __atomic_load_n(&simd_level_cache, __ATOMIC_RELAXED);
  if (!(level & SimdLevel_Probed)) {
    level = simd_probe();
    __atomic_store_n(&simd_level_cache, level, __ATOMIC_RELAXED);
  }
  return level & ~(u32)SimdLevel_Probed;
}

b32 mem_equal(const void *a, const void *b, u64 count) {
  u32 level = cpu_simd_level();
  if (level & SimdLevel_Avx512) return mem_equal_avx512(a, b, count);
  if (level & SimdLevel_Avx2) return mem_equal_avx2(a, b, count);
  return mem_equal_sse2(a, b, count);
}

int mem_compare_nocase(const void *a, const void *b, u64 count) {
  u32 level = cpu_simd_level();
  if (level & SimdLevel_Avx512) return mem_compare_nocase_avx512(a, b, count);
  if (level & SimdLevel_Avx2) return mem_compare_nocase_avx2(a, b, count);
  return mem_compare_nocase_sse2(a, b, count);
}

//- SSE2

SIMD_NO_ASAN static inline __m128i sse2_fold(__m128i v) {
  // 'A'..'Z' shifted to the bottom of the signed range: below -102 means upper case.
  __m128i shifted = _mm_add_epi8(v, _mm_set1_epi8(63));
  // SSE2 compares bytes only as signed. Adding 63 wraps 'A' (65) to -128 and 'Z' (90) to -103,
  // both below -102, while '@' becomes 127 and '[' -102. Bytes from 0x80 up land at -65 or higher
  // and stay unchanged.
  __m128i upper = _mm_cmplt_epi8(shifted, _mm_set1_epi8(-102));
  return _mm_add_epi8(v, _mm_and_si128(upper, _mm_set1_epi8(0x20)));
}

SIMD_NO_ASAN static inline u32 sse2_diff_mask(__m128i x, __m128i y) {
  // Bit k is set where byte k differs, so zero means that all 16 bytes match.
  return (u32)_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)) ^ 0xFFFFu;
}

SIMD_NO_ASAN b32 mem_equal_sse2(const void *pa, const void *pb, u64 n) {
  const u8 *a = (const u8 *)pa, *b = (const u8 *)pb;
  if (n <= 16) {
    // The load reads 16 bytes even for a smaller n, so it is used only if simd_page_safe accepts
    // both pointers.
    if (n && simd_page_safe(a, 16) && simd_page_safe(b, 16)) {
      u32 diff = sse2_diff_mask(_mm_loadu_si128((const __m128i *)a), _mm_loadu_si128((const __m128i *)b));
      // Drops the bits of bytes past the end: n = 5 keeps 0x1F, n = 16 keeps 0xFFFF.
      return (diff & ((1u << n) - 1)) == 0;
    }
    return simd_equal_small_words(a, b, n);
  }
  u64 i = 0;
  for (; i + 64 <= n; i += 64) {
    __m128i e0 = _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i *)(a + i)), _mm_loadu_si128((const __m128i *)(b + i)));
    __m128i e1 = _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i *)(a + i + 16)), _mm_loadu_si128((const __m128i *)(b + i + 16)));
    __m128i e2 = _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i *)(a + i + 32)), _mm_loadu_si128((const __m128i *)(b + i + 32)));
    __m128i e3 = _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i *)(a + i + 48)), _mm_loadu_si128((const __m128i *)(b + i + 48)));
    __m128i all = _mm_and_si128(_mm_and_si128(e0, e1), _mm_and_si128(e2, e3));
    if (_mm_movemask_epi8(all) != 0xFFFF) return 0;
  }
  for (; i + 16 <= n; i += 16) {
    if (sse2_diff_mask(_mm_loadu_si128((const __m128i *)(a + i)), _mm_loadu_si128((const __m128i *)(b + i)))) return 0;
  }
  if (i < n) {
    // n is above 16 here, so this cannot wrap. For n = 20 it loads bytes 4 to 19; bytes 4 to 15
    // are already known to be equal.
    u64 last = n - 16;   // overlapping final vector
    if (sse2_diff_mask(_mm_loadu_si128((const __m128i *)(a + last)), _mm_loadu_si128((const __m128i *)(b + last)))) return 0;
  }
  return 1;
}

// diff must not be zero, as __builtin_ctz is undefined for it. The lowest set bit is the first
// differing byte, and the sign of the result gives the order.
static inline int sse2_order_at(const u8 *a, const u8 *b, u64 offset, u32 diff) {
  u64 k = offset + (u64)__builtin_ctz(diff);
  return (int)simd_fold_byte(a[k]) - (int)simd_fold_byte(b[k]);
}

SIMD_NO_ASAN int mem_compare_nocase_sse2(const void *pa, const void *pb, u64 n) {
  const u8 *a = (const u8 *)pa, *b = (const u8 *)pb;
  if (n <= 16) {
    if (n && simd_page_safe(a, 16) && simd_page_safe(b, 16)) {
      u32 diff = sse2_diff_mask(sse2_fold(_mm_loadu_si128((const __m128i *)a)), sse2_fold(_mm_loadu_si128((const __m128i *)b)));
      diff &= (1u << n) - 1;
      return diff ? sse2_order_at(a, b, 0, diff) : 0;
    }
    return simd_compare_nocase_small_words(a, b, n);
  }
  u64 i = 0;
  for (; i + 64 <= n; i += 64) {
    u32 d0 = sse2_diff_mask(sse2_fold(_mm_loadu_si128((const __m128i *)(a + i))), sse2_fold(_mm_loadu_si128((const __m128i *)(b + i))));
    u32 d1 = sse2_diff_mask(sse2_fold(_mm_loadu_si128((const __m128i *)(a + i + 16))), sse2_fold(_mm_loadu_si128((const __m128i *)(b + i + 16))));
    u32 d2 = sse2_diff_mask(sse2_fold(_mm_loadu_si128((const __m128i *)(a + i + 32))), sse2_fold(_mm_loadu_si128((const __m128i *)(b + i + 32))));
    u32 d3 = sse2_diff_mask(sse2_fold(_mm_loadu_si128((const __m128i *)(a + i + 48))), sse2_fold(_mm_loadu_si128((const __m128i *)(b + i + 48))));
    // The masks are joined in address order, so the lowest set bit is the first difference of the
    // block: byte 37 is bit 5 of d2 and bit 37 here.
    u64 diff = (u64)d0 | ((u64)d1 << 16) | ((u64)d2 << 32) | ((u64)d3 << 48);
    if (diff) {
      u64 k = i + (u64)__builtin_ctzll(diff);
      return (int)simd_fold_byte(a[k]) - (int)simd_fold_byte(b[k]);
    }
  }
  for (; i + 16 <= n; i += 16) {
    u32 diff = sse2_diff_mask(sse2_fold(_mm_loadu_si128((const __m128i *)(a + i))), sse2_fold(_mm_loadu_si128((const __m128i *)(b + i))));
    if (diff) return sse2_order_at(a, b, i, diff);
  }
  if (i < n) {
    // The repeated bytes matched after folding, so a set bit can only come from the new ones: with
    // n = 20, last is 4 and bit 13 means byte 17.
    u64 last = n - 16;
    u32 diff = sse2_diff_mask(sse2_fold(_mm_loadu_si128((const __m128i *)(a + last))), sse2_fold(_mm_loadu_si128((const __m128i *)(b + last))));
    if (diff) return sse2_order_at(a, b, last, diff);
  }
  return 0;
}
