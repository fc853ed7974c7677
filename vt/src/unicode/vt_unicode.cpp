// Lookups over the generated property table and the UAX #29 break rules.
#include "vt_unicode.h"
#include "vt_unicode_tables.h"

// Flag bits of VtuGraphemeState.
enum {
  VTU_GS_EMOJI = 1u,     // the cluster so far ends in Extended_Pictographic Extend*
  VTU_GS_EMOJI_ZWJ = 2u, // ... Extended_Pictographic Extend* ZWJ
  VTU_GS_RI_ODD = 4u,    // an odd number of regional indicators ends the text so far
};

static inline uint32_t vtu_props(uint32_t cp) {
  if (cp >= 0x110000u) return 1u; // narrow, class Other
  return vtu_stage2[((uint32_t)vtu_stage1[cp >> VTU_TABLE_SHIFT] << VTU_TABLE_SHIFT) |
                    (cp & ((1u << VTU_TABLE_SHIFT) - 1u))];
}

int vtu_width(uint32_t cp) {
  if (cp - 0x20u < 0x5Fu) return 1; // printable ASCII
  return (int)(vtu_props(cp) & VTU_WIDTH_MASK);
}

bool vtu_is_emoji_vs16_widening(uint32_t base_cp) {
  return (vtu_props(base_cp) & VTU_VS16_WIDEN) != 0;
}

// Flags after a code point with properties p, given the flags before it.
static inline uint32_t vtu_next_flags(uint32_t flags, uint32_t p, bool ri_pair_done) {
  uint32_t cls = (p >> VTU_GB_SHIFT) & VTU_GB_MASK;
  uint32_t out = 0;
  if (p & VTU_EXT_PICT)
    out |= VTU_GS_EMOJI;
  else if (cls == VTU_GB_EXTEND && (flags & VTU_GS_EMOJI))
    out |= VTU_GS_EMOJI;
  else if (cls == VTU_GB_ZWJ && (flags & VTU_GS_EMOJI))
    out |= VTU_GS_EMOJI_ZWJ;
  if (cls == VTU_GB_REGIONAL_INDICATOR && !ri_pair_done) out |= VTU_GS_RI_ODD;
  return out;
}

bool vtu_grapheme_break(struct VtuGraphemeState *st, uint32_t prev_cp, uint32_t cp) {
  // Two printable ASCII characters: class Other on both sides, so GB999 breaks and nothing
  // carries over (neither is Extended_Pictographic nor a regional indicator).
  if (prev_cp - 0x20u < 0x5Fu && cp - 0x20u < 0x5Fu) {
    st->prev_class = VTU_GB_OTHER + 1;
    st->flags = 0;
    return true;
  }
  uint32_t pp = vtu_props(prev_cp);
  uint32_t cp_props = vtu_props(cp);
  uint32_t prev = (pp >> VTU_GB_SHIFT) & VTU_GB_MASK;
  uint32_t cur = (cp_props >> VTU_GB_SHIFT) & VTU_GB_MASK;
  uint32_t flags = st->flags;
  if (st->prev_class == 0) flags = vtu_next_flags(0, pp, false); // prev_cp starts the text

  bool brk;
  bool ri_pair_done = false;
  if (prev == VTU_GB_CR && cur == VTU_GB_LF) {
    brk = false; // GB3
  } else if (prev == VTU_GB_CONTROL || prev == VTU_GB_CR || prev == VTU_GB_LF) {
    brk = true; // GB4
  } else if (cur == VTU_GB_CONTROL || cur == VTU_GB_CR || cur == VTU_GB_LF) {
    brk = true; // GB5
  } else if (prev == VTU_GB_L &&
             (cur == VTU_GB_L || cur == VTU_GB_V || cur == VTU_GB_LV || cur == VTU_GB_LVT)) {
    brk = false; // GB6
  } else if ((prev == VTU_GB_LV || prev == VTU_GB_V) && (cur == VTU_GB_V || cur == VTU_GB_T)) {
    brk = false; // GB7
  } else if ((prev == VTU_GB_LVT || prev == VTU_GB_T) && cur == VTU_GB_T) {
    brk = false; // GB8
  } else if (cur == VTU_GB_EXTEND || cur == VTU_GB_ZWJ || cur == VTU_GB_SPACINGMARK ||
             prev == VTU_GB_PREPEND) {
    brk = false; // GB9, GB9a, GB9b
  } else if (prev == VTU_GB_ZWJ && (flags & VTU_GS_EMOJI_ZWJ) && (cp_props & VTU_EXT_PICT)) {
    brk = false; // GB11
  } else if (prev == VTU_GB_REGIONAL_INDICATOR && cur == VTU_GB_REGIONAL_INDICATOR &&
             (flags & VTU_GS_RI_ODD)) {
    brk = false; // GB12, GB13
    ri_pair_done = true;
  } else {
    brk = true; // GB999
  }

  st->prev_class = cur + 1;
  st->flags = vtu_next_flags(flags, cp_props, ri_pair_done);
  return brk;
}
