// term_sgr.h: SGR (CSI ... m). Its plain codes as one table of pen edits, shared by the
// dispatcher's walk over a parsed sequence (term_sgr.cpp) and the write loop's fast path here,
// which reads a whole "ESC [ ... m" straight into the pen without building a parameter list.
#pragma once

#include "terminal/term_ops.h"

// What a plain code does to the pen seen as its two 64-bit words (style_word0: fg, bg;
// style_word1: underline colour, flags, underline kind): each word keeps the bits of keep and
// takes those of set. Codes 0..107 have a row; every higher code is the last row, which changes
// nothing. The walks handle what is not plain: codes 38, 48 and 58 (colours from the parameters
// after them; their rows change nothing) and 4 with a colon sub-parameter (an underline kind).
struct SgrOp {
  uint64_t keep0, set0, keep1, set1;
};
enum { SGR_OP_LAST = 108 };
struct SgrOpTable {
  SgrOp op[SGR_OP_LAST + 1];
};
extern const SgrOpTable k_sgr_ops;

static_assert(offsetof(Style, fg) == 0 && offsetof(Style, bg) == 4 && offsetof(Style, ul) == 8 &&
                  offsetof(Style, flags) == 12 && offsetof(Style, underline) == 14,
              "the pen's words as term_sgr.cpp builds its rows");

enum : uint64_t {
  SGR_UNDERLINE_SHIFT = 48,  // the underline kind's byte in word 1
  SGR_EXT_CODES = (1ull << 38) | (1ull << 48) | (1ull << 58),
};

static inline bool sgr_is_ext(uint32_t code) { return (SGR_EXT_CODES >> (code & 63)) & (code < 64); }

static inline void sgr_apply_op(uint32_t code, uint64_t *w0, uint64_t *w1) {
  const SgrOp &op = k_sgr_ops.op[code < (uint32_t)SGR_OP_LAST ? code : (uint32_t)SGR_OP_LAST];
  *w0 = (*w0 & op.keep0) | op.set0;
  *w1 = (*w1 & op.keep1) | op.set1;
}

// An extended colour for code 38, 48 or 58 put into its field of the pen's words, chosen by
// masks rather than branches (which of the three comes is as unpredictable as the colours).
static inline void sgr_set_ext(uint32_t code, uint32_t color, uint64_t *w0, uint64_t *w1) {
  static const struct {
    uint64_t keep0, keep1;
    uint8_t shift0;
  } k_ext[3] = {
      {0xFFFFFFFF00000000ull, ~0ull, 0},   // 38: foreground
      {0x00000000FFFFFFFFull, ~0ull, 32},  // 48: background
      {~0ull, 0xFFFFFFFF00000000ull, 0},   // 58: underline colour
  };
  const auto &e = k_ext[(code - 38) / 10];
  *w0 = (*w0 & e.keep0) | (((uint64_t)color << e.shift0) & ~e.keep0);
  *w1 = (*w1 & e.keep1) | ((uint64_t)color & ~e.keep1);
}

static inline void sgr_set_underline(uint32_t kind, uint64_t *w1) {
  *w1 = (*w1 & ~(0xFFull << SGR_UNDERLINE_SHIFT)) | ((uint64_t)(kind <= 5 ? kind : 1) << SGR_UNDERLINE_SHIFT);
}

// The parameters of the fast path, from the scan of its bytes: each ends at a bit of bounds.
struct SgrReader {
  const uint8_t *p;  // the first parameter byte
  unsigned bounds;   // bit per parameter end (a separator, or the final byte)
  uint32_t start;    // where the next parameter starts
  bool too_long;     // a parameter of five digits or more came: the parser's to clamp
};

// The next parameter: false when none is left or when it has more than four digits (too_long set,
// nothing left to read), else its value and where it ends.
static inline bool sgr_next(SgrReader *r, uint32_t *value, unsigned *end) {
  if (!r->bounds) return false;
  uint32_t b = (uint32_t)__builtin_ctz(r->bounds);
  if (b - r->start > 4) {
    r->too_long = true;
    r->bounds = 0;
    return false;
  }
  *value = parser_short_number(r->p + r->start, b - r->start);
  *end = b;
  r->start = b + 1;
  r->bounds &= r->bounds - 1;
  return true;
}

// The walk of term_sgr_scanned over the parameters, apart for sequences with colons (rare), so
// that the common walk tests for none. False when a colon comes other than in "4:n", or a
// parameter has more than four digits.
template <bool kColons>
static inline bool sgr_walk(SgrReader r, unsigned colons, uint64_t *w0, uint64_t *w1) {
  uint32_t code, arg = 0;
  unsigned end;
  while (sgr_next(&r, &code, &end)) {
    if (kColons && ((colons >> end) & 1)) {
      // Only "4:n" (an underline kind; further sub-parameters ignored) is taken here.
      if (code != 4) return false;
      sgr_next(&r, &arg, &end);  // a colon is always followed by a parameter
      sgr_set_underline(arg, w1);
      while (((colons >> end) & 1) && sgr_next(&r, &arg, &end)) {
      }
      continue;
    }
    if (!sgr_is_ext(code)) {
      sgr_apply_op(code, w0, w1);
      continue;
    }
    // 38/48/58 ; 5 ; index  or  ; 2 ; r ; g ; b. Colons after these parameters mean nothing
    // (as in term_sgr); a form cut short takes the rest of the sequence and changes nothing.
    uint32_t kind;
    if (!sgr_next(&r, &kind, &end)) break;
    if (kind == 5) {
      if (!sgr_next(&r, &arg, &end)) break;
      sgr_set_ext(code, COLOR_TAG_PALETTE | (arg & 0xFF), w0, w1);
    } else if (kind == 2) {
      uint32_t rgb = 0;
      bool got = true;
      for (int k = 0; k < 3 && got; k++) {
        got = sgr_next(&r, &arg, &end);
        rgb = (rgb << 8) | (arg > 255 ? 255 : arg);
      }
      if (!got) break;
      sgr_set_ext(code, COLOR_TAG_RGB | rgb, w0, w1);
    }
    // Any other kind: just the kind is taken.
  }
  return !r.too_long;
}

