// Fallback fonts through the terminal's own lookup (font_cell_draw).
#include "ui/preview_text.h"
#include "font/font_cell_draw.h"

FontTag preview_font_for_codepoint(FontTag font, u32 codepoint) { return glyph_fallback_for_codepoint(font, codepoint); }
