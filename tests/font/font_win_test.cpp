// Under Wine with Debian's fonts in C:\windows\Fonts: the DirectWrite provider, the
// font cache, the embedded symbols font, discovery with its cache file, cell metrics,
// and a line of terminal cells drawn through the renderer and saved as a BMP.
#include <gtest/gtest.h>
#include "qor_core/font_provider/dwrite/font_provider_dwrite.h"
#include "qor_core/font_cache/font_cache.h"
#include "qor_core/render/d3d11/render_d3d11.h"
#include "qor_core/draw/draw.h"
#include "tests/render/draw_bucket_rects.h"
#include "font/font_symbols.h"
#include "font/font_discovery.h"
#include "font/font_cell_metrics.h"
#include "font/font_cell_draw.h"
#include "font/font_icons.h"
#include "tests/font/font_test_window_win32.h"
#include <windows.h>
#include <math.h>
#include <stdio.h>
#include <string>
#include <vector>

static String8 fonts_dir(const char *file) {
  static char buf[512];
  snprintf(buf, sizeof(buf), "C:/windows/Fonts/%s", file);
  return str8_cstring(buf);
}

struct FontEnv : ::testing::Environment {
  static WmWindow *window;
  static RWindowEquip *equip;
  void SetUp() override {
    FontTestWindow w = font_test_window_open(640, 200, str8_lit("Velto font test"));
    window = w.window;
    equip = w.equip;
  }
};
WmWindow *FontEnv::window = 0;
RWindowEquip *FontEnv::equip = 0;
static ::testing::Environment *const font_env = ::testing::AddGlobalTestEnvironment(new FontEnv);

TEST(FontProvider, OpensByPathAndByNameInTheFontsFolder) {
  FontHandle full = fp_open_font_file(fonts_dir("LiberationMono-Regular.ttf"));
  EXPECT_TRUE(fp_font_is_open(full));
  FontHandle by_name = fp_open_font_file(str8_lit("LiberationMono-Regular.ttf"));   // third candidate
  EXPECT_TRUE(fp_font_is_open(by_name));
  EXPECT_FALSE(fp_font_is_open(fp_open_font_file(str8_lit("NoSuchFont-Regular.ttf"))));
  EXPECT_FALSE(fp_font_is_open(fp_open_font_file(str8_empty())));
  FpDesignMetrics m = {};
  ASSERT_TRUE(fp_design_metrics(full, &m));
  EXPECT_EQ(m.units_per_em, 2048);
}

TEST(FontProvider, RasterisesWithInkAndWholePixelAdvances) {
  FontHandle font = fp_open_font_file(fonts_dir("LiberationMono-Regular.ttf"));
  ArenaScope scratch = scratch_begin(0, 0);
  GlyphRaster r = fp_rasterize_run(scratch.arena, font, 13, FpRaster_WholeRun | 2, str8_lit("Hello"));
  EXPECT_GT(r.width, 40);
  EXPECT_GT(r.height, 10);
  EXPECT_FLOAT_EQ(r.advance, 52);   // shaped: five advances of 10.4
  GlyphRaster fitted = fp_rasterize_run(scratch.arena, font, 13, FpRaster_WholeRun | FpRaster_FitCells, str8_lit("Hello"));
  EXPECT_FLOAT_EQ(fitted.advance, 50);   // fitted to five cells of round(10.4)
  EXPECT_LT(r.ink_x0, r.ink_x1);
  EXPECT_LT(r.origin_y, -8);        // the bitmap starts above the baseline
  u32 covered = 0;
  for (s32 i = 0; i < r.width * r.height; i += 1) covered += r.pixels[i * 4 + 3] > 0;
  EXPECT_GT(covered, 50u);
  GlyphRaster space = fp_rasterize_run(scratch.arena, font, 13, FpRaster_WholeRun, str8_lit(" "));
  EXPECT_EQ(space.width, 0);
  EXPECT_FLOAT_EQ(space.advance, 10);
  // Synthetic oblique leans the glyph to the right; the bitmap leaves room for the slant.
  GlyphRaster upright = fp_rasterize_run(scratch.arena, font, 13, FpRaster_WholeRun, str8_lit("W"));
  GlyphRaster oblique = fp_rasterize_run(scratch.arena, font, 13, FpRaster_WholeRun | FpRaster_Oblique, str8_lit("W"));
  EXPECT_GT(oblique.origin_x + oblique.ink_x1, upright.origin_x + upright.ink_x1 + 1);
  EXPECT_LT(oblique.ink_x1, oblique.width - 1);   // nothing cut off at the right
  std::string long_text(100, 'x');
  GlyphRaster first64 = fp_rasterize_run(scratch.arena, font, 13, FpRaster_WholeRun, str8_cstring(long_text.c_str()));
  EXPECT_FLOAT_EQ(first64.advance, 640);
  scratch_end(scratch);
}

