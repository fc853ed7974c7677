// Runs of one font each, placed on the grid or by their widths.
#include "ui/preview_text.h"
#include "workspace/chrome.h"

// Splits the text into runs that share one font and draws each through the shared text drawer,
// moving x past every run so that the next one starts where the last ended.
f32 preview_draw_text(FontTag font, f32 size, f32 x, f32 baseline, Vec4F32 color, String8 text, f32 cell) {
  u64 run_start = 0, run_columns = 0;
  FontTag run_font = font;
  auto flush = [&](u64 end) {
    if (end <= run_start) return;
    String8 run = str8(text.str + run_start, end - run_start);
    chrome_text()->draw(run_font, size, Vec2F32{x, baseline}, color, run);
    // With a cell of 8, a run of three columns moves x by 24, whatever its glyphs measure.
    x += cell > 0 ? (f32)run_columns * cell : chrome_text_width(run_font, size, run);
    run_start = end;
    run_columns = 0;
  };
  for (u64 i = 0; i < text.size;) {
    UnicodeDecode d = utf8_decode_one(text.str + i, text.size - i);
    u32 n = d.advance;
    FontTag f = d.codepoint < 0x80 ? font : preview_font_for_codepoint(font, d.codepoint);
    if (!font_tag_equal(f, run_font)) {
      flush(i);
      run_font = f;
    }
    run_columns += preview_codepoint_columns(d.codepoint);
    i += n;
  }
  flush(text.size);
  return x;
}
