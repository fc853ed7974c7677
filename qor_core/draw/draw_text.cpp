// Text through the font cache: shape and rasterise, then draw the glyph run.
#include "qor_core/draw/draw.h"
#include "qor_core/font_cache/font_cache.h"

void draw_text(FontTag tag, f32 size_pt, f32 start_x, f32 tab_width, u32 raster_flags, Vec2F32 position, Vec4F32 color,
               String8 text) {
  DrawContext *ctx = draw_context();
  u32 flags = raster_flags;
  if (tag.low == ctx->ui_font_tag[0] && tag.high == ctx->ui_font_tag[1]) {
    flags = (flags & ~2u) | 1u;
  } else if (flags == 0) {
    flags = 2;
  }
  ArenaScope scratch = scratch_begin(0, 0);
  GlyphRun run = fc_run_for_string(tag, size_pt, start_x, tab_width, flags | 8, text);
  draw_glyph_run(position, color, &run);
  scratch_end(scratch);
}
