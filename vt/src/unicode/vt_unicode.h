// Unicode properties for the VT library: cell widths and grapheme cluster boundaries
// (UAX #29 extended grapheme clusters), from tables generated out of the Unicode
// Character Database 15.0 by gen_unicode_tables.py. Every lookup is two array reads.
#pragma once
#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Running state of the grapheme break rules. Zero it ({0, 0}) where text starts (its
// first code point becomes prev_cp of the next call); vtu_grapheme_break keeps it up to
// date from then on, across boundaries too. A kept state trusts that prev_cp is the cp
// of the previous call (it reuses that code point's class); zero it to start elsewhere.
struct VtuGraphemeState {
  uint32_t prev_class; // 0 = fresh; otherwise 1 + the class of the previous code point
  uint32_t flags;      // VTU_GS_* bits (vt_unicode.cpp)
};

// Cells a code point takes on its own:
//   0  C0/C1 controls and DEL; combining marks (Mn, Me) and format characters (Cf:
//      ZWJ U+200D, ZWNJ, word joiner, tags) except the soft hyphen U+00AD (1);
//      variation selectors VS1-16 and VS17-256; Hangul medial vowels and final
//      consonants (U+1160-11FF, U+D7B0-D7FF).
//   2  East Asian Width W or F (CJK, Hangul syllables and leading jamo, full-width
//      forms, unassigned code points of the CJK blocks and planes 2-3), and
//      Emoji_Presentation=Yes (emoji, regional indicators, and the skin-tone
//      modifiers U+1F3FB-1F3FF, which stand alone unless they follow an emoji: after
//      one they join its cluster, so the cluster keeps the emoji's width).
//   1  everything else, including East Asian Ambiguous, private use and unassigned.
// The width of a grapheme cluster is the width of its first code point, made 2 by a
// VS16 (U+FE0F) after a base for which vtu_is_emoji_vs16_widening is true.
int vtu_width(uint32_t cp);

// True when an extended grapheme cluster boundary lies between prev_cp and cp
// (rules GB3-GB13 of UAX #29: CR LF, controls, Hangul syllable sequences, Extend,
// ZWJ, SpacingMark, Prepend, emoji ZWJ sequences over Extended_Pictographic, and
// regional-indicator pairs). Updates st so the next call continues from cp.
// One deviation, as terminals (and libghostty-vt) do: a skin-tone modifier
// U+1F3FB-1F3FF that does not follow an emoji (Extended_Pictographic Extend*) starts a
// cluster of its own, shown as a wide swatch, instead of joining the cell before it.
bool vtu_grapheme_break(struct VtuGraphemeState *st, uint32_t prev_cp, uint32_t cp);

// vtu_grapheme_break for a caller that has looked up cp's property byte already (props as
// vtu_props_fast gives it). vtu_grapheme_break_fast (below) is the inline form.
bool vtu_grapheme_break_props(struct VtuGraphemeState *st, uint32_t prev_cp, uint32_t cp, uint32_t props);

// True for a narrow base (Emoji=Yes, Emoji_Presentation=No, with an emoji-style
// variation sequence in emoji-variation-sequences.txt, e.g. U+2764, U+263A, '#',
// digits) that becomes wide when followed by U+FE0F.
bool vtu_is_emoji_vs16_widening(uint32_t base_cp);

// For print loops that want width and break class from one lookup: vtu_props_fast gives the
// property byte of vt_unicode_tables.h (width in VTU_WIDTH_MASK, class at VTU_GB_SHIFT), and
// bit c of vtu_always_break[p] is set when rules GB3-GB13 break between classes p and c
// whatever came before p (so no state is needed to know it).
extern const uint16_t vtu_always_break[16];

// For print loops that test "may this code point join what is before it" with one shift: bit
// (props & 63) (width and break class) of vtu_join_mask[before >> VTU_GB_SHIFT], where before is
// the property byte of the code point before, is set when a code point with those properties may
// join a cluster that ends in it (the rules do not always break there), is zero width, or has a
// width the loop does not store itself. Entries 64-127 stand for "nothing to join" (clustering
// off, or no character before): only the widths are set there.
extern const uint64_t vtu_join_mask[128];

#ifdef __cplusplus
}
#endif

#include "vt_unicode_tables.h"

// The property byte of a Unicode scalar value (below U+110000, as a decoder's checks leave it).
static inline uint32_t vtu_props_scalar(uint32_t cp) {
  return vtu_stage2[((uint32_t)vtu_stage1[cp >> VTU_TABLE_SHIFT] << VTU_TABLE_SHIFT) |
                    (cp & ((1u << VTU_TABLE_SHIFT) - 1u))];
}