TEST(FontProvider, LigaturesOfJetBrainsMono) {
  FontHandle jb = fp_open_font_file(fonts_dir("JetBrainsMono-Regular.ttf"));
  ASSERT_TRUE(fp_font_is_open(jb));
  const u16 arrow[] = {'-', '>'}, ab[] = {'a', 'b'}, neq[] = {'!', '=', '='};
  EXPECT_TRUE(fp_run_has_ligature(jb.face, arrow, 2));
  EXPECT_TRUE(fp_run_has_ligature(jb.face, neq, 3));
  EXPECT_FALSE(fp_run_has_ligature(jb.face, ab, 2));
  u16 g[FP_MAX_GLYPHS];
  f32 adv[FP_MAX_GLYPHS];
  FpGlyphOffset off[FP_MAX_GLYPHS];
  u32 n = fp_shape_run(jb.face, arrow, 2, 17.333334f, g, adv, off, 10);
  ASSERT_GE(n, 1u);
  f32 sum = 0;
  for (u32 i = 0; i < n; i += 1) sum += adv[i];
  EXPECT_NEAR(sum, 20, 0.01);   // fitted to two cells
  u16 seventeen[17];
  for (u16 &u : seventeen) u = 'a';
  EXPECT_EQ(fp_shape_run(jb.face, seventeen, 17, 17.3f, g, adv, off, 0), 0u);
}

TEST(FontProvider, FallbackFindsFontsForCjkEmojiAndPowerline) {
  const u32 cps[] = {0x6F22, 0x1F600, 0xE0B0};
  for (u32 cp : cps) {
    u16 units[2];
    u32 n = 1;
    if (cp >= 0x10000) {
      units[0] = (u16)(0xD800 + ((cp - 0x10000) >> 10));
      units[1] = (u16)(0xDC00 + ((cp - 0x10000) & 0x3FF));
      n = 2;
    } else {
      units[0] = (u16)cp;
    }
    u16 path[FP_FALLBACK_PATH_CAP];
    u32 len = fp_fallback_font_path(units, n, path);
    if (cp == 0xE0B0 && len == 0) {
      // Only fonts that the system collection lists are scanned; whether a Powerline
      // font is among them depends on the machine. The symbols font covers it anyway.
      printf("[ fallback ] U+E0B0 -> no installed font lists it here\n");
      continue;
    }
    EXPECT_GT(len, 0u) << std::hex << cp;
    ArenaScope scratch = scratch_begin(0, 0);
    String8 p = str8_from_utf16(scratch.arena, String16{path, len});
    printf("[ fallback ] U+%X -> %.*s\n", cp, str8_varg(p));
    FontTag tag = fc_font_tag_for_path(p);
    EXPECT_TRUE(glyph_font_has_all(tag, &cp, 1)) << std::hex << cp;
    scratch_end(scratch);
  }
}

TEST(FontCache, TagsMetricsAndRuns) {
  FontTag lib = fc_font_tag_for_path(fonts_dir("LiberationMono-Regular.ttf"));
  ASSERT_FALSE(font_tag_is_zero(lib));
  EXPECT_TRUE(font_tag_equal(lib, fc_font_tag_for_path(fonts_dir("LiberationMono-Regular.ttf"))));
  EXPECT_TRUE(font_tag_is_zero(fc_font_tag_for_path(str8_lit("C:/nope/missing.ttf"))));
  FontMetrics m = fc_font_metrics(lib, 13);
  EXPECT_NEAR(m.ascent, 1705.0 / 2048 * 17.333334, 0.01);
  fc_frame_start();
  GlyphRun run = fc_run_for_string(lib, 13, 0, 4, 10, str8_lit("a\tb"));
  ASSERT_EQ(run.piece_count, 3u);
  EXPECT_FLOAT_EQ(run.pieces[1].advance, 4 - 10 % 4);   // the tab after one 10-pixel cell
  EXPECT_NE(run.pieces[0].texture, nullptr);
  EXPECT_EQ(run.pieces[1].texture, nullptr);            // a tab draws as a space: no pixels
  GlyphRun empty = fc_run_for_string(lib, 13, 0, 4, 10, str8_empty());
  EXPECT_EQ(empty.piece_count, 0u);
  EXPECT_EQ(empty.size.x, 0.0f);
  FontCacheStats before = fc_stats();
  fc_run_for_string(lib, 13, 0, 4, 10, str8_lit("QWQ"));
  fc_run_for_string(lib, 13, 0, 4, 10, str8_lit("QWQ"));
  FontCacheStats after = fc_stats();
  EXPECT_EQ(after.frame_run_hits - before.frame_run_hits, 1u);
  EXPECT_EQ(after.total_rasterizations - before.total_rasterizations, 2u);   // Q and W, once each
  GlyphRun zero_tab = fc_run_for_string(lib, 13, 0, 0, 10, str8_lit("\t"));
  EXPECT_FLOAT_EQ(zero_tab.size.x, 1);   // a tab width below 1 counts as 1
}

