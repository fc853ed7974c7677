// The replacement box: what a character that no font draws shows instead of
// nothing, and the characters that rightly draw nothing. Shared by every platform.
#include "qor_core/font_cache/font_cache.h"
#include <math.h>

// Characters whose glyph is blank on purpose: spaces, controls, joiners, marks of
// direction, variation selectors, fillers and tags. An empty bitmap for any other
// character means no font could draw it.
struct BlankRange {
  u32 first;
  u32 last;
};
static const BlankRange fc_blank_ranges[] = {
  {0x0000, 0x0020},     // C0 controls and space
  {0x007F, 0x00A0},     // DEL, C1 controls, no-break space
  {0x00AD, 0x00AD},     // soft hyphen
  {0x034F, 0x034F},     // combining grapheme joiner
  {0x061C, 0x061C},     // Arabic letter mark
  {0x115F, 0x1160},     // Hangul choseong and jungseong fillers
  {0x17B4, 0x17B5},     // Khmer inherent vowels
  {0x180B, 0x180F},     // Mongolian variation selectors and vowel separator
  {0x2000, 0x200F},     // spaces of fixed widths, zero-width joiners, direction marks
  {0x2028, 0x202F},     // line and paragraph separators, embeddings, narrow no-break space
  {0x205F, 0x206F},     // medium space, word joiner, invisible operators, deprecated formats
  {0x2800, 0x2800},     // braille pattern blank
  {0x3000, 0x3000},     // ideographic space
  {0x3164, 0x3164},     // Hangul filler
  {0xFE00, 0xFE0F},     // variation selectors
  {0xFEFF, 0xFEFF},     // zero-width no-break space
  {0xFFA0, 0xFFA0},     // halfwidth Hangul filler
  {0xFFF0, 0xFFF8},     // unassigned specials
  {0x1BCA0, 0x1BCA3},   // shorthand format controls
  {0x1D173, 0x1D17A},   // musical symbol formats
  {0xE0000, 0xE0FFF},   // tags and variation selectors supplement
};

b32 fc_codepoint_is_blank(u32 codepoint) {
  for (const BlankRange &r : fc_blank_ranges) {
    if (codepoint >= r.first && codepoint <= r.last) return 1;
  }
  return 0;
}

b32 fc_text_is_blank(String8 text) {
  for (u64 at = 0; at < text.size;) {
    UnicodeDecode d = utf8_decode_one(text.str + at, text.size - at);
    if (!fc_codepoint_is_blank(d.codepoint)) return 0;
    at += d.advance;
  }
  return 1;
}

b32 fc_raster_needs_box(String8 text, f32 size_pt, const GlyphRaster *raster) {
  if (raster->width > 0 && raster->height > 0) return 0;
  if (size_pt * 1.3333334f < (f32)FC_REPLACEMENT_MIN_PX) return 0;
  return !fc_text_is_blank(text);
}

GlyphRaster fc_replacement_box(Arena *arena, f32 size_pt, f32 advance) {
  GlyphRaster r = {};
  f32 px = size_pt * 1.3333334f;
  s32 box_w = max_of(3, (s32)roundf(px * 0.5f));
  s32 box_h = max_of(4, (s32)roundf(px * 0.7f));
  s32 stroke = max_of(1, (s32)roundf(px / 14.0f));
  s32 gap = max_of(1, (s32)roundf(px * 0.05f));
  // Room for the box with a gap either side unless the font's own advance is wider;
  // centred in whatever advance that gives.
  f32 full = max_of(roundf(advance), (f32)(box_w + 2 * gap));
  s32 left = (s32)floorf((full - (f32)box_w) / 2);
  // One pixel of empty margin around the box, as rasterised glyphs have.
  s32 width = box_w + 2, height = box_h + 2;
  r.width = (s16)width;
  r.height = (s16)height;
  r.pixels = push_array(arena, u8, (u64)width * height * 4);
  for (s32 y = 0; y < height; y += 1) {
    for (s32 x = 0; x < width; x += 1) {
      u8 *p = r.pixels + ((u64)y * width + x) * 4;
      s32 bx = x - 1, by = y - 1;
      b32 inside = bx >= 0 && by >= 0 && bx < box_w && by < box_h;
      b32 edge = bx < stroke || by < stroke || bx >= box_w - stroke || by >= box_h - stroke;
      p[0] = p[1] = p[2] = 255;
      p[3] = inside && edge ? 255 : 0;
    }
  }
  r.advance = full;
  r.origin_x = (s16)(left - 1);
  r.origin_y = (s16)(-box_h - 1);
  r.ink_x0 = 1;
  r.ink_y0 = 1;
  r.ink_x1 = (s16)box_w;
  r.ink_y1 = (s16)box_h;
  return r;
}
