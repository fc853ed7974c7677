// Glyph runs as textured rectangles, and the frame start that takes a FontTag.
#include "qor_core/draw/draw.h"
#include "qor_core/font_cache/font_cache.h"
#include <math.h>

// Turns a glyph run into one draw_image call per visible piece, and passes a FontTag on as the two
// halves that frame start stores.
void draw_frame_start(FontTag tag) { draw_frame_start_tag(tag.low, tag.high); }

void draw_glyph_run(Vec2F32 position, Vec4F32 color, GlyphRun *run) {
  if (run == 0) return;
  f32 pen = 0;
  for (u64 i = 0; i < run->piece_count; i += 1) {
    GlyphPiece *piece = &run->pieces[i];
    f32 w = (f32)max_of(0, piece->src.x1 - piece->src.x0);
    f32 h = (f32)max_of(0, piece->src.y1 - piece->src.y0);
    // Rounds the sum and leaves pen fractional, so rounding errors do not build up along the run:
    // 10.4 gives 10, 10.5 gives 11.
    f32 x = floorf(position.x + pen + (f32)piece->offset.x + 0.5f);
    f32 y = floorf(position.y + (f32)piece->offset.y + 0.5f);
    if (w != 0 && h != 0 && piece->texture) {
      Vec4F32 src = {(f32)piece->src.x0, (f32)piece->src.y0, (f32)piece->src.x1, (f32)piece->src.y1};
      draw_image(Vec4F32{x, y, x + w, y + h}, src, piece->texture, color, 0, 0, 0);
    }
    // Pieces that draw nothing, such as spaces, still move the pen.
    pen += piece->advance;
  }
}