TEST(SymbolsFont, EmbeddedResourceInflatesOnce) {
  u64 t0 = os_now_us();
  FontTag a = font_symbols_data();
  u64 t1 = os_now_us();
  ASSERT_FALSE(font_tag_is_zero(a));
  printf("[ figures ] symbols resource found, inflated and opened in %.2f ms\n", (t1 - t0) / 1000.0);
  EXPECT_TRUE(font_tag_equal(a, font_symbols_data()));
  const u32 icons[] = {0xF0001, 0xE0B0, 0xF115};
  for (u32 cp : icons) EXPECT_TRUE(glyph_font_has_all(a, &cp, 1)) << std::hex << cp;
  String8 *phosphor = font_icons_data();
  ASSERT_NE(phosphor, nullptr);
  EXPECT_EQ(phosphor->size, 488636u);
  FontTag icon_tag = fc_font_tag_for_memory(phosphor);
  const u32 close_cross = 0xE4F6;
  EXPECT_TRUE(glyph_font_has_all(icon_tag, &close_cross, 1));
}

TEST(Discovery, CacheFileAppearsAndASecondStartLeavesItAlone) {
  ArenaScope scratch = scratch_begin(0, 0);
  String8 path = font_scan_cache_path(scratch.arena);
  ASSERT_GT(path.size, 0u);
  os_file_delete(path);
  FontFamily table[FONT_FAMILY_TABLE_CAP];
  u32 n = font_families_load(scratch.arena, table);
  ASSERT_GT(n, 2u);
  for (u32 i = 0; i < n; i += 1) {
    printf("[ family ] %-18.*s score %4d  %.*s | %.*s\n", str8_varg(table[i].name), font_family_score(table[i].name),
           str8_varg(table[i].regular_path), str8_varg(table[i].bold_path));
  }
  String8 first = str8_copy(scratch.arena, os_file_read_all(scratch.arena, path));
  ASSERT_GE(first.size, 28u);
  EXPECT_EQ(0, memcmp(first.str, "VFC2\x02\0\0\0", 8));
  EXPECT_EQ(first.size, 28u + 648u * n);
  PathProperties p1 = os_path_properties(path);
  Sleep(50);
  FontFamily again[FONT_FAMILY_TABLE_CAP];
  EXPECT_EQ(font_families_load(scratch.arena, again), n);
  String8 second = os_file_read_all(scratch.arena, path);
  EXPECT_TRUE(str8_matches(first, second, 0));
  EXPECT_EQ(p1.modified, os_path_properties(path).modified);
  EXPECT_TRUE(str8_matches(table[0].name, again[0].name, 0));
  scratch_end(scratch);
}

// At every size the cell is the font's design advance of 'M' at that size, rounded
// once: the drawn glyphs keep their pitch, neither squeezed nor spaced out.
TEST(CellMetrics, CellWidthIsTheRoundedDesignAdvanceAtEverySize) {
  struct Case { const char *file; f32 units_per_em, advance; };
  const Case fonts[] = {
    {"LiberationMono-Regular.ttf", 2048, 1229}, {"JetBrainsMono-Regular.ttf", 1000, 600},
    {"DejaVuSansMono.ttf", 2048, 1233},         {"FiraCode-Regular.ttf", 1950, 1200},
    {"Hack-Regular.ttf", 2048, 1233},
  };
  const f32 dpis[] = {96, 144};
  for (const Case &c : fonts) {
    FontTag tag = fc_font_tag_for_path(fonts_dir(c.file));
    for (f32 dpi : dpis) {
      for (s32 size = 7; size <= 36; size += 1) {
        TerminalFont tf = font_terminal_font_default();
        tf.size = (f32)size;
        ASSERT_TRUE(font_cell_metrics(&tf, tag, dpi, 1));
        f32 advance_px = c.advance / c.units_per_em * size * dpi / 72;
        EXPECT_EQ(tf.cell_width, roundf(advance_px)) << c.file << " at " << size << " pt, " << dpi << " dpi";
      }
    }
  }
}

TEST(CellMetrics, LiberationMonoAt13PointsAnd96Dpi) {
  FontTag lib = fc_font_tag_for_path(fonts_dir("LiberationMono-Regular.ttf"));
  TerminalFont tf = font_terminal_font_default();
  ASSERT_TRUE(font_cell_metrics(&tf, lib, 96, 1));
  // em = 17.333334 px; M and 0 advance round(1229 / 2048 em) = 10; ascent 1705 and
  // descent 615 units give 14.43 + 5.21 = 19.64 -> 20 rows, baseline floor(0.18 + 14.43).
  EXPECT_FLOAT_EQ(tf.cell_width, 10);
  EXPECT_FLOAT_EQ(tf.cell_height, 20);
  EXPECT_FLOAT_EQ(tf.baseline, 14);
  EXPECT_NEAR(tf.ascent, 14.4303, 1e-3);
  EXPECT_FALSE(font_cell_metrics(&tf, lib, 96, 1));
}

// One line of terminal cells drawn the way the pane drawer does: procedural
// characters first, ligature runs as one glyph, everything else by glyph_draw_cell.
struct SceneCell {
  u32 cps[4];
  u32 count;        // code points (a ligature run when > 1 and all ASCII)
  u32 flags;
  u32 columns;      // 2 for wide characters and ligatures of two
  const char *what;
};

static u32 bmp_pixel(const std::vector<u8> &bmp, s32 width, s32 x, s32 y) {
  const u8 *p = &bmp[54 + ((size_t)y * width + x) * 4];
  return (u32)p[2] << 16 | (u32)p[1] << 8 | p[0];
}

