// Under Wine with Debian's fonts in C:\windows\Fonts: the DirectWrite provider, the
// font cache, the embedded symbols font, discovery with its cache file, cell metrics,
// and a line of terminal cells drawn through the renderer and saved as a BMP.
#include <gtest/gtest.h>
#include "qor_core/font_provider/dwrite/font_provider_dwrite.h"
#include "qor_core/font_cache/font_cache.h"
#include "qor_core/render/d3d11/render_d3d11.h"
#include "qor_core/draw/draw.h"
#include "font/font_symbols.h"
#include "font/font_discovery.h"
#include "font/font_cell_metrics.h"
#include "font/font_cell_draw.h"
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
    Arena *arena = arena_alloc();
    String8Chain args = {};
    str8_chain_append(arena, &args, str8_lit("velto"));
    CommandLine cmdline = cmdline_parse(arena, args);
    wm_startup();
    window = wm_window_open(Rng2F32{{0, 0}, {640, 200}}, str8_lit("Velto font test"));
    r_startup(&cmdline);
    equip = r_window_equip(window);
    fp_startup();
    fc_startup();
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
  FontTag a = font_symbols_data();
  ASSERT_FALSE(font_tag_is_zero(a));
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
