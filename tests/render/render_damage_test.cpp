// Damage collection: a frame compared with the last one gives rectangles that cover
// every changed draw (and what a blur reads around it), never overlap, and stay
// small when little changed.
#include <gtest/gtest.h>
#include "qor_core/draw/draw.h"
#include "qor_core/render/d3d11/render_damage.h"
#include <functional>

static const s32 W = 1380, H = 850;
static const Vec4F32 grey = {0.2f, 0.2f, 0.2f, 1};

// A frame: a background, a grid of 40 x 30 "cells", then what the case adds.
struct Frame {
  std::function<void()> extra;
};

struct DamageTest : ::testing::Test {
  RDamageTiles tiles = {};
  Arena *scratch = 0;
  void SetUp() override { scratch = arena_alloc(); }
  void TearDown() override { arena_destroy(scratch); }

  RDamageList collect(const std::function<void()> &extra, s32 w = W, s32 h = H, RDamageBlurs *blurs = 0) {
    draw_frame_start_tag(0, 0);
    DrawBucket *bucket = draw_bucket_new();
    draw_bucket_push(bucket);
    draw_rect(Vec4F32{0, 0, (f32)w, (f32)h}, grey, 0, 0, 0);
    for (int row = 0; row < 30; row += 1) {
      for (int col = 0; col < 40; col += 1) {
        f32 x = 10 + col * 9.0f, y = 40 + row * 19.0f;
        draw_rect(Vec4F32{x, y, x + 8, y + 15}, Vec4F32{0.9f, 0.9f, 0.9f, 1}, 0, 0, 0);
      }
    }
    if (extra) extra();
    draw_bucket_pop();
    RDamageGroupBounds bounds = {};
    return r_damage_collect(&tiles, &bucket->passes, w, h, scratch, &bounds, blurs);
  }
};

static b32 covers(RDamageList d, RDamageRect r) {
  if (d.full) return 1;
  // Every pixel of r lies in some rectangle: checked on a coarse grid of the pixels.
  for (s32 y = r.y0; y < r.y1; y += 1) {
    for (s32 x = r.x0; x < r.x1; x += 1) {
      b32 in = 0;
      for (u32 i = 0; i < d.count && !in; i += 1) {
        RDamageRect q = d.rects[i];
        in = x >= q.x0 && x < q.x1 && y >= q.y0 && y < q.y1;
      }
      if (!in) return 0;
    }
  }
  return 1;
}

static void expect_disjoint_inside(RDamageList d) {
  for (u32 i = 0; i < d.count; i += 1) {
    RDamageRect a = d.rects[i];
    EXPECT_FALSE(r_damage_rect_empty(a));
    EXPECT_TRUE(a.x0 >= 0 && a.y0 >= 0 && a.x1 <= W && a.y1 <= H) << i;
    for (u32 j = i + 1; j < d.count; j += 1) {
      EXPECT_TRUE(r_damage_rect_empty(r_damage_rect_intersect(a, d.rects[j]))) << i << " overlaps " << j;
    }
  }
}

TEST_F(DamageTest, FirstFrameAndNewSizeAreWholeAndAnUnchangedFrameIsNothing) {
  EXPECT_TRUE(collect(nullptr).full);
  RDamageList same = collect(nullptr);
  EXPECT_FALSE(same.full);
  EXPECT_EQ(same.count, 0u);
  EXPECT_TRUE(collect(nullptr, W - 10, H).full);
  EXPECT_EQ(collect(nullptr, W - 10, H).count, 0u);
  r_damage_invalidate(&tiles);
  EXPECT_TRUE(collect(nullptr, W - 10, H).full);
}

// Each case draws its first frame, then its second, and names the pixels that changed.
struct ChangeCase {
  const char *name;
  std::function<void()> before, after;
  RDamageRect changed, changed_too;   // the pixels that changed (the second may be empty)
  u64 most_area;                      // the damage stays this small
};