TEST(TerminalCells, ALineOfCellsDrawsInsideItsCells) {
  ArenaScope scratch = scratch_begin(0, 0);
  String8 regular = fonts_dir("JetBrainsMono-Regular.ttf");
  String8 bold = fonts_dir("JetBrainsMono-Bold.ttf");
  TerminalFont font = font_terminal_font_default();
  font.size = 16;
  GlyphFontSet set = {};
  set.font = &font;
  set.regular = fc_font_tag_for_path(regular);
  set.bold = fc_font_tag_for_path(bold);
  set.italic = fc_font_tag_for_path(font_italic_path(scratch.arena, regular));
  set.bold_italic = fc_font_tag_for_path(font_italic_path(scratch.arena, bold));
  set.symbols = font_symbols_data();
  ASSERT_FALSE(font_tag_is_zero(set.italic));
  ASSERT_FALSE(font_tag_is_zero(set.bold_italic));
  ASSERT_TRUE(font_cell_metrics(&font, set.regular, 96, 1));
  glyph_fonts_set(&set);
  const u32 arrow[2] = {'-', '>'};
  ASSERT_TRUE(glyph_is_ligature(set.regular, arrow, 2));
  const u32 not_ascii[2] = {'-', 0x2192};
  EXPECT_FALSE(glyph_is_ligature(set.regular, not_ascii, 2));

  const SceneCell cells[] = {
    {{'A'}, 1, 0, 1, "ASCII"},          {{'g'}, 1, 0, 1, "descender"},
    {{'B'}, 1, GlyphCellFlag_Bold, 1, "bold"},      {{'i'}, 1, GlyphCellFlag_Italic, 1, "italic"},
    {{'-', '>'}, 2, 0, 2, "ligature ->"},
    {{0x6F22}, 1, 0, 2, "CJK wide"},  {{0x5B57}, 1, 0, 2, "CJK wide"},
    {{0x2500}, 1, 0, 1, "box"},       {{0x253C}, 1, 0, 1, "box cross"}, {{0x256D}, 1, 0, 1, "arc"},
    {{0x2588}, 1, 0, 1, "full block"}, {{0x2592}, 1, 0, 1, "shade"},
    {{0xE0B0}, 1, 0, 1, "powerline"}, {{0xF115}, 1, 0, 1, "nerd icon"}, {{' '}, 1, 0, 1, "blank after icon"},
    {{0x1F600}, 1, 0, 2, "emoji"},
  };
  const f32 cw = font.cell_width, ch = font.cell_height;
  const f32 x_start = 10, y0 = 20;
  const Vec4F32 bg = {0, 0, 0, 1}, fg = {0.9f, 0.9f, 0.6f, 1};

  FontTag ui = {};
  fc_frame_start();
  draw_frame_start(ui);
  r_frame_start();
  r_window_frame_start(FontEnv::window, FontEnv::equip);
  DrawBucket *bucket = draw_bucket_new();
  draw_bucket_push(bucket);
  draw_rect(Vec4F32{0, 0, 640, 200}, bg, 0, 0, 0);
  draw_push_clip(Vec4F32{0, 0, 640, 200});
  std::vector<Vec4F32> rects;
  f32 x = x_start;
  for (u32 i = 0; i < array_count(cells); i += 1) {
    const SceneCell &c = cells[i];
    Vec4F32 r = {x, y0, x + cw * (f32)c.columns, y0 + ch};
    rects.push_back(r);
    if (c.count > 1) {
      glyph_draw_codepoints(c.cps, c.count, 0, Vec2F32{r.x, r.y}, fg);
    } else if (!glyph_draw_box_char(c.cps[0], r.x, r.y, cw, ch, fg)) {
      GlyphCell cell = {c.cps[0], {}, 0, c.flags};
      b32 next_blank = i + 1 < array_count(cells) && cells[i + 1].cps[0] == ' ';
      // Wide characters get their two cells; the glyph is drawn at the first.
      glyph_draw_cell(&cell, Vec4F32{r.x, r.y, r.x + cw * (f32)c.columns, r.w}, fg, next_blank);
    }
    x += cw * (f32)c.columns;
  }
  // Below the checked line, for the eye: frames that must join across cells.
  const char *frames[] = {"\xE2\x94\x8C\xE2\x94\x80\xE2\x94\xAC\xE2\x94\x80\xE2\x94\x90 "
                          "\xE2\x95\x94\xE2\x95\x90\xE2\x95\xA6\xE2\x95\x90\xE2\x95\x97 "
                          "\xE2\x95\xAD\xE2\x94\x80\xE2\x95\xAE \xE2\x94\x8F\xE2\x94\x81\xE2\x94\x93 "
                          "\xE2\x96\x80\xE2\x96\x84\xE2\x96\x8C\xE2\x96\x90\xE2\x96\x9E\xE2\x96\x91\xE2\x96\x93 "
                          "\xEE\x82\xB2\xEE\x82\xB4\xEE\x82\xB5\xEE\x82\xB6\xEE\x82\xB8\xEE\x82\xBA",
                          "\xE2\x94\x82 \xE2\x94\x82 \xE2\x94\x82 \xE2\x95\x91 \xE2\x95\x91 \xE2\x95\x91 "
                          "\xE2\x94\x82 \xE2\x94\x82 \xE2\x94\x83 \xE2\x94\x83",
                          "\xE2\x94\x94\xE2\x94\x80\xE2\x94\xB4\xE2\x94\x80\xE2\x94\x98 "
                          "\xE2\x95\x9A\xE2\x95\x90\xE2\x95\xA9\xE2\x95\x90\xE2\x95\x9D "
                          "\xE2\x95\xB0\xE2\x94\x80\xE2\x95\xAF \xE2\x94\x97\xE2\x94\x81\xE2\x94\x9B"};
  for (u32 row = 0; row < 3; row += 1) {
    String32 cps = utf32_from_str8(scratch.arena, str8_cstring(frames[row]));
    for (u64 k = 0; k < cps.size; k += 1) {
      f32 fx = x_start + cw * (f32)k, fy = y0 + ch * (f32)(row + 2);
      if (cps.str[k] == ' ' || glyph_draw_box_char(cps.str[k], fx, fy, cw, ch, fg)) continue;
    }
  }
  draw_pop_clip();
  draw_bucket_pop();
  r_window_run_passes(FontEnv::window, FontEnv::equip, &bucket->passes);
  ASSERT_TRUE(r_window_save_bmp(FontEnv::equip, "font_cells.bmp"));
  r_window_present(FontEnv::window, FontEnv::equip);
  r_frame_finish();

  FILE *f = fopen("font_cells.bmp", "rb");
  ASSERT_NE(f, nullptr);
  std::vector<u8> bmp;
  u8 buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) bmp.insert(bmp.end(), buf, buf + n);
  fclose(f);
  s32 width = 0, height = 0;
  memcpy(&width, &bmp[18], 4);
  memcpy(&height, &bmp[22], 4);
  height = -height;
  ASSERT_EQ(width, 640);
  // Every cell has ink; the icon may spread into the blank cell after it.
  for (u32 i = 0; i < rects.size(); i += 1) {
    if (cells[i].cps[0] == ' ') continue;
    u32 lit = 0;
    for (s32 py = (s32)rects[i].y; py < (s32)rects[i].w; py += 1) {
      for (s32 px = (s32)rects[i].x; px < (s32)rects[i].z; px += 1) lit += bmp_pixel(bmp, width, px, py) != 0;
    }
    EXPECT_GT(lit, 4u) << cells[i].what;
  }
  // Nothing outside the line of cells (one row of slack above and below for
  // anti-aliased edges, and the icon's spread into its blank neighbour).
  f32 line_end = rects.back().z;
  u32 stray = 0;
  for (s32 py = 0; py < height; py += 1) {
    for (s32 px = 0; px < width; px += 1) {
      b32 inside = px >= (s32)x_start && px < (s32)line_end && py >= (s32)y0 - 1 && py <= (s32)(y0 + ch);
      if (py > (s32)(y0 + ch) + 1) continue;   // the frames drawn for the eye below
      if (!inside && bmp_pixel(bmp, width, px, py) != 0) stray += 1;
    }
  }
  EXPECT_EQ(stray, 0u);
  GlyphDrawStats stats = glyph_draw_stats();
  printf("[ cells ] cell %gx%g baseline %g, slot refills %llu\n", cw, ch, font.baseline,
         (unsigned long long)stats.slot_refills);
  scratch_end(scratch);
}

