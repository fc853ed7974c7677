// Lookups over the generated property table and the UAX #29 break rules.
#include "vt_unicode.h"
#include "vt_unicode_tables.h"

#include <string.h>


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

// What the pair rules say for (class before, class after), before any state is consulted.
enum : uint8_t {
  VTU_PAIR_BREAK = 0,
  VTU_PAIR_KEEP = 1,
  VTU_PAIR_EMOJI = 2, // GB11: keep when a pictograph sequence ends in this ZWJ and cp is one
  VTU_PAIR_RI = 3,    // GB12/13: keep when the regional indicator before is odd
};

// The rule for (prev, cur) from GB3-GB9b, GB11 and GB12/13 in order; tabulated below.
static constexpr uint8_t vtu_pair_rule(uint32_t p, uint32_t c) {
  bool p_ctl = p == VTU_GB_CONTROL || p == VTU_GB_CR || p == VTU_GB_LF;
  bool c_ctl = c == VTU_GB_CONTROL || c == VTU_GB_CR || c == VTU_GB_LF;
  if (p == VTU_GB_CR && c == VTU_GB_LF) return VTU_PAIR_KEEP; // GB3
  if (p_ctl || c_ctl) return VTU_PAIR_BREAK;                   // GB4, GB5
  if (p == VTU_GB_L && (c == VTU_GB_L || c == VTU_GB_V || c == VTU_GB_LV || c == VTU_GB_LVT))
    return VTU_PAIR_KEEP; // GB6
  if ((p == VTU_GB_LV || p == VTU_GB_V) && (c == VTU_GB_V || c == VTU_GB_T)) return VTU_PAIR_KEEP; // GB7
  if ((p == VTU_GB_LVT || p == VTU_GB_T) && c == VTU_GB_T) return VTU_PAIR_KEEP; // GB8
  if (c == VTU_GB_EXTEND || c == VTU_GB_ZWJ || c == VTU_GB_SPACINGMARK || p == VTU_GB_PREPEND)
    return VTU_PAIR_KEEP; // GB9, GB9a, GB9b
  if (p == VTU_GB_ZWJ) return VTU_PAIR_EMOJI; // GB11
  if (p == VTU_GB_REGIONAL_INDICATOR && c == VTU_GB_REGIONAL_INDICATOR) return VTU_PAIR_RI; // GB12/13
  return VTU_PAIR_BREAK; // GB999
}

struct VtuPairTable {
  uint8_t rule[16][16];
};
static constexpr VtuPairTable vtu_pair_table() {
  VtuPairTable t = {};
  for (uint32_t p = 0; p < 16; p++)
    for (uint32_t c = 0; c < 16; c++) t.rule[p][c] = vtu_pair_rule(p, c);
  return t;
}
static constexpr VtuPairTable kVtuPair = vtu_pair_table();

struct VtuBreakMasks {
  uint16_t m[16];
};
static constexpr VtuBreakMasks vtu_break_masks() {
  VtuBreakMasks b = {};
  for (uint32_t p = 0; p < 16; p++)
    for (uint32_t c = 0; c < 16; c++)
      if (kVtuPair.rule[p][c] == VTU_PAIR_BREAK) b.m[p] |= (uint16_t)(1u << c);
  return b;
}
static constexpr VtuBreakMasks kVtuBreakMasks = vtu_break_masks();
extern "C" const uint16_t vtu_always_break[16] = {
    kVtuBreakMasks.m[0],  kVtuBreakMasks.m[1],  kVtuBreakMasks.m[2],  kVtuBreakMasks.m[3],
    kVtuBreakMasks.m[4],  kVtuBreakMasks.m[5],  kVtuBreakMasks.m[6],  kVtuBreakMasks.m[7],
    kVtuBreakMasks.m[8],  kVtuBreakMasks.m[9],  kVtuBreakMasks.m[10], kVtuBreakMasks.m[11],
    kVtuBreakMasks.m[12], kVtuBreakMasks.m[13], kVtuBreakMasks.m[14], kVtuBreakMasks.m[15]};

static_assert(VTU_WIDTH_MASK == 3u && VTU_GB_SHIFT == 2 && VTU_GB_MASK == 15u && VTU_EXT_PICT == 0x40u &&
                  VTU_VS16_WIDEN == 0x80u,
              "vtu_join_mask: the width and the class are the property byte's low 6 bits, the class and "
              "the flags its high 6");
