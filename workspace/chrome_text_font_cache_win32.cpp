// The window's chrome text: glyph runs of the font cache, measured with the
// raster choice draw_text makes, so that what is measured is what is drawn.
// Shared by the application and the chrome benchmark.
#include "workspace/chrome.h"
#include "qor_core/draw/draw.h"
#include "qor_core/font_cache/font_cache.h"
#include "qor_core/ui/ui_text_field.h"

// draw_text's raster choice for flags 0: the UI font symmetric, others grid-fitted.
static u32 chrome_font_cache_raster_flags(FontTag font) {
  DrawContext *ctx = draw_context();
  b32 ui = font.low == ctx->ui_font_tag[0] && font.high == ctx->ui_font_tag[1];
  return (ui ? 1u : 2u) | 8u;
}

static f32 chrome_font_cache_width(FontTag font, f32 size, String8 text) {
  ArenaScope scratch = scratch_begin(0, 0);
  GlyphRun run = fc_run_for_string(font, size, 0, 4, chrome_font_cache_raster_flags(font), text);
  scratch_end(scratch);
  return run.size.x;
}

static ChromeFontMetrics chrome_font_cache_metrics(FontTag font, f32 size) {
  FontMetrics m = fc_font_metrics(font, size);
  return ChromeFontMetrics{m.ascent, m.descent};
}

static void chrome_font_cache_draw(FontTag font, f32 size, Vec2F32 at, Vec4F32 color, String8 text) {
  draw_text(font, size, 0, 4, 0, at, color, text);
}

static void chrome_font_cache_draw_field(const TextField *field, FontTag font, f32 size, Vec2F32 at,
                                         const TextFieldColors *colors, f32 alpha, f32 time) {
  textedit_draw(*field, font, size, at, *colors, alpha, time);
}

static ChromeText chrome_font_cache_text = {chrome_font_cache_width, chrome_font_cache_metrics, chrome_font_cache_draw,
                                            chrome_font_cache_draw_field};

void chrome_text_install_font_cache(void) { chrome_text_install(&chrome_font_cache_text); }
