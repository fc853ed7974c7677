/*
 * Draws what belongs in a terminal cell as one textured rectangle, and remembers enough to avoid
 * shaping text again on every frame. A cell picks its style font, looks in a direct-mapped slot
 * table, refills the slot when any input differs, and then places the stored piece. A refill tries
 * the style font, then the symbols font, then the system's fallback, and shrinks a borrowed glyph
 * to fit. Ligature tests and fallback searches sit on longer-lived answer caches that age once per
 * frame. All of this state is file-level and unlocked, and glyph_fonts_set has to supply the font
 * tags before the drawing calls use them.
 */
#include "font/font_cell_draw.h"
#include "font/font_box_glyphs.h"
#include "qor_core/draw/draw.h"
#include "qor_core/font_cache/font_cache_shaped.h"
#include <math.h>
#define XXH_INLINE_ALL
#include "xxhash.h"

// The fields from tag to generation are the key that glyph_draw_cell compares and writes; piece,
// has_piece and fallback are the result that glyph_refill writes. An input that starts to affect
// the piece must join both the comparison and the writes, or stale glyphs stay on screen.
struct CellGlyphSlot {
  FontTag tag;               // the cell's style font (the key, also for fallback glyphs)
  FontTag symbols;
  u32 codepoints[4];
  f32 size;
  f32 width;                 // cell width including the icon extra
  f32 height;
  u32 raster_flags;
  u32 count;
  u64 generation;
  GlyphPiece piece;
  // Zero is a kept answer too: a character that yields no piece is not shaped again while its key
  // matches.
  b32 has_piece;
  b32 valid;
  b32 fallback;
};

struct LigatureCacheEntry {
  u64 tag_low;
  u32 packed;
  u8 state;                  // 0 empty, 1 ligature, 2 no ligature
};

static GlyphFontSet glyph_fonts;
static CellGlyphSlot glyph_ascii_slots[GLYPH_ASCII_SLOTS];
static CellGlyphSlot glyph_general_slots[GLYPH_GENERAL_SLOTS];
static LigatureCacheEntry glyph_ligatures[GLYPH_LIGATURE_SLOTS];
// Answers that fell out of the small table above: busy output brings more distinct
// runs of 2 to 4 characters than it holds, and each answer costs a shaping call.
// A cache of answers kept across frames: made on first use in an arena of its own,
// and aged at the first lookup of each frame, like the font cache's runs.
struct GlyphAnswers {
  FcShapedCache *cache;
  u64 aged_frame;
};
static GlyphAnswers glyph_ligature_answers, glyph_fallback_answers;

// The budget counts only on the call that creates the cache. Aging is tied to the frame index, so
// several lookups in one frame age it once.
static FcShapedCache *glyph_answers_for_frame(GlyphAnswers *a, u64 budget) {
  if (!a->cache) a->cache = fc_shaped_create(arena_alloc(), budget);
  if (a->aged_frame != fc_frame_index()) {
    a->aged_frame = fc_frame_index();
    fc_shaped_age(a->cache);
  }
  return a->cache;
}
static GlyphDrawStats glyph_stats;

// Nothing is flushed here: cell slots compare the style and symbols tags, so slots filled with
// other fonts refill when next drawn.
void glyph_fonts_set(const GlyphFontSet *fonts) { glyph_fonts = *fonts; }

// The font record in force; its start-up values before the application set one.
static const TerminalFont *glyph_font(void) {
  static TerminalFont fallback = {};
  if (glyph_fonts.font) return glyph_fonts.font;
  if (fallback.generation == 0) {
    fallback = font_terminal_font_default();
    font_cell_metrics(&fallback, FontTag{}, 96, 1);
  }
  return &fallback;
}
GlyphDrawStats glyph_draw_stats(void) { return glyph_stats; }

static void glyph_paint_rect(void *, Vec4F32 rect, Vec4F32 color) { draw_rect(rect, color, 0, 0, 0); }

b32 glyph_draw_box_char(u32 cp, f32 x, f32 y, f32 w, f32 h, Vec4F32 color) {
  GlyphPainter painter = {glyph_paint_rect, 0};
  return glyph_paint_box_char(&painter, cp, x, y, w, h, color);
}

