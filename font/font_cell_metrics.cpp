/*
 * Turns a font size, DPI and line factor into whole-pixel cell dimensions and a baseline row,
 * stored in the caller's record. Glyph measurements come through a pair of function pointers;
 * fixed fractions of the em stand in when a pointer is null or the tag is zero. The generation
 * counter starts at zero, which forces the first call to compute, and rises with each
 * recomputation.
 */
#include "font/font_cell_metrics.h"
#include <math.h>

#if defined(_WIN32)
FontCellMeasurer font_cell_measurer = {fc_font_metrics, fc_font_advance};
#else
FontCellMeasurer font_cell_measurer = {0, 0};
#endif

TerminalFont font_terminal_font_default(void) {
  TerminalFont tf = {};
  tf.family = str8_lit("Cascadia Code");
  tf.size = 13;
  tf.default_size = 13;
  tf.min_size = 7;
  tf.max_size = 36;
  tf.ui_scale = 1;
  tf.line_factor = 1;
  return tf;
}

b32 font_cell_metrics(TerminalFont *tf, FontTag tag, f32 dpi, f32 line_factor) {
  if (dpi <= 0) dpi = 96;
  if (line_factor <= 0.1f) line_factor = 1;
  if (tf->generation != 0 && tf->last_size == tf->size && tf->dpi == dpi && tf->line_factor == line_factor &&
      font_tag_equal(tf->last_tag, tag)) {
    return 0;
  }
  tf->dpi = dpi;
  tf->last_size = tf->size;
  tf->line_factor = line_factor;
  tf->last_tag = tag;
  tf->ui_scale = tf->size / 13.0f * dpi / 96.0f;
  tf->scaled_size = dpi / 96.0f * tf->size;
  // Points become pixels at 96/72. Size 13 at 96 DPI gives 17.33, so with line factor 1 the
  // fallback cell is 10 by 17 and its baseline is 13.
  tf->em_px = tf->scaled_size * 1.3333334f;
  // The cell is the font's own advance at this size, rounded once. (GDI-compatible
  // advances are hinted and already rounded, and can be a pixel off the drawn glyphs.)
  f32 width = tf->em_px * 0.6f;
  f32 ascent = tf->em_px * 0.8f;
  f32 descent = tf->em_px * 0.2f;
  f32 line_gap = 0;
  if (!font_tag_is_zero(tag) && font_cell_measurer.metrics && font_cell_measurer.advance) {
    FontMetrics m = font_cell_measurer.metrics(tag, tf->scaled_size);
    f32 w = max_of(font_cell_measurer.advance(tag, tf->scaled_size, 'M'),
                   font_cell_measurer.advance(tag, tf->scaled_size, '0'));
    if (w > 0.5f) width = w;
    if (m.ascent + m.descent > 0.5f) {
      ascent = m.ascent;
      descent = m.descent;
      line_gap = m.line_gap;
    }
  }
  tf->cell_width = max_of(1.0f, roundf(width));
  tf->cell_height = max_of(1.0f, roundf((ascent + descent + line_gap) * line_factor));
  tf->ascent = ascent;
  tf->descent = descent;
  // Height added by a larger line factor is split evenly above and below the glyph. The clamp
  // keeps a tight factor from moving the baseline above the ascent.
  tf->baseline = floorf(max_of(0.0f, (tf->cell_height - ascent - descent) * 0.5f) + ascent);
  tf->generation += 1;
  return 1;
}
