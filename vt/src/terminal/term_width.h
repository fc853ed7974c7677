// term_width.h: code point widths and grapheme breaks for the terminal.
//
// Uses the Unicode tables of vt/src/unicode when they are present; until then a small fallback
// (ASCII, combining marks, CJK and emoji ranges) keeps the terminal working.
#pragma once

#include <stdint.h>

#if defined(__has_include)
#if __has_include("unicode/vt_unicode.h")
// When this is defined, the first branch below forwards to the vtu_ functions; otherwise the
// fallback is compiled. Both branches offer the same three entry points with the same signatures,
// so callers need not know which one they got.
#define TERM_HAVE_VT_UNICODE 1
#endif
#endif

#ifdef TERM_HAVE_VT_UNICODE
#include "unicode/vt_unicode.h"

static inline int term_cp_width(uint32_t cp) { return vtu_width(cp); }
// The caller keeps the state as two plain words and passes them to each call. Zero both where text
// starts: a nonzero *prev_class is trusted as the class of prev_cp.
static inline bool term_grapheme_break(uint32_t *prev_class, uint32_t *flags, uint32_t prev_cp,
                                       uint32_t cp) {
  VtuGraphemeState st = {*prev_class, *flags};
  // The call updates the state whether or not there is a break, so both words are copied back
  // before the answer is returned.
  bool b = vtu_grapheme_break(&st, prev_cp, cp);
  *prev_class = st.prev_class;
  *flags = st.flags;
  return b;
}
static inline bool term_vs16_widens(uint32_t base) { return vtu_is_emoji_vs16_widening(base); }

#else

// Both ends are included, so a single code point is written with lo equal to hi.
static inline bool term_fb_in(uint32_t cp, uint32_t lo, uint32_t hi) { return cp >= lo && cp <= hi; }

// Consulted for both width and clustering, so a range added here takes no cell and also stops
// breaking from the text before it.
static inline bool term_fb_zero(uint32_t cp) {
  return term_fb_in(cp, 0x0300, 0x036F) || term_fb_in(cp, 0x0483, 0x0489) ||
         term_fb_in(cp, 0x0591, 0x05BD) || term_fb_in(cp, 0x0610, 0x061A) ||
         term_fb_in(cp, 0x064B, 0x065F) || term_fb_in(cp, 0x0E31, 0x0E31) ||
         term_fb_in(cp, 0x0E34, 0x0E3A) || term_fb_in(cp, 0x0E47, 0x0E4E) ||
         term_fb_in(cp, 0x1AB0, 0x1AFF) || term_fb_in(cp, 0x1DC0, 0x1DFF) ||
         term_fb_in(cp, 0x200B, 0x200F) || term_fb_in(cp, 0x20D0, 0x20FF) ||
         term_fb_in(cp, 0xFE00, 0xFE0F) || term_fb_in(cp, 0xFE20, 0xFE2F) ||
         term_fb_in(cp, 0x1F3FB, 0x1F3FF) || term_fb_in(cp, 0xE0020, 0xE007F) ||
         term_fb_in(cp, 0xE0100, 0xE01EF);
}