TEST_F(DamageTest, ChangesAreCoveredAndSmall) {
  static RenderTexture atlas = {};
  atlas.size = RTextureSize{64, 64};
  atlas.view = (ID3D11ShaderResourceView *)&atlas;   // any non-null view: not the nil texture
  ChangeCase cases[] = {
    {"cursor alpha steps", [] { draw_rect(Vec4F32{100, 300, 109, 319}, Vec4F32{1, 1, 0, 0.5f}, 0, 0, 0); },
     [] { draw_rect(Vec4F32{100, 300, 109, 319}, Vec4F32{1, 1, 0, 0.6f}, 0, 0, 0); }, {100, 300, 109, 319}, {}, 64 * 48},
    {"cursor moves", [] { draw_rect(Vec4F32{100, 300, 109, 319}, Vec4F32{1, 1, 0, 1}, 0, 0, 0); },
     [] { draw_rect(Vec4F32{500, 600, 509, 619}, Vec4F32{1, 1, 0, 1}, 0, 0, 0); }, {100, 300, 109, 319}, {500, 600, 509, 619},
     2 * 64 * 48},
    {"cursor appears", nullptr, [] { draw_rect(Vec4F32{700, 10, 709, 29}, Vec4F32{1, 1, 0, 1}, 0, 0, 0); },
     {700, 10, 709, 29}, {}, 64 * 48},
    {"clip changes",
     [] { draw_push_clip(Vec4F32{0, 0, 600, 400}); draw_rect(Vec4F32{500, 300, 700, 500}, grey, 4, 0, 0); draw_pop_clip(); },
     [] { draw_push_clip(Vec4F32{0, 0, 650, 400}); draw_rect(Vec4F32{500, 300, 700, 500}, grey, 4, 0, 0); draw_pop_clip(); },
     {600, 300, 650, 400}, {}, 256 * 160},
    {"transform moves a quad",
     [] { draw_push_xform(Mat3x3F32{{1, 0, 0, 0, 1, 0, 0, 0, 1}}); draw_rect(Vec4F32{900, 100, 950, 150}, grey, 0, 0, 0); draw_pop_xform(); },
     [] { draw_push_xform(Mat3x3F32{{1, 0, 0, 0, 1, 0, 40, 0, 1}}); draw_rect(Vec4F32{900, 100, 950, 150}, grey, 0, 0, 0); draw_pop_xform(); },
     {900, 100, 990, 150}, {}, 160 * 96},
    {"texture content written",
     [] { atlas.content_version = 0; draw_image(Vec4F32{800, 700, 864, 764}, Vec4F32{0, 0, 64, 64}, &atlas, grey, 0, 0, 0); },
     [] { atlas.content_version = 1; draw_image(Vec4F32{800, 700, 864, 764}, Vec4F32{0, 0, 64, 64}, &atlas, grey, 0, 0, 0); },
     {800, 700, 864, 764}, {}, 160 * 112},
    {"a change under a blur redraws what it reads",
     [] { draw_rect(Vec4F32{620, 420, 630, 430}, grey, 0, 0, 0); draw_blur(Vec4F32{600, 400, 800, 500}, 10, 8); },
     [] { draw_rect(Vec4F32{620, 420, 630, 430}, Vec4F32{1, 0, 0, 1}, 0, 0, 0); draw_blur(Vec4F32{600, 400, 800, 500}, 10, 8); },
     {600 - 12, 400 - 12, 800 + 12, 500 + 12}, {}, 320 * 192},
  };
  for (ChangeCase &c : cases) {
    tiles = RDamageTiles{};
    collect(c.before);
    collect(c.before);
    RDamageList d = collect(c.after);
    ASSERT_FALSE(d.full) << c.name << " (changed " << d.changed_percent << "%)";
    EXPECT_GT(d.count, 0u) << c.name;
    expect_disjoint_inside(d);
    EXPECT_TRUE(covers(d, c.changed)) << c.name;
    EXPECT_TRUE(covers(d, c.changed_too)) << c.name;
    EXPECT_LE(r_damage_list_area(d, W, H), c.most_area) << c.name;
    RDamageList again = collect(c.after);
    EXPECT_EQ(again.count, 0u) << c.name << ": the same frame again changes nothing";
  }
}

