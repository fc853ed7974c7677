// The Spawning card of a starting pane and the cursor sparks drawn above it,
// read back from the draw bucket and the text recorder.
#include "workspace_fake_host.h"
#include "workspace/pane_start_card.h"
#include "qor_core/draw/draw.h"
#include "terminal/surface.h"
#include "tests/render/draw_bucket_rects.h"
#include "tests/workspace/chrome_text_recorder.h"
#include <math.h>
#include <vector>

static const RectF32 kClient = {0, 0, 1380, 850};
static const Vec4F32 kSpark = {1, 0.5f, 0, 1};

struct StartCardTest : WorkspaceFixture {
  CursorTrail trail = {};
  Pane *pane = 0;
  f32 clock = 5;
  u64 now = 100000000;
  DrawBucket *bucket = 0;
  void SetUp() override {
    WorkspaceFixture::SetUp();
    text_recorder_install();
    pane = workspace_find_pane(ws, first_pane());
    settle(kClient);
    pane_rename(ws, pane->id, str8_lit("pwsh"));
    trail.springs = 1;
    trail.particles = 1;
    pane->surface->last_resize_us = 0;
    draw_frame_start_tag(0, 0);
    fresh_bucket();
  }
  void TearDown() override {
    draw_bucket_pop();
    text_recorder_remove();
    WorkspaceFixture::TearDown();
  }
  void fresh_bucket(void) {
    if (bucket) draw_bucket_pop();
    bucket = draw_bucket_new();
    draw_bucket_push(bucket);
    text_draws.clear();
  }
  // One frame of the overlay with the cursor at (col, row).
  void frame(b32 starting, b32 focused, s32 col, s32 row) {
    pane->surface->cursor_x = col;
    pane->surface->cursor_y = row;
    CursorTrailInput in = {};
    in.pane = pane;
    in.origin = Vec2F32{10, 40};
    in.cell_width = 9;
    in.cell_height = 18;
    in.opacity = 1;
    in.panel_opacity = 1;
    in.dt = 1.f / 60;
    in.now_us = now;
    in.animation_length = 0.15f;
    in.short_animation_length = 0.04f;
    in.trail_size = 1;
    in.color = kSpark;
    in.clock = &clock;
    PaneStartOverlay o = {};
    o.starting = starting;
    o.scale = 1;
    o.opacity = 1;
    o.clock = clock;
    if (focused) {
      o.trail = &trail;
      o.trail_input = &in;
    }
    pane_draw_start_overlay(pane, kClient, &o);
    now += 16667;
  }
};

static b32 is_card_fill(const RectInstance &r) {
  return fabsf(r.color00.x - 0.1f) < 1e-4f && fabsf(r.color00.y - 0.1f) < 1e-4f && fabsf(r.color00.z - 0.12f) < 1e-4f;
}
static b32 is_spark(const RectInstance &r) {
  return fabsf(r.color00.x - kSpark.x) < 1e-4f && fabsf(r.color00.y - kSpark.y) < 1e-4f && fabsf(r.color00.z) < 1e-4f;
}

// A cursor that jumps while the pane starts throws sparks over the card, not under it.
TEST_F(StartCardTest, SparksAreDrawnAboveTheSpawningCard) {
  const struct { const char *name; b32 starting, focused; b32 card, sparks; } cases[] = {
    {"starting, focused", 1, 1, 1, 1},
    {"running, focused", 0, 1, 0, 1},
    {"starting, not focused", 1, 0, 1, 0},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    trail = CursorTrail{};
    trail.springs = 1;
    trail.particles = 1;
    for (auto &p : pane->particles) p.life = 0;
    for (u32 i = 0; i < 30; i += 1) frame(c.starting, 1, 0, 0);
    fresh_bucket();
    frame(c.starting, c.focused, 40, 12);   // a jump of 12 rows throws sparks
    std::vector<RectInstance> rects = bucket_rects(bucket);
    s32 last_card = -1, first_spark = -1;
    for (u32 i = 0; i < rects.size(); i += 1) {
      if (is_card_fill(rects[i])) last_card = (s32)i;
      if (is_spark(rects[i]) && first_spark < 0) first_spark = (s32)i;
    }
    EXPECT_EQ(last_card >= 0, c.card);
    EXPECT_EQ(first_spark >= 0, c.sparks);
    EXPECT_EQ(drawn_text("Spawning pwsh...") != 0, c.card);
    if (c.card && c.sparks) {
      EXPECT_LT(last_card, first_spark) << "the sparks come after the card";
    }
  }
}

// The card's geometry and its dot's pulse at a given clock.
TEST_F(StartCardTest, CardGeometryAndPulse) {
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
    EXPECT_FLOAT_EQ(t->at.y, floorf(cy + (0.75f - 0.25f) * size / 2));
  }
}