b32 glyph_font_has_all(FontTag tag, const u32 *cps, u32 count) {
  FontHandle font = fc_font_handle(tag);
  // The limit of 16 is the size of the stack array below; an empty or longer list counts as not
  // covered.
  if (font.face == 0 || count == 0 || count > 16) return 0;
  u16 glyphs[16] = {};
  if (!fp_glyph_indices(font.face, cps, count, glyphs)) return 0;
  for (u32 i = 0; i < count; i += 1) {
    // These only modify their neighbours, so a missing glyph for them must not reject the font:
    // 0x2600 0xFE0F passes when the font has just 0x2600.
    if (cps[i] == 0xFE0E || cps[i] == 0xFE0F || cps[i] == 0x200D) continue;
    if (glyphs[i] == 0) return 0;
  }
  return 1;
}

static String8 glyph_utf8(Arena *arena, const u32 *cps, u32 count) {
  // UTF-8 needs at most 4 bytes per code point. The string lives in the caller's arena and ends
  // with its scope.
  u8 *buf = push_array(arena, u8, count * 4 + 1);
  u64 n = 0;
  for (u32 i = 0; i < count; i += 1) n += utf8_encode_one(buf + n, cps[i]);
  return str8(buf, n);
}

// `out` needs room for two units per code point. Above 0xFFFF a surrogate pair is written: 0x1F600
// less 0x10000 is 0xF600, giving 0xD83D and 0xDE00.
static u32 glyph_utf16(const u32 *cps, u32 count, u16 *out) {
  u32 n = 0;
  for (u32 i = 0; i < count; i += 1) {
    u32 c = cps[i];
    if (c >= 0x10000) {
      c -= 0x10000;
      out[n++] = (u16)(0xD800 + (c >> 10));
      out[n++] = (u16)(0xDC00 + (c & 0x3FF));
    } else {
      out[n++] = (u16)c;
    }
  }
  return n;
}

static b32 glyph_is_icon(u32 cp) {
  return (cp >= 0xE000 && cp <= 0xF8FF) || (cp >= 0x23FB && cp <= 0x23FE) || cp == 0x2B58 ||
         (cp >= 0xF0000 && cp <= 0x10FFFD);
}

// Judges by code point alone, without asking the font. Its caller consults it only for fallback
// glyphs, so a 0x2600 that the style font itself has keeps the text's colour.
static b32 glyph_is_colour_emoji(u32 cp) {
  return (cp >= 0x1F000 && cp <= 0x1FAFF) || (cp >= 0x231A && cp <= 0x231B) || (cp >= 0x23E9 && cp <= 0x23F3) ||
         (cp >= 0x25AA && cp <= 0x25FE) || (cp >= 0x2600 && cp <= 0x27BF) || (cp >= 0x2934 && cp <= 0x2935) ||
         (cp >= 0x2B50 && cp <= 0x2B55);
}

// The style's font and raster flags for a cell (bold 0x1, italic 0x4).
static FontTag glyph_style_font(u32 flags, u32 *raster_flags, u32 plain_flags, u32 oblique_flags) {
  FontTag tag = glyph_fonts.regular;
  b32 bold = (flags & GlyphCellFlag_Bold) && !font_tag_is_zero(glyph_fonts.bold);
  if (bold) tag = glyph_fonts.bold;
  *raster_flags = plain_flags;
  if (flags & GlyphCellFlag_Italic) {
    // Tests the requested bold flag, not whether a bold font was found. With no matching italic
    // tag, the upright font chosen above stays and the oblique flags slant it.
    FontTag italic = (flags & GlyphCellFlag_Bold) ? glyph_fonts.bold_italic : glyph_fonts.italic;
    if (!font_tag_is_zero(italic)) tag = italic;
    else *raster_flags = oblique_flags;
  }
  return tag;
}

// Keeps only the first piece of the run, copied by value; with no pieces the result is zeroed and
// `*has` is 0.
static GlyphPiece glyph_first_piece(FontTag tag, f32 size, u32 flags, String8 text, b32 *has) {
  GlyphRun run = fc_run_for_string(tag, size, 0, 4.0f, flags, text);
  GlyphPiece p = {};
  *has = run.piece_count > 0;
  if (*has) p = run.pieces[0];
  return p;
}

