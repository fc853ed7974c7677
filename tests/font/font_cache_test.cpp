// The font cache's portable arithmetic: raster flags, tab advances, font tags and
// the quad-tree atlas allocator.
#include <gtest/gtest.h>
#include "qor_core/font_cache/font_cache.h"

TEST(RasterFlags, StyleAndProviderFlags) {
  // Callers' flags, the style's flags, the rasteriser's flags. Adding 8 or 10 instead
  // of OR-ing them would carry into bit 4 and turn these cells oblique.
  struct Case {
    u32 in, style, provider;
  };
  const Case cases[] = {
    {9, 9, 1 | 4},          // UI icons: symmetric, no grid fit
    {10, 10, 2 | 4},        // UI text: default parameters
    {14, 14, 2 | 4},        // terminal cells
    {30, 30, 2 | 4 | 8},    // synthetic italic cells: oblique
    {46, 46, 2 | 4 | 16},   // ligature runs: fit clusters to cells
    {62, 62, 2 | 4 | 8 | 16},
    {0, 10, 2 | 4},         // measuring
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(fc_style_flags(c.in), c.style);
    EXPECT_EQ(fc_provider_flags(fc_style_flags(c.in)), c.provider);
  }
}

TEST(TabAdvance, AdvancesToTheNextStopAndSurvivesTinyWidths) {
  EXPECT_FLOAT_EQ(fc_tab_advance(13, 4), 3);
  EXPECT_FLOAT_EQ(fc_tab_advance(12, 4), 4);
  EXPECT_FLOAT_EQ(fc_tab_advance(13.7f, 4.9f), 3);
  EXPECT_FLOAT_EQ(fc_tab_advance(13, 0), 1);      // no division by zero
  EXPECT_FLOAT_EQ(fc_tab_advance(13, 0.5f), 1);
}

TEST(FontTags, PathAndMemoryTagsAreTold) {
  FontTag a = fc_tag_from_path_bytes(str8_lit("C:/Windows/Fonts/consola.ttf"));
  FontTag b = fc_tag_from_path_bytes(str8_lit("C:/Windows/Fonts/consola.ttf"));
  FontTag c = fc_tag_from_path_bytes(str8_lit("C:/Windows/Fonts/consolab.ttf"));
  EXPECT_TRUE(font_tag_equal(a, b));
  EXPECT_FALSE(font_tag_equal(a, c));
  EXPECT_TRUE(a.high >> 63);
  String8 key = str8_lit("font bytes");
  FontTag m1 = fc_tag_from_memory_key(&key);
  FontTag m2 = fc_tag_from_memory_key(&key);
  EXPECT_TRUE(font_tag_equal(m1, m2));
  EXPECT_FALSE(m1.high >> 63);
  EXPECT_FALSE(font_tag_is_zero(m1));
}

struct AtlasFixture : ::testing::Test {
  Arena *arena = arena_alloc();
  Vec2S16 size = {1024, 1024};
  AtlasNode *root = fc_atlas_root_new(arena, size);
  ~AtlasFixture() override { arena_destroy(arena); }
  Rng2S16 alloc(s16 w, s16 h) { return fc_atlas_region_alloc_in(arena, root, size, Vec2S16{w, h}); }
};

static s32 rw(Rng2S16 r) { return r.x1 - r.x0; }
static s32 rh(Rng2S16 r) { return r.y1 - r.y0; }
static b32 overlaps(Rng2S16 a, Rng2S16 b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; }

TEST_F(AtlasFixture, NodeSizesAreTheSmallestFittingSquares) {
  struct Case {
    s16 w, h;
    s32 side;
  };
  // Glyph bitmaps plus their 2-pixel border.
  const Case cases[] = {{12, 22, 32}, {3, 3, 4}, {16, 16, 16}, {17, 5, 32}, {100, 40, 128}, {300, 200, 512}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.w);
    Rng2S16 r = alloc(c.w, c.h);
    EXPECT_EQ(rw(r), c.side);
    EXPECT_EQ(rh(r), c.side);
  }
}

TEST_F(AtlasFixture, FirstRegionIsTopLeftAndQuartersFillInOrder) {
  Rng2S16 a = alloc(12, 22);
  EXPECT_EQ(a.x0, 0);
  EXPECT_EQ(a.y0, 0);
  Rng2S16 b = alloc(12, 22);   // the bottom-left quarter of the same 64 node
  EXPECT_EQ(b.x0, 0);
  EXPECT_EQ(b.y0, 32);
  Rng2S16 c = alloc(12, 22);   // then top-right
  EXPECT_EQ(c.x0, 32);
  EXPECT_EQ(c.y0, 0);
}