struct VtuJoinMasks {
  uint64_t m[128];
};
static constexpr VtuJoinMasks vtu_join_masks() {
  VtuJoinMasks j = {};
  for (uint32_t idx = 0; idx < 64; idx++) {
    uint32_t w = idx & VTU_WIDTH_MASK, c = (idx >> VTU_GB_SHIFT) & VTU_GB_MASK;
    bool odd_width = w == 0 || w > 2;
    for (uint32_t before = 0; before < 64; before++) {  // the class before, with its flag bits
      uint32_t p = before & VTU_GB_MASK;
      bool may_join = c == VTU_GB_EXTEND || c == VTU_GB_ZWJ || !((kVtuBreakMasks.m[p] >> c) & 1u);
      if (odd_width || may_join) j.m[before] |= 1ull << idx;
      if (odd_width) j.m[64 + before] |= 1ull << idx;
    }
  }
  return j;
}
static constexpr VtuJoinMasks kVtuJoinMasks = vtu_join_masks();
#define VTU_J1(i) kVtuJoinMasks.m[i]
#define VTU_J8(i) VTU_J1(i), VTU_J1(i + 1), VTU_J1(i + 2), VTU_J1(i + 3), VTU_J1(i + 4), VTU_J1(i + 5), VTU_J1(i + 6), VTU_J1(i + 7)
#define VTU_J64(i) VTU_J8(i), VTU_J8(i + 8), VTU_J8(i + 16), VTU_J8(i + 24), VTU_J8(i + 32), VTU_J8(i + 40), VTU_J8(i + 48), VTU_J8(i + 56)
extern "C" const uint64_t vtu_join_mask[128] = {VTU_J64(0), VTU_J64(64)};
#undef VTU_J64
#undef VTU_J8
#undef VTU_J1

// The state written with one 8-byte store: callers copy it back in one 8-byte load, which a
// pair of 4-byte stores could not forward (a stall the profile showed on every cluster append).
static inline void vtu_state_store(VtuGraphemeState *st, uint32_t prev_class, uint32_t flags) {
  static_assert(sizeof(VtuGraphemeState) == sizeof(uint64_t), "two 32-bit fields");
  VtuGraphemeState ns = {prev_class, flags};
  uint64_t v;
  memcpy(&v, &ns, sizeof v);
  memcpy(st, &v, sizeof v);
}

bool vtu_grapheme_break(struct VtuGraphemeState *st, uint32_t prev_cp, uint32_t cp) {
  // Two printable ASCII characters: class Other on both sides, so GB999 breaks and nothing
  // carries over (neither is Extended_Pictographic nor a regional indicator).
  if (prev_cp - 0x20u < 0x5Fu && cp - 0x20u < 0x5Fu) {
    vtu_state_store(st, VTU_GB_OTHER + 1, 0);
    return true;
  }
  return vtu_grapheme_break_fast(st, prev_cp, cp, vtu_props(cp));
}

bool vtu_grapheme_break_props(struct VtuGraphemeState *st, uint32_t prev_cp, uint32_t cp, uint32_t p) {
  uint32_t flags = st->flags;
  uint32_t prev;
  if (st->prev_class != 0) {
    prev = st->prev_class - 1; // the class of prev_cp, kept by the previous call
  } else {
    // prev_cp starts the text: its own properties give the state.
    uint32_t pp = vtu_props(prev_cp);
    prev = (pp >> VTU_GB_SHIFT) & VTU_GB_MASK;
    flags = ((pp & VTU_EXT_PICT) ? VTU_GS_EMOJI : 0u) |
            (prev == VTU_GB_REGIONAL_INDICATOR ? VTU_GS_RI_ODD : 0u);
  }
  uint32_t cur = (p >> VTU_GB_SHIFT) & VTU_GB_MASK;
  bool brk;
  bool ri_pair_done = false;
  switch (kVtuPair.rule[prev][cur]) {
  case VTU_PAIR_KEEP:
    // Deviation from UAX #29 (GB9), as terminals do: a skin-tone modifier joins only an emoji
    // (Extended_Pictographic Extend*); anywhere else it starts its own, wide, cluster.
    brk = cp - 0x1F3FBu < 5u && !(flags & VTU_GS_EMOJI);
    break;
  case VTU_PAIR_EMOJI: brk = !((flags & VTU_GS_EMOJI_ZWJ) && (p & VTU_EXT_PICT)); break;
  case VTU_PAIR_RI:
    brk = !(flags & VTU_GS_RI_ODD);
    ri_pair_done = !brk;
    break;
  default: brk = true; break;
  }

  // State after cp: the pictograph sequence (GB11) and the regional-indicator parity (GB12/13).
  uint32_t out = 0;
  if (p & VTU_EXT_PICT)
    out = VTU_GS_EMOJI;
  else if (cur == VTU_GB_EXTEND && (flags & VTU_GS_EMOJI))
    out = VTU_GS_EMOJI;
  else if (cur == VTU_GB_ZWJ && (flags & VTU_GS_EMOJI))
    out = VTU_GS_EMOJI_ZWJ;
  if (cur == VTU_GB_REGIONAL_INDICATOR && !ri_pair_done) out |= VTU_GS_RI_ODD;
  vtu_state_store(st, cur + 1, out);
  return brk;
}