// The installed font that covers the code points (zero for none). The answer is
// kept: where the system fallback maps nothing (Wine) finding it scans every
// installed font, and a cell slot that is filled again must not scan again.
static FontTag glyph_fallback_font(const u32 *cps, u32 count) {
  FcShapedCache *answers = glyph_answers_for_frame(&glyph_fallback_answers, GLYPH_FALLBACK_ANSWER_BUDGET);
  // Eight units hold four code points at two units each, the most that a cell passes.
  u16 units[8];
  u32 n = glyph_utf16(cps, count, units);
  String8 key = str8((u8 *)units, n * sizeof(u16));
  FontTag fb = {};
  FcShapedValue known = fc_shaped_find(answers, key);
  // Tests for an entry, not for a nonzero tag: a stored zero tag means the search already ran and
  // found nothing.
  if (known.data) {
    memcpy(&fb, known.data, sizeof(fb));
    return fb;
  }
  u16 path16[FP_FALLBACK_PATH_CAP];
  u32 len = fp_fallback_font_path(units, n, path16);
  if (len > 0) {
    ArenaScope scratch = scratch_begin(0, 0);
    fb = fc_font_tag_for_path(str8_from_utf16(scratch.arena, String16{path16, len}));
    scratch_end(scratch);
  }
  // Stored even when no path was found, so failures are remembered as well. If the insert gives no
  // memory, the answer is still returned and the next call searches again.
  FcShapedValue stored = fc_shaped_insert(answers, key, sizeof(fb));
  if (stored.data) memcpy(stored.data, &fb, sizeof(fb));
  return fb;
}

FontTag glyph_fallback_for_codepoint(FontTag font, u32 codepoint) {
  if (glyph_font_has_all(font, &codepoint, 1)) return font;
  if (glyph_font_has_all(glyph_fonts.symbols, &codepoint, 1)) return glyph_fonts.symbols;
  FontTag fb = glyph_fallback_font(&codepoint, 1);
  return !font_tag_is_zero(fb) && glyph_font_has_all(fb, &codepoint, 1) ? fb : font;
}

// Marks the slot valid but leaves its key fields alone, so the caller must write them straight
// afterwards.
static void glyph_refill(CellGlyphSlot *slot, FontTag tag, u32 raster_flags, const u32 *cps, u32 count, f32 width,
                         f32 height) {
  glyph_stats.slot_refills += 1;
  FontTag use = tag;
  b32 fallback = 0;
  // One font has to cover the whole grapheme, since a single piece is drawn. When none does, the
  // style font stays in use and the slot is not marked as fallback.
  if (!glyph_font_has_all(use, cps, count)) {
    if (glyph_font_has_all(glyph_fonts.symbols, cps, count)) {
      use = glyph_fonts.symbols;
      fallback = 1;
    } else {
      FontTag fb = glyph_fallback_font(cps, count);
      if (!font_tag_is_zero(fb) && glyph_font_has_all(fb, cps, count)) {
        use = fb;
        fallback = 1;
      }
    }
  }
  u32 flags = raster_flags;
  if (fallback) flags &= ~(u32)FcRaster_Oblique;
  ArenaScope scratch = scratch_begin(0, 0);
  String8 text = glyph_utf8(scratch.arena, cps, count);
  f32 size = glyph_font()->scaled_size;
  b32 has = 0;
  GlyphPiece piece = glyph_first_piece(use, size, flags, text, &has);
  if (fallback && has) {
    f32 ink_w = (f32)(piece.ink.x1 - piece.ink.x0), ink_h = (f32)(piece.ink.y1 - piece.ink.y0);
    // The tighter axis decides, and the glyph only ever shrinks. Ink 20 wide and 25 high in a 10
    // by 20 cell gives min(0.8, 0.5) = 0.5, so it is fetched again at half size. The floor of 1
    // avoids dividing by empty ink.
    f32 s = min_of(height / max_of(1.0f, ink_h), width / max_of(1.0f, ink_w));
    if (s < 1) piece = glyph_first_piece(use, s * size, flags, text, &has);
  }
  scratch_end(scratch);
  slot->piece = piece;
  slot->has_piece = has;
  slot->fallback = fallback;
  slot->valid = 1;
}

