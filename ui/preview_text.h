// Text of files in the card and the viewer, drawn as the terminal draws its
// cells: characters the font lacks (CJK, emoji) come from the same fallback
// fonts, and wide characters take two columns of a monospace grid.
#pragma once
#include "qor_core/base/base_inc.h"
#include "qor_core/font_cache/font_cache.h"

// The font that has the code point's glyph: `font`, else the terminal's
// fallback (the symbols font, then the system's fonts), else `font` (Windows
// tree; natively always `font`).
FontTag preview_font_for_codepoint(FontTag font, u32 codepoint);
// Columns of a code point on a monospace grid: 2 for wide characters (CJK, emoji), else 1.
u32 preview_codepoint_columns(u32 codepoint);
// Draws `text` from x at a baseline, each run of code points in the font that
// has them; returns the x after it. With `cell` above 0 runs are placed on a
// grid of that width, else by their measured widths.
f32 preview_draw_text(FontTag font, f32 size, f32 x, f32 baseline, Vec4F32 color, String8 text, f32 cell);
