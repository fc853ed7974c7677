// Procedural cell glyphs: box drawing (U+2500..U+257F), block elements and shades
// (U+2580..U+259F) and the Powerline separators (U+E0B0..U+E0BF), drawn with
// rectangles and anti-aliased segments so that they join seamlessly between cells.
// The geometry goes to a painter (the draw layer in the program, a list in tests).
#pragma once
#include "qor_core/base/base_inc.h"

struct GlyphPainter {
  void (*rect)(void *user, Vec4F32 rect, Vec4F32 color);   // x0, y0, x1, y1; sRGB colour
  void *user;
};

// Arm weights of one box-drawing character: 0 none, 1 light, 2 heavy, 3 double.
struct BoxLineSpec {
  u8 left, right, up, down;
  u8 dashes;      // 0, 2, 3 or 4
  u8 arc;         // rounded corner (U+256D..U+2570)
};
BoxLineSpec glyph_box_line_spec(u32 codepoint);

// Draws a procedural character into the cell (x, y, w, h); 0 when the character is
// not procedural (the caller draws it from a font).
b32 glyph_paint_box_char(GlyphPainter *p, u32 codepoint, f32 x, f32 y, f32 w, f32 h, Vec4F32 color);
b32 glyph_paint_box_lines(GlyphPainter *p, u32 codepoint, f32 x, f32 y, f32 w, f32 h, Vec4F32 color);
// Triangles, row by row with an anti-aliased edge pixel. Kinds: 0 lower-left,
// 1 lower-right, 2 upper-left, 3 upper-right, 4 pointing right, 5 pointing left.
void glyph_paint_wedge(GlyphPainter *p, f32 x, f32 y, f32 w, f32 h, Vec4F32 color, u32 kind);
void glyph_paint_aa_segment(GlyphPainter *p, Vec2F32 a, Vec2F32 b, f32 thickness, Vec4F32 color);