#include "qor_core/ui/ui_text_field.h"

// Rectangles without texture (selection and caret) and glyph images in a bucket.
static void count_instances(DrawBucket *bucket, u32 *plain, u32 *images) {
  *plain = *images = 0;
  for (const BucketRect &r : bucket_rect_list(bucket)) {
    if (r.rect.style_params.z > 0.5f) *plain += 1; else *images += 1;
  }
}

TEST(TextFieldDraw, SelectionGlyphsAndABlinkingCaret) {
  FontTag lib = fc_font_tag_for_path(fonts_dir("LiberationMono-Regular.ttf"));
  u8 buffer[32] = "hello";
  u32 length = 5;
  TextEditState st = {};
  st.cursor = 3;
  st.mark = 1;
  TextField field = {buffer, sizeof(buffer), &length, &st};
  TextFieldColors colors = {{0.2f, 0.4f, 0.8f, 1}, {1, 1, 1, 1}, {1, 0.8f, 0, 1}};
  const f32 times[] = {0.25f, 1.75f};
  const u32 want_plain[] = {2, 1};   // selection and caret; then the caret is off
  for (u32 i = 0; i < 2; i += 1) {
    fc_frame_start();
    draw_frame_start(FontTag{});
    DrawBucket *bucket = draw_bucket_new();
    draw_bucket_push(bucket);
    textedit_draw(field, lib, 13, Vec2F32{10, 30}, colors, 2.0f, times[i]);
    draw_bucket_pop();
    u32 plain = 0, images = 0;
    count_instances(bucket, &plain, &images);
    EXPECT_EQ(plain, want_plain[i]) << times[i];
    EXPECT_EQ(images, 5u);
  }
}