TEST_F(AtlasFixture, RegionsNeverOverlapAndTheAtlasFillsUp) {
  std::vector<Rng2S16> taken;
  for (;;) {
    Rng2S16 r = alloc(60, 60);   // 64 x 64 nodes: 256 fit
    if (r.x0 == r.x1) break;
    for (const Rng2S16 &t : taken) ASSERT_FALSE(overlaps(t, r));
    EXPECT_LE(r.x1, 1024);
    EXPECT_LE(r.y1, 1024);
    taken.push_back(r);
    ASSERT_LE(taken.size(), 256u);
  }
  EXPECT_EQ(taken.size(), 256u);
  EXPECT_EQ(rw(alloc(2, 2)), 0);   // full: even a tiny glyph finds no room
}

TEST_F(AtlasFixture, MixedSizesNeverOverlap) {
  std::vector<Rng2S16> taken;
  const s16 sizes[] = {10, 30, 5, 70, 14, 200, 3, 40};
  for (int i = 0; i < 400; i += 1) {
    s16 s = sizes[i % 8];
    Rng2S16 r = alloc(s, (s16)(s / 2 + 2));
    if (r.x0 == r.x1) continue;
    for (const Rng2S16 &t : taken) ASSERT_FALSE(overlaps(t, r)) << i;
    taken.push_back(r);
  }
  EXPECT_GT(taken.size(), 100u);
}

TEST_F(AtlasFixture, GlyphLargerThanHalfTheAtlasIsRefused) {
  EXPECT_EQ(rw(alloc(600, 10)), 0);
  Rng2S16 r = alloc(12, 22);   // and the atlas stays usable
  EXPECT_EQ(rw(r), 32);
}

static GlyphAtlas *test_atlas_make(Arena *arena, void *user) {
  *(u32 *)user += 1;
  return fc_atlas_new_record(arena);
}

TEST(AtlasList, SixtyFourAtlasesAtMostAndTheGlyphsBeyondFindNoRoom) {
  Arena *arena = arena_alloc();
  GlyphAtlasList list = {};
  u32 made = 0;
  u32 placed = 0;
  u32 index = 0;
  GlyphAtlas *atlas = 0;
  Rng2S16 region = {};
  // 500 x 500 bitmaps take a 512 quarter each: four per atlas, 256 in 64 atlases.
  for (u32 i = 0; i < 256; i += 1) {
    ASSERT_TRUE(fc_atlas_list_place(arena, &list, 500, 500, test_atlas_make, &made, &index, &atlas, &region)) << i;
    EXPECT_EQ(index, i / 4);
    placed += 1;
  }
  EXPECT_EQ(list.count, 64u);
  EXPECT_FALSE(fc_atlas_list_place(arena, &list, 500, 500, test_atlas_make, &made, &index, &atlas, &region));
  EXPECT_FALSE(fc_atlas_list_place(arena, &list, 8, 8, test_atlas_make, &made, &index, &atlas, &region));
  EXPECT_EQ(made, 64u);   // the 65th atlas is never created
  EXPECT_EQ(list.count, 64u);
  arena_destroy(arena);
}

TEST(AtlasList, OversizedBitmapsCreateNoAtlas) {
  Arena *arena = arena_alloc();
  GlyphAtlasList list = {};
  u32 made = 0, index = 0;
  GlyphAtlas *atlas = 0;
  Rng2S16 region = {};
  EXPECT_FALSE(fc_atlas_list_place(arena, &list, 2000, 20, test_atlas_make, &made, &index, &atlas, &region));
  EXPECT_FALSE(fc_atlas_list_place(arena, &list, 511, 20, test_atlas_make, &made, &index, &atlas, &region));
  EXPECT_EQ(made, 0u);
  ASSERT_TRUE(fc_atlas_list_place(arena, &list, 10, 20, test_atlas_make, &made, &index, &atlas, &region));
  EXPECT_EQ(region.x1 - region.x0, 32);   // 12 x 22 needs a 32 x 32 node of a fresh atlas
  EXPECT_EQ(made, 1u);
  arena_destroy(arena);
}