// An overlap with term_fb_zero resolves to zero width: U+1F3FB lies in the range 0x1F3F8-0x1F43E
// here, yet term_cp_width returns 0 for it because it tests the zero-width list first.
static inline bool term_fb_wide(uint32_t cp) {
  return term_fb_in(cp, 0x1100, 0x115F) || term_fb_in(cp, 0x231A, 0x231B) ||
         term_fb_in(cp, 0x23E9, 0x23EC) || term_fb_in(cp, 0x25FD, 0x25FE) ||
         term_fb_in(cp, 0x2614, 0x2615) || term_fb_in(cp, 0x2648, 0x2653) ||
         term_fb_in(cp, 0x26A1, 0x26A1) || term_fb_in(cp, 0x26AA, 0x26AB) ||
         term_fb_in(cp, 0x26BD, 0x26BE) || term_fb_in(cp, 0x26C4, 0x26C5) ||
         term_fb_in(cp, 0x26D4, 0x26D4) || term_fb_in(cp, 0x26EA, 0x26EA) ||
         term_fb_in(cp, 0x26F2, 0x26F5) || term_fb_in(cp, 0x26FA, 0x26FD) ||
         term_fb_in(cp, 0x2705, 0x2705) || term_fb_in(cp, 0x270A, 0x270B) ||
         term_fb_in(cp, 0x2728, 0x2728) || term_fb_in(cp, 0x274C, 0x274C) ||
         term_fb_in(cp, 0x2753, 0x2757) || term_fb_in(cp, 0x2795, 0x2797) ||
         term_fb_in(cp, 0x27B0, 0x27B0) || term_fb_in(cp, 0x27BF, 0x27BF) ||
         term_fb_in(cp, 0x2B1B, 0x2B1C) || term_fb_in(cp, 0x2B50, 0x2B50) ||
         term_fb_in(cp, 0x2B55, 0x2B55) || term_fb_in(cp, 0x2E80, 0x303E) ||
         term_fb_in(cp, 0x3041, 0x33FF) || term_fb_in(cp, 0x3400, 0x4DBF) ||
         term_fb_in(cp, 0x4E00, 0x9FFF) || term_fb_in(cp, 0xA000, 0xA4CF) ||
         term_fb_in(cp, 0xA960, 0xA97F) || term_fb_in(cp, 0xAC00, 0xD7A3) ||
         term_fb_in(cp, 0xF900, 0xFAFF) || term_fb_in(cp, 0xFE10, 0xFE19) ||
         term_fb_in(cp, 0xFE30, 0xFE6F) || term_fb_in(cp, 0xFF00, 0xFF60) ||
         term_fb_in(cp, 0xFFE0, 0xFFE6) || term_fb_in(cp, 0x1F004, 0x1F004) ||
         term_fb_in(cp, 0x1F0CF, 0x1F0CF) || term_fb_in(cp, 0x1F18E, 0x1F18E) ||
         term_fb_in(cp, 0x1F191, 0x1F19A) || term_fb_in(cp, 0x1F1E6, 0x1F1FF) ||
         term_fb_in(cp, 0x1F200, 0x1F320) || term_fb_in(cp, 0x1F32D, 0x1F335) ||
         term_fb_in(cp, 0x1F337, 0x1F37C) || term_fb_in(cp, 0x1F37E, 0x1F393) ||
         term_fb_in(cp, 0x1F3A0, 0x1F3CA) || term_fb_in(cp, 0x1F3CF, 0x1F3D3) ||
         term_fb_in(cp, 0x1F3E0, 0x1F3F0) || term_fb_in(cp, 0x1F3F4, 0x1F3F4) ||
         term_fb_in(cp, 0x1F3F8, 0x1F43E) || term_fb_in(cp, 0x1F440, 0x1F440) ||
         term_fb_in(cp, 0x1F442, 0x1F4FC) || term_fb_in(cp, 0x1F4FF, 0x1F53D) ||
         term_fb_in(cp, 0x1F54B, 0x1F54E) || term_fb_in(cp, 0x1F550, 0x1F567) ||
         term_fb_in(cp, 0x1F57A, 0x1F57A) || term_fb_in(cp, 0x1F595, 0x1F596) ||
         term_fb_in(cp, 0x1F5A4, 0x1F5A4) || term_fb_in(cp, 0x1F5FB, 0x1F64F) ||
         term_fb_in(cp, 0x1F680, 0x1F6C5) || term_fb_in(cp, 0x1F6CC, 0x1F6CC) ||
         term_fb_in(cp, 0x1F6D0, 0x1F6D2) || term_fb_in(cp, 0x1F6D5, 0x1F6D7) ||
         term_fb_in(cp, 0x1F6EB, 0x1F6EC) || term_fb_in(cp, 0x1F6F4, 0x1F6FC) ||
         term_fb_in(cp, 0x1F7E0, 0x1F7EB) || term_fb_in(cp, 0x1F90C, 0x1F93A) ||
         term_fb_in(cp, 0x1F93C, 0x1F945) || term_fb_in(cp, 0x1F947, 0x1F9FF) ||
         term_fb_in(cp, 0x1FA70, 0x1FAFF) || term_fb_in(cp, 0x20000, 0x2FFFD) ||
         term_fb_in(cp, 0x30000, 0x3FFFD);
}

static inline int term_cp_width(uint32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return 0;
  // Neither list has a range below U+0300, so ASCII and Latin text skips both searches.
  if (cp < 0x300) return 1;
  if (cp == 0x200D || term_fb_zero(cp)) return 0;
  return term_fb_wide(cp) ? 2 : 1;
}

// Fallback clustering: extend on zero-width code points and after ZWJ; pair regional indicators.
static inline bool term_grapheme_break(uint32_t *prev_class, uint32_t *flags, uint32_t prev_cp,
                                       uint32_t cp) {
  (void)prev_class;
  bool ri = cp >= 0x1F1E6 && cp <= 0x1F1FF;
  bool prev_ri = prev_cp >= 0x1F1E6 && prev_cp <= 0x1F1FF;
  // Returns with flags untouched. The next call then has this code point as prev_cp, so an
  // indicator that follows it does not pair and resets flags.
  if (cp == 0x200D || term_fb_zero(cp)) return false;
  // After a ZWJ, code points from U+1F000 up stay in the cluster; lower ones fall through to the
  // break.
  if (prev_cp == 0x200D && cp >= 0x1F000) return false;
  // Bit 0 of flags says the previous indicator completed a pair. With indicators A B C D and
  // zeroed flags, B joins A and sets the bit, C finds it set, clears it and breaks, and D joins C,
  // giving AB and CD.
  if (ri && prev_ri && !(*flags & 1)) {
    *flags |= 1;
    return false;
  }
  *flags = 0;
  return true;
}
// The ranges also cover bases that are already wide, such as U+1F600, where a width of 2 changes
// nothing. '#', '*' and the digits are here as the bases of keycap sequences.
static inline bool term_vs16_widens(uint32_t base) {
  return (base >= 0x2190 && base <= 0x2BFF) || (base >= 0x1F000 && base <= 0x1FAFF) ||
         base == 0x00A9 || base == 0x00AE || base == 0x203C || base == 0x2049 || base == 0x2122 ||
         base == 0x2139 || base == '#' || base == '*' || (base >= '0' && base <= '9');
}

#endif