// The image instances of a bucket with the clip of their group.
struct DrawnImage {
  RectInstance inst;
  Vec4F32 clip;
};
static std::vector<DrawnImage> drawn_images(DrawBucket *bucket) {
  std::vector<DrawnImage> out;
  for (const BucketRect &r : bucket_rect_list(bucket)) {
    if (r.rect.style_params.z < 0.5f) out.push_back(DrawnImage{r.rect, r.group->clip});
  }
  return out;
}

TEST(TerminalCells, FallbackGlyphsFitTheirCellsAndIconsMaySpreadIntoABlank) {
  TerminalFont font = font_terminal_font_default();
  GlyphFontSet set = {};
  set.font = &font;
  set.regular = fc_font_tag_for_path(fonts_dir("LiberationMono-Regular.ttf"));
  set.symbols = font_symbols_data();
  ASSERT_TRUE(font_cell_metrics(&font, set.regular, 96, 1));
  glyph_fonts_set(&set);
  f32 cw = font.cell_width, ch = font.cell_height;
  Vec4F32 fg = {0.5f, 0.8f, 0.3f, 0.75f};

  struct Case {
    u32 cp;
    b32 next_blank;
    f32 clip_right_extra;   // the clip's right edge beyond the cell
    b32 white;
  };
  const Case cases[] = {
    {0x1F600, 0, 0, 1},     // emoji from the system fallback: white, fitted
    {0xF115, 1, 1, 0},      // icon before a blank cell: may spread one cell further
    {0xF115, 0, 0, 0},      // icon before a non-blank cell: clipped at its own cell
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.cp);
    fc_frame_start();
    draw_frame_start(FontTag{});
    DrawBucket *bucket = draw_bucket_new();
    draw_bucket_push(bucket);
    Vec4F32 cell = {100, 40, 100 + cw, 40 + ch};
    GlyphCell g = {c.cp, {}, 0, 0};
    glyph_draw_cell(&g, cell, fg, c.next_blank);
    draw_bucket_pop();
    std::vector<DrawnImage> images = drawn_images(bucket);
    ASSERT_EQ(images.size(), 1u);
    const DrawnImage &d = images[0];
    EXPECT_FLOAT_EQ(d.clip.x, cell.x);
    EXPECT_FLOAT_EQ(d.clip.z, cell.z + c.clip_right_extra * cw);
    EXPECT_FLOAT_EQ(d.clip.w, cell.w);
    if (c.white) {
      EXPECT_FLOAT_EQ(d.inst.color00.x, 1);
      EXPECT_FLOAT_EQ(d.inst.color00.y, 1);
    } else {
      EXPECT_FLOAT_EQ(d.inst.color00.x, fg.x);
    }
    EXPECT_FLOAT_EQ(d.inst.color00.w, fg.w);
    // The bitmap (ink plus a pixel of margin) is no taller than the cell.
    EXPECT_LE(d.inst.dst_rect_px.w - d.inst.dst_rect_px.y, ch + 4);
  }
}


