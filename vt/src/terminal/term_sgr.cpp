// term_sgr.cpp: the table of SGR's plain codes and the walk over a parsed SGR sequence (the
// dispatcher's path; the write loop's fast path is in term_sgr.h).
#include "terminal/term_sgr.h"

// ---- the table ---------------------------------------------------------------------------------

enum : uint64_t {
  SGR_FG = 0x00000000FFFFFFFFull,    // word 0
  SGR_BG = 0xFFFFFFFF00000000ull,    // word 0
  SGR_UL = 0x00000000FFFFFFFFull,    // word 1: underline colour
  SGR_FLAGS_SHIFT = 32,              // word 1
  SGR_UNDERLINE = 0xFFull << SGR_UNDERLINE_SHIFT,
};

static constexpr SgrOp sgr_nothing() { return SgrOp{~0ull, 0, ~0ull, 0}; }
static constexpr SgrOp sgr_flag_on(uint16_t f) { return SgrOp{~0ull, 0, ~0ull, (uint64_t)f << SGR_FLAGS_SHIFT}; }
static constexpr SgrOp sgr_flag_off(uint16_t f) { return SgrOp{~0ull, 0, ~((uint64_t)f << SGR_FLAGS_SHIFT), 0}; }
static constexpr SgrOp sgr_underline(uint64_t kind) {
  return SgrOp{~0ull, 0, ~(uint64_t)SGR_UNDERLINE, kind << SGR_UNDERLINE_SHIFT};
}
static constexpr SgrOp sgr_fg(uint64_t c) { return SgrOp{~(uint64_t)SGR_FG, c, ~0ull, 0}; }
static constexpr SgrOp sgr_bg(uint64_t c) { return SgrOp{~(uint64_t)SGR_BG, c << 32, ~0ull, 0}; }

static constexpr SgrOpTable make_sgr_ops() {
  SgrOpTable t{};
  for (int c = 0; c <= SGR_OP_LAST; c++) t.op[c] = sgr_nothing();
  t.op[0] = SgrOp{0, 0, 0, 0};
  t.op[1] = sgr_flag_on(SF_BOLD);
  t.op[2] = sgr_flag_on(SF_FAINT);
  t.op[3] = sgr_flag_on(SF_ITALIC);
  t.op[4] = sgr_underline(1);
  t.op[5] = t.op[6] = sgr_flag_on(SF_BLINK);
  t.op[7] = sgr_flag_on(SF_INVERSE);
  t.op[8] = sgr_flag_on(SF_INVISIBLE);
  t.op[9] = sgr_flag_on(SF_STRIKE);
  t.op[21] = sgr_underline(2);
  t.op[22] = sgr_flag_off(SF_BOLD | SF_FAINT);
  t.op[23] = sgr_flag_off(SF_ITALIC);
  t.op[24] = sgr_underline(0);
  t.op[25] = sgr_flag_off(SF_BLINK);
  t.op[27] = sgr_flag_off(SF_INVERSE);
  t.op[28] = sgr_flag_off(SF_INVISIBLE);
  t.op[29] = sgr_flag_off(SF_STRIKE);
  for (int i = 0; i < 8; i++) {
    t.op[30 + i] = sgr_fg(COLOR_TAG_PALETTE | (uint32_t)i);
    t.op[40 + i] = sgr_bg(COLOR_TAG_PALETTE | (uint32_t)i);
    t.op[90 + i] = sgr_fg(COLOR_TAG_PALETTE | (uint32_t)(i + 8));
    t.op[100 + i] = sgr_bg(COLOR_TAG_PALETTE | (uint32_t)(i + 8));
  }
  t.op[39] = sgr_fg(COLOR_NONE);
  t.op[49] = sgr_bg(COLOR_NONE);
  t.op[53] = sgr_flag_on(SF_OVERLINE);
  t.op[55] = sgr_flag_off(SF_OVERLINE);
  t.op[59] = SgrOp{~0ull, 0, ~(uint64_t)SGR_UL, 0};
  return t;
}
extern const SgrOpTable k_sgr_ops = make_sgr_ops();

