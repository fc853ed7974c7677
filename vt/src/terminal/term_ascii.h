// term_ascii.h: printable ASCII written straight into a row: finding a run's end, storing its
// cells and keeping the row's bookkeeping, shared by the write loop (term_core.cpp) and its redraw
// path (term_redraw.cpp).
#pragma once

#include "terminal/term_ops.h"

#include <stddef.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>

// Eight cells from the 8 bytes at s: the bytes widened to 32 bits and interleaved with the style.
static inline void store_ascii8(Cell *dst, const uint8_t *s, __m128i sv) {
  const __m128i zero = _mm_setzero_si128();
  __m128i w = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i *)s), zero);
  __m128i lo = _mm_unpacklo_epi16(w, zero), hi = _mm_unpackhi_epi16(w, zero);
  _mm_storeu_si128((__m128i *)dst, _mm_unpacklo_epi32(lo, sv));
  _mm_storeu_si128((__m128i *)(dst + 2), _mm_unpackhi_epi32(lo, sv));
  _mm_storeu_si128((__m128i *)(dst + 4), _mm_unpacklo_epi32(hi, sv));
  _mm_storeu_si128((__m128i *)(dst + 6), _mm_unpackhi_epi32(hi, sv));
}

static inline void store_ascii4(Cell *dst, const uint8_t *s, __m128i sv) {
  const __m128i zero = _mm_setzero_si128();
  uint32_t four;
  memcpy(&four, s, sizeof four);
  __m128i lo = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128((int)four), zero), zero);
  _mm_storeu_si128((__m128i *)dst, _mm_unpacklo_epi32(lo, sv));
  _mm_storeu_si128((__m128i *)(dst + 2), _mm_unpackhi_epi32(lo, sv));
}
#endif

// Cells [0, k) at dst (k >= 1) set to the k printable bytes at s with one style id, one 8-byte
// cell each (code point in the low half, style id in the high half). A run of up to 16 with 16
// bytes readable at s (nearly every run between colour changes) is stored as its first 8 cells
// and its last 8 (the same 8 when it is shorter), the 8 cells after it read first and written
// back as they were: the same steps for every length, where a branch on the length (which varies
// from one run to the next) would mispredict about once a run; and 12 vector stores, where 16
// cells and the 16 after them took 16 (output of short styled pieces waits on its stores). The
// grid keeps GRID_CELL_PAD cells past its last row for the cells written back.
// Longer runs are written as groups of 8, 4, 2 or 1 cells, the last group of a run overlapping
// the one before it where the run is not a multiple of the group (the same cells written twice
// with the same values).
static inline void term_store_ascii(Cell *dst, const uint8_t *s, size_t k, size_t readable, uint32_t style) {
  static_assert(sizeof(Cell) == 8 && offsetof(Cell, style) == 4 && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
                "cell layout");
  static_assert(GRID_CELL_PAD >= 8, "a short run's first 8 cells and the 8 after it, from a row's last column");
  const uint64_t style_bits = (uint64_t)style << 32;
#if defined(__SSE2__)
  const __m128i sv = _mm_set1_epi32((int)style);
  if (k <= 16 && readable >= 16) {
    __m128i after[4];
    for (int j = 0; j < 4; j++) after[j] = _mm_loadu_si128((const __m128i *)(dst + k + 2 * j));
    size_t m = k > 8 ? k - 8 : 0;
    store_ascii8(dst, s, sv);
    store_ascii8(dst + m, s + m, sv);
    for (int j = 0; j < 4; j++) _mm_storeu_si128((__m128i *)(dst + k + 2 * j), after[j]);
    return;
  }
  if (k >= 8) {
    size_t i = 0;
    for (; i + 8 <= k; i += 8) store_ascii8(dst + i, s + i, sv);
    if (i < k) store_ascii8(dst + k - 8, s + k - 8, sv);
    return;
  }
  if (k >= 4) {
    store_ascii4(dst, s, sv);
    store_ascii4(dst + k - 4, s + k - 4, sv);
    return;
  }
#else
  (void)readable;
  for (; k > 3; k--, dst++, s++) {
    uint64_t v = style_bits | *s;
    memcpy(dst, &v, sizeof v);
  }
#endif
  uint64_t first = style_bits | s[0], last = style_bits | s[k - 1];
  if (k >= 2) {
    uint64_t second = style_bits | s[1];
    memcpy(dst + 1, &second, sizeof second);
  }
  memcpy(dst, &first, sizeof first);
  memcpy(dst + k - 1, &last, sizeof last);
}

// End of the run of printable ASCII bytes that starts at data[i] (16 bytes per step where SSE2
// is available: bytes 0x20..0x7E are the ones greater than 0x1F and less than 0x7F as signed).
static inline size_t ascii_run_end(const uint8_t *data, size_t i, size_t len) {
#if defined(__SSE2__)
  const __m128i lo = _mm_set1_epi8(0x1F), hi = _mm_set1_epi8(0x7F);
  while (i + 16 <= len) {
    __m128i v = _mm_loadu_si128((const __m128i *)(data + i));
    __m128i ok = _mm_and_si128(_mm_cmpgt_epi8(v, lo), _mm_cmplt_epi8(v, hi));
    unsigned mask = (unsigned)_mm_movemask_epi8(ok) ^ 0xFFFFu;
    if (mask) return i + (size_t)__builtin_ctz(mask);
    i += 16;
  }
#endif
  while (i < len && data[i] >= 0x20 && data[i] < 0x7F) i++;
  return i;
}

// k printable bytes at s (k >= 1, x + k within the row; readable bytes at s, k or more) written at
// column x of a row with one style: a wide character cut at either end loses its other half, and
// the row's length and dirty flag (row_len, row_flags: its entries in the grid) are brought up to
// date.
static inline void term_put_ascii(Grid *g, Cell *row, uint16_t *row_len, uint8_t *row_flags, int x,
                                  const uint8_t *s, size_t k, size_t readable, uint32_t style) {
  // Only a wide character's half at either end of the cells written can need splitting.
  if ((row[x].bits | row[x + k - 1].bits) & CELL_WIDE_MASK) term_split_wide(g, row, x, x + (int)k, 0);
  term_store_ascii(row + x, s, k, readable, style);
  if (*row_len < x + k) *row_len = (uint16_t)(x + k);
  *row_flags |= ROW_DIRTY;
}