void glyph_draw_cell(const GlyphCell *cell, Vec4F32 rect, Vec4F32 color, b32 next_blank) {
  // Unused entries stay zero because the hash and the comparison below both read all four.
  u32 cps[4] = {cell->codepoint, 0, 0, 0};
  u32 count = 1 + min_of(cell->extra_count, 3u);
  for (u32 i = 1; i < count; i += 1) cps[i] = cell->extra[i - 1];
  u32 raster_flags = 0;
  FontTag tag = glyph_style_font(cell->flags, &raster_flags, 14, 30);
  u32 style = ((cell->flags & GlyphCellFlag_Bold) ? 1u : 0u) + ((cell->flags & GlyphCellFlag_Italic) ? 2u : 0u);
  b32 icon = glyph_is_icon(cps[0]);
  f32 cell_w = rect.z - rect.x, cell_h = rect.w - rect.y;
  f32 width = cell_w + (icon ? glyph_font()->cell_width : 0);
  CellGlyphSlot *slot;
  if (count == 1 && cps[0] < 128) {
    // Style runs from 0 to 3, so each style owns 128 slots: bold italic 'A' is 3 * 128 + 65 = 449,
    // and the highest index is 511.
    slot = &glyph_ascii_slots[style * 128 + cps[0]];
  } else {
    u64 key = XXH3_64bits_withSeed(cps, sizeof(cps), 5381);
    // The mask works only while the slot count is a power of two. Colliding cells simply replace
    // each other, as the full comparison below decides on reuse.
    slot = &glyph_general_slots[(style ^ key ^ tag.low) & (GLYPH_GENERAL_SLOTS - 1)];
  }
  u64 generation = fc_generation();
  f32 size = glyph_font()->scaled_size;
  b32 reuse = slot->valid && slot->generation == generation && slot->size == size && slot->count == count &&
              slot->width == width && slot->height == cell_h && slot->raster_flags == raster_flags &&
              font_tag_equal(slot->tag, tag) && font_tag_equal(slot->symbols, glyph_fonts.symbols) &&
              memcmp(slot->codepoints, cps, sizeof(cps)) == 0;
  if (!reuse) {
    glyph_refill(slot, tag, raster_flags, cps, count, width, cell_h);
    slot->tag = tag;
    slot->symbols = glyph_fonts.symbols;
    memcpy(slot->codepoints, cps, sizeof(cps));
    slot->size = size;
    slot->width = width;
    slot->height = cell_h;
    slot->raster_flags = raster_flags;
    slot->count = count;
    slot->generation = generation;
  }
  if (!slot->has_piece || slot->piece.texture == 0) return;
  GlyphPiece *p = &slot->piece;
  f32 x = rect.x + p->offset.x;
  f32 y = floorf(rect.y) + glyph_font()->baseline + p->offset.y;
  b32 clipped = 0;
  // Borrowed glyphs have foreign metrics, so their ink is pushed back inside the cell. The right
  // and bottom checks come after the left and top ones and win if the ink is still too large.
  if (slot->fallback) {
    if (x + p->ink.x0 < rect.x) x = rect.x - p->ink.x0;
    if (x + p->ink.x1 > rect.x + width) x = rect.x + width - p->ink.x1;
    if (y + p->ink.y0 < rect.y) y = rect.y - p->ink.y0;
    // An icon is sized and placed for the wider width either way; next_blank changes only the
    // clip. That is why it is not part of the slot key.
    f32 extra = (icon && next_blank) ? glyph_font()->cell_width : 0;
    Vec4F32 clip = {rect.x, rect.y, rect.z + extra, rect.w};
    Vec4F32 top = draw_top_clip();
    // An all-zero rectangle is taken as no clip in force. Otherwise the two are intersected, so
    // the cell's clip cannot reach outside the pane's.
    if (top.x != 0 || top.y != 0 || top.z != 0 || top.w != 0) {
      clip = Vec4F32{max_of(clip.x, top.x), max_of(clip.y, top.y), min_of(clip.z, top.z), min_of(clip.w, top.w)};
    }
    draw_push_clip(clip);
    clipped = 1;
    if (y + p->ink.y1 > rect.w) y = rect.w - p->ink.y1;
  }
  Vec4F32 c = color;
  // Emoji keep their own white; the replacement box that stands in for one takes
  // the text's colour like any outline.
  b32 box = (p->flags & GlyphFlag_Replacement) != 0;
  // White leaves the glyph's own colours untinted, while the text's alpha still applies.
  if (slot->fallback && !box && glyph_is_colour_emoji(cps[0])) c = Vec4F32{1, 1, 1, color.w};
  f32 w = (f32)(p->src.x1 - p->src.x0), h = (f32)(p->src.y1 - p->src.y0);
  draw_image(Vec4F32{x, y, x + w, y + h}, Vec4F32{(f32)p->src.x0, (f32)p->src.y0, (f32)p->src.x1, (f32)p->src.y1},
             p->texture, c, 0, 0, 0);
  if (clipped) draw_pop_clip();
}