// ---- the walk over a parsed sequence -----------------------------------------------------------

// Extended colour after 38/48/58 at index i; returns the colour and advances *i past it.
static uint32_t sgr_ext_color(const ParserSeq *s, int *i, bool *ok) {
  int k = *i;
  bool colon = (s->colon_mask >> k) & 1;  // 38:...
  *ok = false;
  if (k + 1 >= s->nparams) {
    *i = s->nparams;
    return 0;
  }
  int kind = s->params[k + 1];
  if (kind == 5) {
    if (k + 2 >= s->nparams) {
      *i = s->nparams;
      return 0;
    }
    *ok = true;
    *i = k + 2;
    return COLOR_TAG_PALETTE | (s->params[k + 2] & 0xFF);
  }
  if (kind == 2) {
    // Colon form may carry a colour-space id: 38:2:cs:r:g:b (6 values) or 38:2:r:g:b.
    int first = k + 2;
    if (colon) {
      int run = k + 1;
      while (run < s->nparams && ((s->colon_mask >> run) & 1)) run++;
      int count = run - k + 1;  // values in the colon group including 38
      if (count >= 6) first = k + 3;
      if (first + 2 > run) {
        *i = run;
        return 0;
      }
      *ok = true;
      *i = run;
    } else {
      if (k + 4 >= s->nparams) {
        *i = s->nparams;
        return 0;
      }
      *ok = true;
      *i = k + 4;
    }
    uint32_t r = s->params[first] > 255 ? 255 : s->params[first];
    uint32_t g = s->params[first + 1] > 255 ? 255 : s->params[first + 1];
    uint32_t b = s->params[first + 2] > 255 ? 255 : s->params[first + 2];
    return COLOR_TAG_RGB | (r << 16) | (g << 8) | b;
  }
  // Unknown kind: skip the colon group, or just the kind.
  int j = k + 1;
  while (j < s->nparams && ((s->colon_mask >> (j - 1)) & 1)) j++;
  *i = j - 1 > k ? j - 1 : k + 1;
  return 0;
}

// Codes whose colon sub-parameters are skipped (unknown codes and the 8/16-colour ones); the
// others leave theirs to be read as codes.
static bool sgr_skips_subs(uint32_t code) {
  return !(code <= 9 || (code >= 21 && code <= 29 && code != 26) || code == 39 || code == 49 || code == 53 ||
           code == 55 || code == 59);
}

void term_sgr(Terminal *t, const ParserSeq *s) {
  Style *pen = &term_screen(t)->cursor.pen;
  uint64_t w0 = 0, w1 = 0;  // no parameters: the pen resets
  if (s->nparams) {
    w0 = style_word0(*pen);
    w1 = style_word1(*pen);
  }
  for (int i = 0; i < s->nparams; i++) {
    uint32_t code = s->params[i];
    bool has_sub = (s->colon_mask >> i) & 1;
    if (code == 4 && has_sub && i + 1 < s->nparams) {
      sgr_set_underline(s->params[i + 1], &w1);
      i++;
      while (i < s->nparams && ((s->colon_mask >> i) & 1)) i++;  // ignore further sub-params
    } else if (sgr_is_ext(code)) {
      bool ok;
      uint32_t c = sgr_ext_color(s, &i, &ok);
      if (ok) sgr_set_ext(code, c, &w0, &w1);
    } else {
      sgr_apply_op(code, &w0, &w1);
      if (has_sub && sgr_skips_subs(code))
        while (i + 1 < s->nparams && ((s->colon_mask >> i) & 1)) i++;
    }
  }
  memcpy(pen, &w0, sizeof w0);
  memcpy((uint8_t *)pen + 8, &w1, sizeof w1);
}
