// Terminal glyph drawing: what lies inside one terminal cell. A cell's glyph in the
// right face with fallback to the symbols font and the system's fonts, ligature runs
// of 2 to 4 ASCII characters as one shaped glyph, and the procedural box-drawing,
// block and Powerline characters. Everything goes into the draw layer's current
// bucket; callers draw inside a pushed clip (the pane's). UI thread only; Windows
// tree only (the geometry of the procedural characters is in font_box_glyphs.h).
#pragma once
#include "qor_core/base/base_inc.h"
#include "qor_core/font_cache/font_cache.h"
#include "font/font_cell_metrics.h"

enum : u32 {
  GlyphCellFlag_Bold = 0x1,
  GlyphCellFlag_Italic = 0x4,
  GLYPH_ASCII_SLOTS = 512,
  GLYPH_GENERAL_SLOTS = 8192,
  GLYPH_LIGATURE_SLOTS = 1024,
  GLYPH_LIGATURE_ANSWER_BUDGET = 8u << 20,   // bytes of ligature answers kept behind the table
  GLYPH_FALLBACK_ANSWER_BUDGET = 1u << 20,   // bytes of fallback fonts found for code points
};

// One terminal cell as the pane drawer hands it over.
struct GlyphCell {
  u32 codepoint;
  u32 extra[3];          // further code points of the grapheme
  u32 extra_count;
  u32 flags;             // GlyphCellFlag_*
};

// The terminal fonts in force: the application's TerminalFont and five tags (an
// italic tag may be zero). The set points at the font record rather than copying
// it, so glyphs are always drawn at the size and baseline of the cells that the
// last metrics computation gave (zoom, DPI, Settings); a copy went stale when only
// the record was recomputed. The record must outlive the set. The application sets
// the tags whenever they change.
struct GlyphFontSet {
  const TerminalFont *font;
  FontTag regular;
  FontTag bold;
  FontTag italic;
  FontTag bold_italic;
  FontTag symbols;
};
void glyph_fonts_set(const GlyphFontSet *fonts);

// Counters for benchmarks: slot refills since start.
struct GlyphDrawStats {
  u64 slot_refills;
  u64 ligature_tests;
};
GlyphDrawStats glyph_draw_stats(void);

// A cell's glyph into the cell rectangle (x0, y0, x1, y1). `next_blank` lets an icon
// spread into the following empty cell.
void glyph_draw_cell(const GlyphCell *cell, Vec4F32 rect, Vec4F32 color, b32 next_blank);
// A ligature run of 2..4 code points at the first cell's top-left; style bit 0 bold, bit 2 italic.
void glyph_draw_codepoints(const u32 *codepoints, u32 count, u32 style, Vec2F32 position, Vec4F32 color);
// 1 when the ASCII characters form a ligature in the font (cached).
b32 glyph_is_ligature(FontTag tag, const u32 *codepoints, u32 count);
// Draws a procedural character; 0 when it is not one (draw it as a glyph instead).
b32 glyph_draw_box_char(u32 codepoint, f32 x, f32 y, f32 w, f32 h, Vec4F32 color);
// The font that draws one code point as the cells draw it: `font` when it has
// the glyph, else the symbols font, else the system's fallback font, else `font`.
FontTag glyph_fallback_for_codepoint(FontTag font, u32 codepoint);
// 1 when the font has a glyph for every code point (variation selectors and the zero
// width joiner excepted).
b32 glyph_font_has_all(FontTag tag, const u32 *codepoints, u32 count);