void glyph_draw_codepoints(const u32 *cps, u32 count, u32 style, Vec2F32 position, Vec4F32 color) {
  // Runs of other lengths draw nothing. There is no fallback search here: the style font alone is
  // used.
  if (count < 2 || count > 4) return;
  u32 cell_flags = ((style & 1) ? GlyphCellFlag_Bold : 0u) | ((style & 4) ? GlyphCellFlag_Italic : 0u);
  u32 raster_flags = 0;
  FontTag tag = glyph_style_font(cell_flags, &raster_flags, 46, 62);
  ArenaScope scratch = scratch_begin(0, 0);
  String8 text = glyph_utf8(scratch.arena, cps, count);
  b32 has = 0;
  GlyphPiece p = glyph_first_piece(tag, glyph_font()->scaled_size, raster_flags, text, &has);
  scratch_end(scratch);
  if (!has || p.texture == 0) return;
  f32 x = position.x + p.offset.x;
  f32 y = floorf(position.y) + glyph_font()->baseline + p.offset.y;
  f32 w = (f32)(p.src.x1 - p.src.x0), h = (f32)(p.src.y1 - p.src.y0);
  draw_image(Vec4F32{x, y, x + w, y + h}, Vec4F32{(f32)p.src.x0, (f32)p.src.y0, (f32)p.src.x1, (f32)p.src.y1}, p.texture,
             color, 0, 0, 0);
}

b32 glyph_is_ligature(FontTag tag, const u32 *cps, u32 count) {
  if (count < 2 || count > 4) return 0;
  u32 packed = 0;
  for (u32 i = 0; i < count; i += 1) {
    if (cps[i] >= 128) return 0;
    // One byte per character, first character lowest: "->" packs to 0x3E2D.
    packed |= cps[i] << (8 * i);
  }
  LigatureCacheEntry *e = &glyph_ligatures[((u32)tag.low ^ packed * 433u) & (GLYPH_LIGATURE_SLOTS - 1)];
  if (e->state != 0 && e->packed == packed && e->tag_low == tag.low) return e->state == 1;
  FcShapedCache *answers = glyph_answers_for_frame(&glyph_ligature_answers, GLYPH_LIGATURE_ANSWER_BUDGET);
  u8 key_bytes[sizeof(FontTag) + sizeof(packed)];
  // Copied bytewise into a plain array so that no struct padding enters the key.
  memcpy(key_bytes, &tag, sizeof(FontTag));
  memcpy(key_bytes + sizeof(FontTag), &packed, sizeof(packed));
  String8 key = str8(key_bytes, sizeof(key_bytes));
  FcShapedValue known = fc_shaped_find(answers, key);
  b32 lig = 0;
  if (known.data) {
    lig = known.data[0];
  } else {
    FontHandle font = fc_font_handle(tag);
    // Returns before either cache is written, so the question is asked afresh once the font has a
    // face.
    if (font.face == 0) return 0;
    glyph_stats.ligature_tests += 1;
    u16 units[4];
    for (u32 i = 0; i < count; i += 1) units[i] = (u16)cps[i];
    lig = fp_run_has_ligature(font.face, units, count);
    FcShapedValue stored = fc_shaped_insert(answers, key, 1);
    if (stored.data) stored.data[0] = (u8)lig;
  }
  // Also reached after a hit in the larger cache, which moves that answer back into the small
  // table over whatever held the entry.
  e->tag_low = tag.low;
  e->packed = packed;
  e->state = lig ? 1 : 2;
  return lig;
}