static inline uint32_t vtu_props_fast(uint32_t cp) {
  // Blocks common in text whose code points all have the same properties (a test holds them
  // to the tables): no table reads for them.
  if (cp - 0x4E00u <= 0x9FFFu - 0x4E00u) return 2u;  // CJK ideographs: wide, class Other
  if (cp - 0xC0u <= 0x2FFu - 0xC0u) return 1u;      // Latin letters: narrow, class Other
  if (cp - 0x370u <= 0x482u - 0x370u) return 1u;    // Greek and Cyrillic letters: the same
  if (cp >= 0x110000u) return 1u; // narrow, class Other
  return vtu_props_scalar(cp);
}

// Flag bits of VtuGraphemeState.
enum : uint32_t {
  VTU_GS_EMOJI = 1u,     // the text so far ends in Extended_Pictographic Extend*
  VTU_GS_EMOJI_ZWJ = 2u, // ... in Extended_Pictographic Extend* ZWJ
  VTU_GS_RI_ODD = 4u,    // ... in an odd run of regional indicators
};

// The state a fresh start from a code point with property byte props gives (what
// vtu_grapheme_break_props reads from prev_cp when the state is zero).
static inline struct VtuGraphemeState vtu_state_from(uint32_t props) {
  uint32_t cls = (props >> VTU_GB_SHIFT) & VTU_GB_MASK;
  struct VtuGraphemeState st = {cls + 1,
                                ((props & VTU_EXT_PICT) ? VTU_GS_EMOJI : 0u) |
                                    (cls == VTU_GB_REGIONAL_INDICATOR ? VTU_GS_RI_ODD : 0u)};
  return st;
}

// vtu_grapheme_break_props with the commonest joining cases inline, for a state that is not fresh
// (its prev_class is set): an Extend (a combining mark, a variation selector, a skin-tone modifier)
// or a ZWJ after anything but a control, which GB9 keeps in the cluster (a skin tone only after an
// emoji); a pictograph after a ZWJ, which GB11 keeps when the ZWJ ended a pictograph sequence; a
// regional indicator after one, which GB12/13 pair.
static inline bool vtu_grapheme_break_kept(struct VtuGraphemeState *st, uint32_t prev_cp, uint32_t cp,
                                           uint32_t props) {
  uint32_t cur = (props >> VTU_GB_SHIFT) & VTU_GB_MASK;
  uint32_t prev = st->prev_class - 1, flags = st->flags;
  const uint32_t joiners = (1u << VTU_GB_EXTEND) | (1u << VTU_GB_ZWJ);
  const uint32_t controls = (1u << VTU_GB_CONTROL) | (1u << VTU_GB_CR) | (1u << VTU_GB_LF);
  if (((joiners >> cur) & 1u) && prev <= VTU_GB_MASK && !((controls >> prev) & 1u)) {
    uint32_t out;
    if (props & VTU_EXT_PICT)
      out = VTU_GS_EMOJI;
    else if (!(flags & VTU_GS_EMOJI))
      out = 0;
    else
      out = cur == VTU_GB_EXTEND ? VTU_GS_EMOJI : VTU_GS_EMOJI_ZWJ;
    st->prev_class = cur + 1;
    st->flags = out;
    // A skin-tone modifier joins only an emoji (the deviation vtu_grapheme_break_props notes).
    return cp - 0x1F3FBu < 5u && !(flags & VTU_GS_EMOJI);
  }
  if (prev == VTU_GB_ZWJ && cur == VTU_GB_OTHER && (props & VTU_EXT_PICT)) {
    st->prev_class = cur + 1;
    st->flags = VTU_GS_EMOJI;
    return !(flags & VTU_GS_EMOJI_ZWJ);
  }
  if (prev == VTU_GB_REGIONAL_INDICATOR && cur == VTU_GB_REGIONAL_INDICATOR) {
    bool brk = !(flags & VTU_GS_RI_ODD);
    st->prev_class = cur + 1;
    st->flags = ((props & VTU_EXT_PICT) ? VTU_GS_EMOJI : 0u) | (brk ? VTU_GS_RI_ODD : 0u);
    return brk;
  }
  return vtu_grapheme_break_props(st, prev_cp, cp, props);
}

// vtu_grapheme_break_kept for any state: a fresh one is first filled in from prev_cp, as
// vtu_grapheme_break_props would.
static inline bool vtu_grapheme_break_fast(struct VtuGraphemeState *st, uint32_t prev_cp, uint32_t cp,
                                           uint32_t props) {
  if (st->prev_class == 0) {
    if (prev_cp >= 0x110000u) return vtu_grapheme_break_props(st, prev_cp, cp, props);
    *st = vtu_state_from(vtu_props_scalar(prev_cp));
  }
  return vtu_grapheme_break_kept(st, prev_cp, cp, props);
}
