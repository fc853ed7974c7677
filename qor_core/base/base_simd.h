// Helpers shared by the vectorised byte comparisons (base_simd*.cpp): page-safe
// short reads and the case folding of 'A'..'Z' only.
#pragma once
#include "base_types.h"

// The whole routines read past the end of short ranges only within the same
// 4 KiB page, which the address sanitizer cannot know is harmless.
#if defined(__SANITIZE_ADDRESS__)
#define SIMD_NO_ASAN __attribute__((no_sanitize_address))
#else
#define SIMD_NO_ASAN
#endif

// True when `width` bytes from `p` stay inside p's 4 KiB page.
inline b32 simd_page_safe(const void *p, u64 width) { return ((uintptr_t)p & 4095) <= 4096 - width; }

inline u8 simd_fold_byte(u8 c) { return (c >= 'A' && c <= 'Z') ? (u8)(c + 32) : c; }

inline u64 simd_load_u64(const u8 *p) { u64 v; memcpy(&v, p, 8); return v; }
inline u32 simd_load_u32(const u8 *p) { u32 v; memcpy(&v, p, 4); return v; }
inline u16 simd_load_u16(const u8 *p) { u16 v; memcpy(&v, p, 2); return v; }

// Folds 'A'..'Z' to lower case in every byte of a word; bytes of 128 and above stay.
inline u64 simd_fold_word(u64 w) {
  const u64 lows = 0x7F7F7F7F7F7F7F7Full, highs = 0x8080808080808080ull;
  u64 heptets = w & lows;
  u64 at_least_a = heptets + 0x3F3F3F3F3F3F3F3Full;   // high bit set when >= 'A'
  u64 above_z = heptets + 0x2525252525252525ull;      // high bit set when > 'Z'
  u64 upper = at_least_a & ~above_z & ~w & highs;
  return w | (upper >> 2);
}

// Equality of 0..16 bytes by two overlapping words, touching only the range.
inline b32 simd_equal_small_words(const u8 *a, const u8 *b, u64 n) {
  if (n >= 8) return (simd_load_u64(a) == simd_load_u64(b)) & (simd_load_u64(a + n - 8) == simd_load_u64(b + n - 8));
  if (n >= 4) return (simd_load_u32(a) == simd_load_u32(b)) & (simd_load_u32(a + n - 4) == simd_load_u32(b + n - 4));
  if (n >= 2) return (simd_load_u16(a) == simd_load_u16(b)) & (simd_load_u16(a + n - 2) == simd_load_u16(b + n - 2));
  if (n == 1) return a[0] == b[0];
  return 1;
}

// Case-folded order of two words that hold the bytes at `offset` of each side.
inline int simd_word_order(u64 x, u64 y) {
  u64 diff = x ^ y;
  if (!diff) return 0;
  u32 byte = (u32)__builtin_ctzll(diff) >> 3;
  return (int)((x >> (byte * 8)) & 0xFF) - (int)((y >> (byte * 8)) & 0xFF);
}

// Case-folded order of 0..16 bytes by two overlapping words, touching only the range.
inline int simd_compare_nocase_small_words(const u8 *a, const u8 *b, u64 n) {
  if (n >= 8) {
    int r = simd_word_order(simd_fold_word(simd_load_u64(a)), simd_fold_word(simd_load_u64(b)));
    if (r) return r;
    return simd_word_order(simd_fold_word(simd_load_u64(a + n - 8)), simd_fold_word(simd_load_u64(b + n - 8)));
  }
  if (n >= 4) {
    int r = simd_word_order(simd_fold_word(simd_load_u32(a)), simd_fold_word(simd_load_u32(b)));
    if (r) return r;
    return simd_word_order(simd_fold_word(simd_load_u32(a + n - 4)), simd_fold_word(simd_load_u32(b + n - 4)));
  }
  if (n >= 2) {
    int r = simd_word_order(simd_fold_word(simd_load_u16(a)), simd_fold_word(simd_load_u16(b)));
    if (r) return r;
    return simd_word_order(simd_fold_word(simd_load_u16(a + n - 2)), simd_fold_word(simd_load_u16(b + n - 2)));
  }
  if (n == 1) return (int)simd_fold_byte(a[0]) - (int)simd_fold_byte(b[0]);
  return 0;
}