// A blur's kept result: its key follows what lies under it, not what is drawn over it;
// while the result kept is the key's, a change over the blur redraws only itself, and
// a change under it (or no result kept) redraws everything the blur reads.
TEST_F(DamageTest, AKeptBlurResultSparesItsRegionUntilWhatLiesUnderChanges) {
  static const Vec4F32 panel = {600, 400, 800, 500};
  auto scene = [](Vec4F32 under, Vec4F32 over) {
    return [under, over] {
      draw_rect(Vec4F32{620, 420, 630, 430}, under, 0, 0, 0);
      draw_blur(panel, 16, 8);
      draw_rect(Vec4F32{700, 440, 709, 459}, over, 0, 0, 0);
    };
  };
  Vec4F32 red = {1, 0, 0, 1}, blue = {0, 0, 1, 1};
  s32 reach = r_damage_blur_reach(16);
  RDamageRect region = {600 - reach, 400 - reach, 800 + reach, 500 + reach};
  struct Case {
    const char *name;
    Vec4F32 under_after, over_after;
    b32 kept;          // the renderer holds the result of the first frame's key
    b32 same_key;      // the blur's key stays
    b32 whole_region;  // the damage covers everything the blur reads
  };
  Case cases[] = {
    {"a change over a kept blur redraws only itself", grey, blue, 1, 1, 0},
    {"a change under a kept blur redraws its region", red, red, 1, 0, 1},
    {"a change over a blur with nothing kept redraws its region", grey, blue, 0, 1, 1},
  };
  for (Case &c : cases) {
    tiles = RDamageTiles{};
    RDamageBlurs blurs = {};
    collect(scene(grey, red), W, H, &blurs);
    collect(scene(grey, red), W, H, &blurs);
    ASSERT_EQ(blurs.count, 1u) << c.name;
    u64 first_key = blurs.keys[0];
    EXPECT_NE(first_key, 0u) << c.name;
    blurs.held[0] = c.kept ? first_key : 0;
    RDamageList d = collect(scene(c.under_after, c.over_after), W, H, &blurs);
    ASSERT_FALSE(d.full) << c.name;
    expect_disjoint_inside(d);
    EXPECT_EQ(blurs.keys[0] == first_key, c.same_key) << c.name;
    EXPECT_TRUE(covers(d, RDamageRect{700, 440, 709, 459})) << c.name;
    EXPECT_EQ(covers(d, region), c.whole_region) << c.name;
    if (!c.whole_region) {
      EXPECT_LE(r_damage_list_area(d, W, H), 64u * 48u) << c.name;
    }
  }
}

// Scattered changes, more than the list holds: fewer, larger rectangles that still
// cover every change and never overlap; most of the window changed: whole.
TEST_F(DamageTest, ManyChangesCoarsenAndMostOfTheWindowIsWhole) {
  auto scattered = [](f32 alpha) {
    return [alpha] {
      for (int i = 0; i < 40; i += 1) {
        f32 x = (f32)((i * 211) % 1300), y = (f32)((i * 97) % 800);
        draw_rect(Vec4F32{x, y, x + 9, y + 19}, Vec4F32{1, 0, 0, alpha}, 0, 0, 0);
      }
    };
  };
  collect(scattered(0.5f));
  RDamageList d = collect(scattered(0.7f));
  if (!d.full) {
    EXPECT_LE(d.count, (u32)R_DAMAGE_MAX_RECTS);
    expect_disjoint_inside(d);
    for (int i = 0; i < 40; i += 1) {
      s32 x = (i * 211) % 1300, y = (i * 97) % 800;
      EXPECT_TRUE(covers(d, RDamageRect{x, y, x + 9, y + 19})) << i;
    }
  }
  collect(nullptr);
  RDamageList most = collect([] { draw_rect(Vec4F32{0, 0, 1300, 800}, Vec4F32{0, 0, 1, 0.5f}, 0, 0, 0); });
  EXPECT_TRUE(most.full);
}

TEST(DamageLists, UnionMergesAndFullWins) {
  RDamageList a = {}, b = {};
  a.count = 1;
  a.rects[0] = RDamageRect{0, 0, 10, 10};
  b.count = 1;
  b.rects[0] = RDamageRect{5, 5, 20, 20};
  RDamageList u = r_damage_list_union(a, b);
  EXPECT_FALSE(u.full);
  EXPECT_EQ(u.count, 2u);
  RDamageList inside = r_damage_list_union(a, a);
  EXPECT_EQ(inside.count, 1u);
  b.full = 1;
  EXPECT_TRUE(r_damage_list_union(a, b).full);
  RDamageList many = {};
  for (int i = 0; i < 3 * (int)R_DAMAGE_MAX_RECTS; i += 1) {
    RDamageList one = {};
    one.count = 1;
    one.rects[0] = RDamageRect{i * 40, i * 20, i * 40 + 10, i * 20 + 10};
    many = r_damage_list_union(many, one);
  }
  EXPECT_LE(many.count, (u32)R_DAMAGE_MAX_RECTS);
  for (int i = 0; i < 3 * (int)R_DAMAGE_MAX_RECTS; i += 1) EXPECT_TRUE(covers(many, RDamageRect{i * 40, i * 20, i * 40 + 10, i * 20 + 10}));
}