// A character no font draws shows the replacement box, never nothing: a colour-only
// emoji font (Noto Color Emoji: bitmaps and no outlines, which the grayscale
// rasteriser draws as nothing) found as the cells' fallback, and a font without the
// character whose missing-glyph shape is empty (the embedded icon font). Both the
// terminal's cells and text through the font cache (the viewer, the cards) show it;
// characters blank on purpose stay blank and characters a font draws keep their glyph.
TEST(ReplacementBox, CharactersNoFontDrawsShowABoxInCellsAndText) {
  FontTag colour_only = fc_font_tag_for_path(str8_lit("Z:/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"));
  if (font_tag_is_zero(colour_only)) GTEST_SKIP() << "fonts-noto-color-emoji is not installed";
  FontTag icons = fc_font_tag_for_memory(font_icons_data());
  TerminalFont font = font_terminal_font_default();
  GlyphFontSet set = {};
  set.font = &font;
  set.regular = fc_font_tag_for_path(fonts_dir("JetBrainsMono-Regular.ttf"));
  set.symbols = colour_only;   // where the system fallback finds it on other machines
  ASSERT_FALSE(font_tag_is_zero(set.regular));
  ASSERT_TRUE(font_cell_metrics(&font, set.regular, 96, 1));
  glyph_fonts_set(&set);
  Vec4F32 fg = {0.5f, 0.8f, 0.3f, 0.75f};
  enum { Blank, Glyph, Box };
  struct Case {
    u32 cp;
    u32 cell;        // in a cell, and in text of the font the cells fall back to
    u32 icon_text;   // in text of the icon font
    const char *what;
  };
  const Case cases[] = {
    {0x2705, Box, Box, "check mark"},
    {0x1F680, Box, Box, "rocket"},
    {0x1F389, Box, Box, "party popper"},
    {0x1F44D, Box, Box, "thumbs up"},
    {0x6F22, Glyph, Glyph, "CJK from the fallback font"},
    {'A', Glyph, Box, "the terminal font's own"},
    {0x2800, Blank, Blank, "braille blank"},
    {0x3000, Blank, Blank, "ideographic space"},
    {0xE4F6, Box, Glyph, "an icon of the icon font, which only that font has"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    u8 utf8[4];
    String8 text = str8(utf8, utf8_encode_one(utf8, c.cp));
    fc_frame_start();
    draw_frame_start(FontTag{});
    DrawBucket *bucket = draw_bucket_new();
    draw_bucket_push(bucket);
    GlyphCell g = {c.cp, {}, 0, 0};
    Vec4F32 cell = {100, 40, 100 + 2 * font.cell_width, 40 + font.cell_height};
    glyph_draw_cell(&g, cell, fg, 0);
    draw_bucket_pop();
    std::vector<DrawnImage> images = drawn_images(bucket);
    ASSERT_EQ(images.size(), c.cell == Blank ? 0u : 1u);
    if (c.cell == Box) {
      const RectInstance &r = images[0].inst;
      EXPECT_FLOAT_EQ(r.color00.x, fg.x);   // the text's colour, not an emoji's white
      EXPECT_GE(r.dst_rect_px.x, cell.x);
      EXPECT_LE(r.dst_rect_px.z, cell.z);
      EXPECT_GE(r.dst_rect_px.y, cell.y);
      EXPECT_LE(r.dst_rect_px.w, cell.w);
    }
    struct Text {
      FontTag font;
      u32 want;
    } texts[] = {{glyph_fallback_for_codepoint(set.regular, c.cp), c.cell}, {icons, c.icon_text}};
    for (const Text &t : texts) {
      GlyphRun run = fc_run_for_string(t.font, 10, 0, 4, 2 | 8, text);
      ASSERT_EQ(run.piece_count, 1u);
      const GlyphPiece &p = run.pieces[0];
      EXPECT_EQ(p.texture != nullptr, t.want != Blank);
      EXPECT_EQ((p.flags & GlyphFlag_Replacement) != 0, t.want == Box);
      if (t.want == Box) {
        EXPECT_LE(p.offset.x + p.ink.x1, p.advance);   // inside its own advance
        EXPECT_EQ(p.offset.y + p.ink.y1, -1);          // standing on the baseline
      }
    }
  }
}

// Text of the interface (names of files in the Changes list, the diff's header)
// falls back as the cells do: a character its font lacks comes from the
// installed font that has it, at that font's advance, found once for every size;
// a character no font has is the replacement box, not the font's missing-glyph
// shape; characters the font has and blanks are untouched.
TEST(FontCache, TextFallsBackToAnInstalledFontThatHasTheCharacter) {
  FontTag ui = fc_font_tag_for_path(fonts_dir("JetBrainsMono-Regular.ttf"));   // the interface's font under Wine
  ASSERT_FALSE(font_tag_is_zero(ui));
  u32 han = 0x4E2D;
  ASSERT_FALSE(glyph_font_has_all(ui, &han, 1));
  u16 unit = (u16)han, path16[FP_FALLBACK_PATH_CAP];
  u32 length = fp_fallback_font_path(&unit, 1, path16);
  if (length == 0) GTEST_SKIP() << "no installed font has U+4E2D (fonts-wqy-microhei)";
  ArenaScope scratch = scratch_begin(0, 0);
  FontTag cjk = fc_font_tag_for_path(str8_from_utf16(scratch.arena, String16{path16, length}));
  scratch_end(scratch);
  ASSERT_FALSE(font_tag_is_zero(cjk));
  fc_frame_start();
  FontCacheStats before = fc_stats();
  // U+4E2D U+6587 ".txt", then U+0378 (unassigned: no font has it) and U+200D (blank).
  String8 name = str8_lit("\xE4\xB8\xAD\xE6\x96\x87.txt\xCD\xB8\xE2\x80\x8D");
  GlyphRun run = fc_run_for_string(ui, 10, 0, 4, 1 | 8, name);
  ASSERT_EQ(run.piece_count, 8u);
  GlyphRun own = fc_run_for_string(cjk, 10, 0, 4, 1 | 8, str8_lit("\xE4\xB8\xAD"));
  GlyphRun dot = fc_run_for_string(ui, 10, 0, 4, 1 | 8, str8_lit("."));
  for (u32 i = 0; i < 2; i += 1) {
    const GlyphPiece &p = run.pieces[i];
    EXPECT_EQ(p.flags & GlyphFlag_Replacement, 0) << "piece " << i;
    EXPECT_NE(p.texture, nullptr) << "piece " << i;
    EXPECT_FLOAT_EQ(p.advance, own.pieces[0].advance) << "piece " << i << ": the fallback font's advance";
    EXPECT_GT(p.advance, dot.pieces[0].advance) << "piece " << i;
  }
  EXPECT_EQ(run.pieces[2].flags & GlyphFlag_Replacement, 0);
  EXPECT_FLOAT_EQ(run.pieces[2].advance, dot.pieces[0].advance);
  EXPECT_NE(run.pieces[6].flags & GlyphFlag_Replacement, 0) << "no font has U+0378";
  EXPECT_NE(run.pieces[6].texture, nullptr);
  EXPECT_EQ(run.pieces[7].texture, nullptr) << "a joiner stays blank";
  EXPECT_EQ(run.pieces[7].flags & GlyphFlag_Replacement, 0);
  EXPECT_FLOAT_EQ(fc_text_size(ui, 10, 0, 4, name).x, run.size.x);
  // Each character is looked up once: neither another size nor another frame looks again.
  FontCacheStats after = fc_stats();
  EXPECT_EQ(after.fallback_lookups - before.fallback_lookups, 3u);   // U+4E2D, U+6587, U+0378
  fc_frame_start();
  fc_run_for_string(ui, 14, 0, 4, 1 | 8, name);
  EXPECT_EQ(fc_stats().fallback_lookups, after.fallback_lookups);
}

// Zoom and non-default sizes: the application sets its fonts once and afterwards
// only recomputes the cell metrics of its font record (Ctrl+=, Ctrl+-, a DPI
// change). At every size and scale the glyph drawn into a cell must be the glyph
// of the cell's own size: its advance within a pixel of the cell width and its
// bitmap the one the font cache rasterises at that size. (With a copied record the
// glyphs stayed at the size of the last Settings change while the cells grew:
// "M i c r o s o f t".)
TEST(TerminalCells, ZoomedCellsAndGlyphsComeFromOneSize) {
  struct FontCase { const char *file; } fonts[] = {{"JetBrainsMono-Regular.ttf"}, {"LiberationMono-Regular.ttf"}};
  const f32 sizes[] = {6, 7, 9, 10, 11, 13, 14, 16, 18, 20, 24, 28, 36, 48, 60, 72};
  const f32 dpis[] = {96, 120, 144, 192};
  for (const FontCase &fc : fonts) {
    TerminalFont font = font_terminal_font_default();
    GlyphFontSet set = {};
    set.font = &font;
    set.regular = fc_font_tag_for_path(fonts_dir(fc.file));
    set.symbols = font_symbols_data();
    ASSERT_FALSE(font_tag_is_zero(set.regular)) << fc.file;
    ASSERT_TRUE(font_cell_metrics(&font, set.regular, 96, 1));
    glyph_fonts_set(&set);
    for (f32 dpi : dpis) {
      for (f32 size : sizes) {
        SCOPED_TRACE(std::string(fc.file) + " at " + std::to_string((int)size) + " pt, " + std::to_string((int)dpi) + " dpi");
        font.size = size;                                  // what zoom does
        font_cell_metrics(&font, set.regular, dpi, 1);
        GlyphRun run = fc_run_for_string(set.regular, font.scaled_size, 0, 4, 14, str8_lit("M"));
        ASSERT_EQ(run.piece_count, 1u);
        // The cell is the design advance rounded once; the rasterised glyph's
        // advance is hinted and may round the other way, never by more than a pixel
        // (a glyph of another size is off by many). Glyphs are placed per cell, so
        // the difference never adds up along a line.
        EXPECT_NEAR(run.pieces[0].advance, font.cell_width, 1.0f);
        // Ten cells of 'M' drawn the way the pane drawer does.
        fc_frame_start();
        draw_frame_start(FontTag{});
        DrawBucket *bucket = draw_bucket_new();
        draw_bucket_push(bucket);
        for (u32 i = 0; i < 10; i += 1) {
          GlyphCell g = {'M', {}, 0, 0};
          f32 x = 4 + font.cell_width * (f32)i;
          glyph_draw_cell(&g, Vec4F32{x, 4, x + font.cell_width, 4 + font.cell_height}, Vec4F32{1, 1, 1, 1}, 0);
        }
        draw_bucket_pop();
        std::vector<DrawnImage> images = drawn_images(bucket);
        ASSERT_EQ(images.size(), 10u);
        f32 want_w = (f32)(run.pieces[0].src.x1 - run.pieces[0].src.x0);
        f32 want_h = (f32)(run.pieces[0].src.y1 - run.pieces[0].src.y0);
        for (u32 i = 0; i < images.size(); i += 1) {
          const Vec4F32 &r = images[i].inst.dst_rect_px;
          EXPECT_FLOAT_EQ(r.z - r.x, want_w);
          EXPECT_FLOAT_EQ(r.w - r.y, want_h);
          // Evenly spaced: one cell apart, the ink inside its own cell (a pixel of
          // anti-aliasing margin either side).
          if (i > 0) {
            EXPECT_FLOAT_EQ(r.x - images[i - 1].inst.dst_rect_px.x, font.cell_width);
          }
          f32 cell_x = 4 + font.cell_width * (f32)i;
          EXPECT_GE(r.x + run.pieces[0].ink.x0, cell_x - 1);
          EXPECT_LE(r.x + run.pieces[0].ink.x1, cell_x + font.cell_width + 1);
        }
      }
    }
  }
}

// The menus' icons are all in the embedded icon font, so no system icon font is
// needed to draw them (Wine has none).
TEST(IconFont, EmbeddedFontHasEveryMenuIcon) {
  String8 *icons = font_icons_data();
  ASSERT_NE(icons, nullptr);
  FontTag tag = fc_font_tag_for_memory(icons);
  ASSERT_FALSE(font_tag_is_zero(tag));
  for (u32 cp : font_icons_menu) {
    EXPECT_TRUE(glyph_font_has_all(tag, &cp, 1)) << std::hex << cp;
  }
}