// The commonest forms of SGR-heavy output read straight from their shape, without the walk: one
// or two plain codes, "38;5;n" and "48;5;n", "38;2;r;g;b" and "48;2;r;g;b". The shape is told by
// the first bytes and where the separators are, so each form costs a few compares and the reading
// of its own numbers, where the walk would also test every parameter for being a colour, for its
// kind and for being the last. False when the sequence has another form (the walk then reads it);
// the result is the walk's in every case taken.
static inline bool sgr_common_form(const uint8_t *p, const ParserCsiScan &sc, uint64_t *w0, uint64_t *w1) {
  if (sc.seps == 0) {  // one parameter
    if (sc.end > 4) return false;
    uint32_t code = parser_short_number(p, sc.end);
    if (sgr_is_ext(code)) return false;
    sgr_apply_op(code, w0, w1);
    return true;
  }
  uint64_t head;
  memcpy(&head, p, sizeof head);
  const uint32_t c0 = (uint32_t)(head & 0xFF);
  if ((c0 == '3' || c0 == '4') && (sc.seps & 0x1F) == 0x14) {  // "?x;?;" where 38 and 48 come
    const uint32_t code = c0 == '3' ? 38 : 48;
    const uint64_t form = head & 0xFFFFFFFF00ull;  // bytes 1 to 4: "8;5;" or "8;2;"
    if (form == 0x3B353B3800ull) {                 // "8;5;": one more parameter
      if (sc.seps != 0x14 || sc.end > 9) return false;
      uint32_t v = parser_short_number(p + 5, sc.end - 5);
      sgr_set_ext(code, COLOR_TAG_PALETTE | (v & 0xFF), w0, w1);
      return true;
    }
    if (form != 0x3B323B3800ull || sc.colons) return false;  // "8;2;": three more
    const unsigned rest = sc.seps >> 5, rest2 = rest & (rest - 1);
    if (!rest2 || (rest2 & (rest2 - 1))) return false;  // two more separators, no more
    const uint32_t s1 = 5 + (uint32_t)__builtin_ctz(rest), s2 = 5 + (uint32_t)__builtin_ctz(rest2);
    if (s1 - 5 > 4 || s2 - s1 - 1 > 4 || sc.end - s2 - 1 > 4) return false;
    uint32_t r = parser_short_number(p + 5, s1 - 5), g = parser_short_number(p + s1 + 1, s2 - s1 - 1),
             b = parser_short_number(p + s2 + 1, sc.end - s2 - 1);
    r = r > 255 ? 255 : r;
    g = g > 255 ? 255 : g;
    b = b > 255 ? 255 : b;
    sgr_set_ext(code, COLOR_TAG_RGB | r << 16 | g << 8 | b, w0, w1);
    return true;
  }
  if ((sc.seps & (sc.seps - 1)) || sc.colons) return false;  // two parameters, or another form
  uint32_t c[2];
  if (!parser_scanned_pair(p, sc, c) || sgr_is_ext(c[0]) || sgr_is_ext(c[1])) return false;
  sgr_apply_op(c[0], w0, w1);
  sgr_apply_op(c[1], w0, w1);
  return true;
}

// A complete SGR sequence whose parameter bytes at p (right after "ESC [") were scanned into sc
// and end with 'm' (sc.end <= 16), applied to the pen's words w0 and w1 with the results of
// parser_try_csi and term_sgr. Returns false with nothing changed when it does not take the
// sequence: a parameter over four digits or a colon other than in "4:n".
static inline __attribute__((always_inline)) bool sgr_scanned_words(const uint8_t *p, const ParserCsiScan &sc, uint64_t *w0, uint64_t *w1) {
  if (!sc.end) {
    *w0 = *w1 = 0;  // "ESC [ m" resets the pen
    return true;
  }
  if (sgr_common_form(p, sc, w0, w1)) return true;
  uint64_t a = *w0, b = *w1;
  SgrReader r = {p, sc.seps | (1u << sc.end), 0, false};
  if (!(sc.colons ? sgr_walk<true>(r, sc.colons, &a, &b) : sgr_walk<false>(r, 0, &a, &b))) return false;
  *w0 = a;
  *w1 = b;
  return true;
}

// The same for the pen itself; false too at a lower conformance level.
static inline bool term_sgr_scanned(Terminal *t, const uint8_t *p, const ParserCsiScan &sc) {
  if (t->vt_level < TERM_LEVEL_MAX) return false;
  Style *pen = &term_screen(t)->cursor.pen;
  uint64_t w0 = style_word0(*pen), w1 = style_word1(*pen);
  if (!sgr_scanned_words(p, sc, &w0, &w1)) return false;
  memcpy(pen, &w0, sizeof w0);
  memcpy((uint8_t *)pen + 8, &w1, sizeof w1);
  return true;
}
