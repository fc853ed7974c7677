// The Spawning card of a starting pane, read back from the draw bucket and the
// text recorder (the sparks drawn above it: pane_draw_test.cpp).
#include "workspace_fake_host.h"
#include "workspace/pane_start_card.h"
#include "qor_core/draw/draw.h"
#include "tests/render/draw_bucket_rects.h"
#include "tests/workspace/chrome_text_recorder.h"
#include <math.h>
#include <vector>

// Checks the card drawn for a starting pane by reading back its recorded rectangles and text.
// SetUp installs the text recorder and starts a draw frame before pushing the first bucket. Each
// case then renames the pane, takes a fresh bucket and draws into it, and TearDown undoes the
// setup in reverse.
struct StartCardTest : WorkspaceFixture {
  Pane *pane = 0;
  DrawBucket *bucket = 0;
  void SetUp() override {
    WorkspaceFixture::SetUp();
    text_recorder_install();
    pane = workspace_find_pane(ws, first_pane());
    draw_frame_start_tag(0, 0);
    fresh_bucket();
  }
  void TearDown() override {
    draw_bucket_pop();
    text_recorder_remove();
    WorkspaceFixture::TearDown();
  }
  void fresh_bucket(void) {
    // Popping the previous bucket first keeps exactly one pushed, which the single pop in TearDown
    // relies on.
    if (bucket) draw_bucket_pop();
    bucket = draw_bucket_new();
    draw_bucket_push(bucket);
    text_draws.clear();
  }
};

// The card's geometry and its dot's pulse at a given clock.
TEST_F(StartCardTest, CardGeometryAndPulse) {
  // The odd size puts the true centre at 400.5, 250.5, so the expected 400, 250 also checks that
  // it is rounded down.
  RectF32 r = rect_make(100, 50, 701, 451);
  const struct { f32 scale, clock; const char *title; Vec4F32 dot; } cases[] = {
    {1, 0, "pwsh", {250 / 255.f, 189 / 255.f, 47 / 255.f, 0.7f}},
    {1.5f, 0.2617994f, "Ubuntu (WSL)", {23 / 255.f, 147 / 255.f, 209 / 255.f, 1.0f}},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.title);
    pane_rename(ws, pane->id, str8_cstring(c.title));
    fresh_bucket();
    pane_draw_spawning_card(pane, r, c.scale, 1, c.clock, FontTag{});
    std::vector<RectInstance> rects = bucket_rects(bucket);
    ASSERT_EQ(rects.size(), 3u);
    f32 s = c.scale, cx = 400, cy = 250, w = floorf(280 * s), h = floorf(36 * s);
    EXPECT_FLOAT_EQ(rects[0].dst_rect_px.x, cx - w / 2);
    // Here w is the bottom edge, not a height: 250 + 36 / 2 = 268 at scale 1.
    EXPECT_FLOAT_EQ(rects[0].dst_rect_px.w, cy + h / 2);
    EXPECT_FLOAT_EQ(rects[2].dst_rect_px.x, cx - w / 2 + 16 * s);
    EXPECT_NEAR(rects[2].color00.x, c.dot.x, 1e-4);
    EXPECT_NEAR(rects[2].color00.z, c.dot.z, 1e-4);
    EXPECT_NEAR(rects[2].color00.w, c.dot.w, 1e-4);
    std::string want = std::string("Spawning ") + c.title + "...";
    const TextDraw *t = drawn_text(want);
    ASSERT_NE(t, nullptr);
    f32 size = floorf(11 * s);
    EXPECT_FLOAT_EQ(t->at.x, cx - w / 2 + 32 * s);
    // At scale 1.5 the size is floor(16.5) = 16, giving a baseline of 250 + 4 = 254.
    EXPECT_FLOAT_EQ(t->at.y, floorf(cy + (0.75f - 0.25f) * size / 2));
  }
}
