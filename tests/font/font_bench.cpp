// Benchmark (prints figures, asserts nothing): a full 256 x 128 terminal screen of
// text laid out and drawn each frame, cell by cell through the cell glyph cache and
// row by row through the font cache's runs; run-cache hits and misses per frame;
// then the ligature tests the pane drawer makes for every run of 2 to 4 ASCII
// characters, and how many of them had to be shaped.
#include "qor_core/font_cache/font_cache.h"
#include "qor_core/render/d3d11/render_d3d11.h"
#include "qor_core/draw/draw.h"
#include "font/font_cell_draw.h"
#include "font/font_symbols.h"
#include "tests/font/font_test_window_win32.h"
#include <stdio.h>

enum { COLS = 256, ROWS = 128, FRAMES = 6 };

int main(void) {
  tctx_set(tctx_create());
  FontTestWindow w = font_test_window_open(800, 600, str8_lit("Velto font bench"));
  WmWindow *window = w.window;
  RWindowEquip *equip = w.equip;

  TerminalFont font = font_terminal_font_default();
  GlyphFontSet set = {};
  set.font = &font;
  set.regular = fc_font_tag_for_path(str8_lit("C:/windows/Fonts/JetBrainsMono-Regular.ttf"));
  set.bold = fc_font_tag_for_path(str8_lit("C:/windows/Fonts/JetBrainsMono-Bold.ttf"));
  set.symbols = font_symbols_data();
  font_cell_metrics(&font, set.regular, 96, 1);
  glyph_fonts_set(&set);

  // A screen of code-like text: printable ASCII with some bold cells and box lines.
  static u32 screen[ROWS][COLS];
  u32 seed = 12345;
  for (u32 r = 0; r < ROWS; r += 1) {
    for (u32 c = 0; c < COLS; c += 1) {
      seed = seed * 1103515245u + 12345u;
      u32 v = (seed >> 16) % 100;
      screen[r][c] = v < 3 ? 0x2500 : v < 15 ? ' ' : (u32)('!' + (seed >> 8) % 94);
    }
  }
  f32 cw = font.cell_width, ch = font.cell_height;
  printf("screen %dx%d cells of %gx%g px\n", COLS, ROWS, cw, ch);
  for (u32 pass = 0; pass < 3; pass += 1) {
    for (u32 frame = 0; frame < FRAMES; frame += 1) {
      fc_frame_start();
      draw_frame_start(FontTag{});
      DrawBucket *bucket = draw_bucket_new();
      draw_bucket_push(bucket);
      GlyphDrawStats before = glyph_draw_stats();
      u64 t0 = os_now_us();
      if (pass == 0) {
        for (u32 r = 0; r < ROWS; r += 1) {
          for (u32 c = 0; c < COLS; c += 1) {
            u32 cp = screen[r][c];
            f32 x = c * cw, y = r * ch;
            if (cp == ' ' || glyph_draw_box_char(cp, x, y, cw, ch, Vec4F32{1, 1, 1, 1})) continue;
            GlyphCell cell = {cp, {}, 0, (c % 17 == 0) ? GlyphCellFlag_Bold : 0u};
            glyph_draw_cell(&cell, Vec4F32{x, y, x + cw, y + ch}, Vec4F32{1, 1, 1, 1}, 0);
          }
        }
      } else if (pass == 2) {
        // As the pane drawer asks: the longest run first, at every printable cell.
        for (u32 r = 0; r < ROWS; r += 1) {
          for (u32 c = 0; c < COLS; c += 1) {
            for (u32 n = 4; n >= 2; n -= 1) {
              if (c + n > COLS) continue;
              u32 cps[4] = {};
              b32 ok = 1;
              for (u32 k = 0; k < n && ok; k += 1) {
                cps[k] = screen[r][c + k];
                ok = cps[k] > 32 && cps[k] < 127;
              }
              if (ok && glyph_is_ligature(set.regular, cps, n)) break;
            }
          }
        }
      } else {
        u8 line[COLS * 3];
        for (u32 r = 0; r < ROWS; r += 1) {
          u32 n = 0;
          // Rows repeat every 16 lines so that the run cache has something to find.
          for (u32 c = 0; c < COLS; c += 1) n += utf8_encode_one(line + n, screen[r % 16][c]);
          GlyphRun run = fc_run_for_string(set.regular, font.scaled_size, 0, 4, 10, str8(line, n));
          draw_glyph_run(Vec2F32{0, r * ch + font.baseline}, Vec4F32{1, 1, 1, 1}, &run);
        }
      }
      u64 t1 = os_now_us();
      draw_bucket_pop();
      // Submitting the recorded frame to the device (the window shows a corner of it).
      r_frame_start();
      r_window_frame_start(window, equip);
      r_window_run_passes(window, equip, &bucket->passes);
      r_window_present(window, equip);
      r_frame_finish();
      u64 t2 = os_now_us();
      FontCacheStats s = fc_stats();
      GlyphDrawStats after = glyph_draw_stats();
      printf("%s frame %u: record %.2f ms, submit %.2f ms, run cache hits %llu misses %llu, rasterised %llu, cell slot refills %llu, "
             "ligatures shaped %llu, atlases %llu\n",
             pass == 0 ? "cells" : pass == 1 ? "rows " : "ligs ", frame, (t1 - t0) / 1000.0, (t2 - t1) / 1000.0, (unsigned long long)s.frame_run_hits,
             (unsigned long long)s.frame_run_misses, (unsigned long long)s.frame_rasterizations,
             (unsigned long long)(after.slot_refills - before.slot_refills),
             (unsigned long long)(after.ligature_tests - before.ligature_tests), (unsigned long long)s.atlas_count);
    }
  }
  return 0;
}
