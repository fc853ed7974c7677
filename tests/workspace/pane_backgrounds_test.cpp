// Cell background runs of a terminal row, read back from the draw bucket: runs of
// one colour merge, and colours listed as see-through take the background opacity.
#include "workspace/pane_backgrounds.h"
#include "terminal/surface.h"
#include "appearance/theme.h"
#include "qor_core/draw/draw.h"
#include "tests/render/draw_bucket_rects.h"
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <vector>

// Feeds escape sequences to a small surface, draws the cell backgrounds of one row and compares
// the resulting rectangles with the expected runs. Bytes must be fed and synced before painting,
// and a draw frame must be started before the first bucket is made. One bucket stays pushed from
// SetUp to TearDown; each painting swaps it for an empty one, which keeps the pushes and pops
// balanced. The paint record points at the fixture's see_through array, so tests change the list
// in place and set only its count.
struct PaneBackgroundsTest : testing::Test {
  Arena *arena = 0;
  Theme theme = {};
  TerminalSurface *surface = 0;
  DrawBucket *bucket = 0;
  f32 see_through[PANE_SEE_THROUGH_MAX][4] = {};
  PaneBackgroundPaint paint = {};
  void SetUp() override {
    arena = arena_alloc();
    theme_init_gruvbox_dark(&theme);
    surface = surface_create(arena, 20, 2, theme);
    ASSERT_NE(surface, nullptr);
    draw_frame_start_tag(0, 0);
    bucket = draw_bucket_new();
    draw_bucket_push(bucket);
    paint.theme_bg = theme.bg;
    paint.background_opacity = 0.6f;
    paint.see_through = see_through;
  }
  void TearDown() override {
    draw_bucket_pop();
    surface_destroy(surface);
    arena_destroy(arena);
  }
  void feed(const char *bytes) {
    surface_feed_conpty(surface, (const u8 *)bytes, strlen(bytes));
    surface_sync(surface);
  }
  std::vector<RectInstance> paint_row(void) {
    // A fresh bucket for each call, so rectangles from an earlier painting are not counted again.
    draw_bucket_pop();
    bucket = draw_bucket_new();
    draw_bucket_push(bucket);
    pane_draw_cell_backgrounds(surface, &paint, 6, 9, 18, 0, 4, 1000);
    return bucket_rects(bucket);
  }
};

// Columns 0-2 red, 3-4 blue, 5 red again, the rest the default background.
static const char kRow[] = "\x1b[H\x1b[48;2;200;0;0mabc\x1b[48;2;0;0;200mde\x1b[48;2;200;0;0mf\x1b[0m";

TEST_F(PaneBackgroundsTest, SeeThroughColoursTakeTheBackgroundOpacity) {
  feed(kRow);
  const f32 red[4] = {200 / 255.f, 0, 0, 1}, blue[4] = {0, 0, 200 / 255.f, 1};
  const f32 near_red[4] = {200 / 255.f + 0.002f, 0, 0, 1};
  // Comparisons with NaN are false, so a match written as "no channel differs by more than the
  // tolerance" would accept this entry for every colour.
  const f32 nan_entry[4] = {NAN, NAN, NAN, NAN};
  struct Case {
    const char *name;
    std::vector<const f32 *> list;
    u32 count_override;  // 0: the list's size
    f32 red_alpha, blue_alpha;
  };
  const Case cases[] = {
    {"no list", {}, 0, 1, 1},
    {"red listed", {red}, 0, 0.6f, 1},
    {"both listed, after others", {near_red, nan_entry, blue, red}, 0, 0.6f, 0.6f},
    {"off by more than 0.001", {near_red}, 0, 1, 1},
    {"a NaN entry matches nothing", {nan_entry}, 0, 1, 1},
    {"entries past the count are not read", {blue, red}, 1, 1, 0.6f},
    {"a count above the room reads only the room", {red}, 1000, 0.6f, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, the blue that the third case leaves at index 2 would still be there for the
    // last case, whose count covers the whole array, and blue would turn see-through.
    memset(see_through, 0, sizeof(see_through));
    for (u32 i = 0; i < c.list.size(); i += 1) memcpy(see_through[i], c.list[i], sizeof(see_through[i]));
    paint.see_through_count = c.count_override ? c.count_override : (u32)c.list.size();
    std::vector<RectInstance> rects = paint_row();
    // The two red stretches stay separate because blue lies between them; only neighbouring cells
    // merge.
    ASSERT_EQ(rects.size(), 3u) << "red run, blue run, red cell";
    // Column c starts at 6 + 9c: three red cells end at 33, two blue ones at 51 and the last red
    // one at 60.
    const struct { f32 x0, x1, r, b, alpha; } want[] = {
      {6, 33, red[0], 0, c.red_alpha}, {33, 51, 0, blue[2], c.blue_alpha}, {51, 60, red[0], 0, c.red_alpha}};
    for (u32 i = 0; i < 3; i += 1) {
      EXPECT_FLOAT_EQ(rects[i].dst_rect_px.x, want[i].x0);
      // z and w hold the right and bottom edges, not a width and height: the row starts at 4 and
      // ends at 4 + 18 = 22.
      EXPECT_FLOAT_EQ(rects[i].dst_rect_px.z, want[i].x1);
      EXPECT_FLOAT_EQ(rects[i].dst_rect_px.y, 4);
      EXPECT_FLOAT_EQ(rects[i].dst_rect_px.w, 22);
      EXPECT_NEAR(rects[i].color00.x, want[i].r, 1e-3);
      EXPECT_NEAR(rects[i].color00.z, want[i].b, 1e-3);
      EXPECT_FLOAT_EQ(rects[i].color00.w, want[i].alpha);
    }
  }
}

// The theme background never paints, listed or not; an inverse cell paints its
// foreground and is matched by that colour.
TEST_F(PaneBackgroundsTest, ThemeBackgroundNeverPaintsAndInverseUsesTheForeground) {
  feed("\x1b[H\x1b[48;2;40;40;40mab\x1b[0m\x1b[7;38;2;0;0;200mcd\x1b[0m");
  memcpy(see_through[0], &theme.bg, sizeof(see_through[0]));
  // Red and green stay at the zero they were initialised with, so this entry is the inverse cells'
  // blue.
  see_through[1][2] = 200 / 255.f;
  see_through[1][3] = 1;
  paint.see_through_count = 2;
  // Built from the same 40s as the fed colour, so the first two cells count as theme background.
  paint.theme_bg = Vec4F32{40 / 255.f, 40 / 255.f, 40 / 255.f, 1};
  std::vector<RectInstance> rects = paint_row();
  // Neither the theme-coloured cells nor the untouched rest of the row leaves a rectangle, only
  // the inverse pair, from 6 + 2 * 9 = 24 to 42.
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_FLOAT_EQ(rects[0].dst_rect_px.x, 24);
  EXPECT_FLOAT_EQ(rects[0].dst_rect_px.z, 42);
  EXPECT_NEAR(rects[0].color00.z, 200 / 255.f, 1e-3);
  EXPECT_FLOAT_EQ(rects[0].color00.w, 0.6f);
}
