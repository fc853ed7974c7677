// The cursor trail: typing against jump lengths, the pinned leading corners,
// the trail size, sparks (the whole part of 0.7 d plus the carried fraction,
// at most 48 alive), the reset after a resize, the shapes, hidden and
// scrolled-back cursors, the springs switch and the pulse of the drawn quad; the
// cursor of a restored pane at its new prompt, and no cursor outside its pane.
#include "workspace_fake_host.h"
#include "workspace/cursor_trail.h"
#include "workspace/pane_draw.h"
#include "qor_core/draw/draw.h"
#include "terminal/surface.h"
#include <math.h>
#include <vector>

static const RectF32 kClient = {0, 0, 1380, 850};
static const f32 kCw = 9, kCh = 18;

struct TrailTest : WorkspaceFixture {
  CursorTrail trail = {};
  Pane *pane = 0;
  f32 clock = 5;
  u64 now = 100000000;
  f32 trail_size = 1;
  u32 shape_setting = 0;
  DrawBucket *bucket = 0;
  void SetUp() override {
    WorkspaceFixture::SetUp();
    pane = workspace_find_pane(ws, first_pane());
    settle(kClient);
    trail.springs = 1;
    trail.particles = 1;
    pane->surface->last_resize_us = 0;
    draw_frame_start_tag(0, 0);
    bucket = draw_bucket_new();
    draw_bucket_push(bucket);
  }
  void TearDown() override {
    draw_bucket_pop();
    WorkspaceFixture::TearDown();
  }
  // One frame of the trail with the cursor at (col, row).
  // The step's input for the pane with its grid at (10, 40).
  CursorTrailInput step_input(f32 dt) {
    CursorTrailInput in = {};
    in.pane = pane;
    in.origin = Vec2F32{10, 40};
    in.cell_width = kCw;
    in.cell_height = kCh;
    in.panel_opacity = 1;
    in.dt = dt;
    in.now_us = now;
    in.shape_setting = shape_setting;
    in.animation_length = 0.15f;
    in.short_animation_length = 0.04f;
    in.trail_size = trail_size;
    in.clock = &clock;
    return in;
  }
  void step(s32 col, s32 row, f32 dt = 1.f / 60) {
    pane->surface->cursor_x = col;
    pane->surface->cursor_y = row;
    CursorTrailInput in = step_input(dt);
    cursor_trail_step(&trail, &in);
    now += 16667;   // frames come a sixtieth of a second apart
  }
  void settle_at(s32 col, s32 row) {
    for (u32 i = 0; i < 120; i += 1) step(col, row);
  }
  u32 sparks_alive(void) {
    u32 n = 0;
    for (auto &p : pane->particles) n += p.life > 0;
    return n;
  }
};

static b32 corner_at_target(const Spring2 &c) { return c.position_x == c.target_x && c.position_y == c.target_y; }

TEST_F(TrailTest, TypingIsQuickAndJumpsTrailBehindTheLeadingCorners) {
  const f32 full = 0.15f, pinned = 0.35f * 0.15f;
  const struct {
    const char *name;
    s32 c0, r0, c1, r1;
    f32 trail;
    f32 length[4];   // top-left, top-right, bottom-right, bottom-left
  } cases[] = {
    {"typing one cell", 5, 3, 6, 3, 1, {0.04f, 0.04f, 0.04f, 0.04f}},
    {"two cells is still typing", 5, 3, 7, 3, 1, {0.04f, 0.04f, 0.04f, 0.04f}},
    {"a backspace", 5, 3, 4, 3, 1, {0.04f, 0.04f, 0.04f, 0.04f}},
    {"jump right", 5, 3, 8, 3, 1, {full, 0, pinned, full}},
    {"jump down", 5, 3, 5, 6, 1, {full, full, 0, pinned}},
    {"jump left", 8, 3, 5, 3, 1, {pinned, full, full, 0}},
    {"jump up", 5, 6, 5, 3, 1, {0, pinned, full, full}},
    {"no trail: every corner the full length", 5, 3, 8, 3, 0, {full, full, full, full}},
    {"half a trail", 5, 3, 8, 3, 0.5f, {full, 0.5f * full, (1 - 0.65f * 0.5f) * full, full}},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    trail_size = c.trail;
    settle_at(c.c0, c.r0);
    clock = 5;
    step(c.c1, c.r1);
    EXPECT_EQ(clock, 0) << "a moved cursor restarts its pulse";
    for (u32 k = 0; k < 4; k += 1) {
      EXPECT_NEAR(trail.corners[k].stiffness, c.length[k], 1e-5f) << "corner " << k;
      if (c.length[k] == 0) {
        EXPECT_TRUE(corner_at_target(trail.corners[k])) << "corner " << k << " snaps";
      }
    }
    // The targets are the new cell's corners.
    EXPECT_FLOAT_EQ(trail.corners[CursorCorner_TopLeft].target_x, 10 + c.c1 * kCw);
    EXPECT_FLOAT_EQ(trail.corners[CursorCorner_BottomRight].target_y, 40 + (c.r1 + 1) * kCh);
  }
  // A diagonal jump pins nothing: the corner ahead snaps, the one behind trails fully.
  trail_size = 1;
  settle_at(5, 3);
  step(9, 7);
  EXPECT_EQ(trail.corners[CursorCorner_BottomRight].stiffness, 0);
  EXPECT_NEAR(trail.corners[CursorCorner_TopLeft].stiffness, full, 1e-6f);
  EXPECT_GT(trail.corners[CursorCorner_TopRight].stiffness, 0);
}

TEST_F(TrailTest, CornersArriveAndStop) {
  settle_at(2, 2);
  step(30, 2);
  // The trailing corners are still on their way; after the animation all are home.
  EXPECT_LT(trail.corners[CursorCorner_TopLeft].position_x, trail.corners[CursorCorner_TopLeft].target_x - 50);
  f32 prev = trail.corners[CursorCorner_TopLeft].position_x;
  for (u32 i = 0; i < 4; i += 1) {
    step(30, 2);
    EXPECT_GT(trail.corners[CursorCorner_TopLeft].position_x, prev);
    prev = trail.corners[CursorCorner_TopLeft].position_x;
  }
  for (u32 i = 0; i < 60; i += 1) step(30, 2);
  for (u32 k = 0; k < 4; k += 1) EXPECT_TRUE(corner_at_target(trail.corners[k])) << k;
  EXPECT_FLOAT_EQ(trail.corners[CursorCorner_TopLeft].position_x, 10 + 30 * kCw);

  // With the springs switch off the quad jumps at once.
  trail.springs = 0;
  step(3, 9);
  for (u32 k = 0; k < 4; k += 1) EXPECT_TRUE(corner_at_target(trail.corners[k])) << k;
}

TEST_F(TrailTest, SparksFollowTheJumpAndAreCapped) {
  settle_at(0, 0);
  ASSERT_EQ(sparks_alive(), 0u);
  const struct {
    const char *name;
    s32 row;              // a jump down from the previous row
    u32 thrown;           // counter after the jump
    f32 carry;
  } cases[] = {
    {"one row: 0.7, nothing yet", 1, 0, 0.7f},
    {"another row: 1.4, one spark", 2, 1, 0.4f},
    {"ten rows: 7 + 0.4", 12, 8, 0.4f},
    {"a hundred rows: 70.4 more, only 48 kept", 112, 78, 0.4f},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    u32 before = pane->particle_counter;
    now += 1000000;   // jumps a second apart: navigation, not output
    step(0, c.row, 0);
    EXPECT_EQ(pane->particle_counter, c.thrown);
    EXPECT_NEAR(pane->spawn_remainder, c.carry, 1e-4f);
    EXPECT_LE(sparks_alive(), (u32)PANE_PARTICLES);
    if (c.thrown > before) {
      // The last spark thrown sits at the new place with the longest life.
      const PaneParticle &last = pane->particles[(c.thrown - 1) % PANE_PARTICLES];
      EXPECT_FLOAT_EQ(last.y, 40 + c.row * kCh);
      EXPECT_FLOAT_EQ(last.life, 0.5f);
    }
  }
  EXPECT_EQ(sparks_alive(), (u32)PANE_PARTICLES);
  // They fade within half a second and move only while stepped.
  for (u32 i = 0; i < 31; i += 1) step(0, 112);
  EXPECT_EQ(sparks_alive(), 0u);
  EXPECT_FALSE(cursor_sparks_alive(pane));

  // With the particles switch off nothing is thrown.
  trail.particles = 0;
  step(0, 2, 0);
  EXPECT_EQ(pane->particle_counter, 78u);
}

// Fast output moves the cursor far every frame: only the first jump of such a
// run trails and throws sparks; the rest snap, so nothing streaks across the
// window. Short moves (a held arrow key, typing) keep their animation.
TEST_F(TrailTest, FarJumpsEveryFrameSnapWithoutSparks) {
  settle_at(0, 0);
  step(60, 20);
  EXPECT_FALSE(corner_at_target(trail.corners[CursorCorner_TopLeft])) << "a lone jump trails";
  u32 thrown = pane->particle_counter;
  EXPECT_GT(thrown, 0u);
  const struct {
    s32 col, row;
  } output[] = {{0, 21}, {70, 21}, {0, 22}, {5, 2}, {80, 30}};
  for (auto &o : output) {
    step(o.col, o.row);
    for (u32 k = 0; k < 4; k += 1) EXPECT_TRUE(corner_at_target(trail.corners[k])) << o.col << "," << o.row << " corner " << k;
    EXPECT_EQ(pane->particle_counter, thrown) << "output throws no sparks";
  }
  // A held arrow key: one row a frame still animates.
  settle_at(10, 5);
  for (s32 r = 6; r < 10; r += 1) {
    step(10, r);
    EXPECT_FALSE(corner_at_target(trail.corners[CursorCorner_TopLeft])) << "row " << r;
  }
  // After a pause the next far jump trails again.
  settle_at(10, 10);
  now += 1000000;
  step(70, 30);
  EXPECT_FALSE(corner_at_target(trail.corners[CursorCorner_TopLeft]));
}

// No mark outlives the text under it. Output written by the terminal (not set
// by hand): a jump across rows that output has just written draws neither trail
// nor sparks, even after a pause; sparks and a moving trail over a row that
// output rewrites go out at once while sparks elsewhere live on; a typed
// character echoing under the cursor keeps the typing animation.
TEST_F(TrailTest, OutputLeavesNoTrailOrSparksOverItsText) {
  auto output = [&](const char *text) {
    fake_feed(pane, text);
    surface_sync(pane->surface);
    step(pane->surface->cursor_x, pane->surface->cursor_y);
  };
  auto spark_rows = [&](u32 *on_row, s32 row) {
    u32 alive = 0;
    *on_row = 0;
    for (auto &p : pane->particles) {
      if (p.life <= 0) continue;
      alive += 1;
      *on_row += (s32)floorf((p.y - 40) / kCh) == row;
    }
    return alive;
  };
  output("\x1b[H");
  settle_at(0, 0);
  now += 1000000;
  u32 thrown = pane->particle_counter;
  output("\r\nfirst line of output\r\nsecond line\r\nthird");
  ASSERT_EQ(pane->surface->cursor_y, 3);
  for (u32 k = 0; k < 4; k += 1) EXPECT_TRUE(corner_at_target(trail.corners[k])) << "corner " << k;
  EXPECT_EQ(pane->particle_counter, thrown) << "output throws no sparks";

  // Navigation (the cursor moves, no text changes) trails and throws sparks...
  output("\x1b[H");
  settle_at(0, 0);
  now += 1000000;
  output("\x1b[21;61H");
  ASSERT_FALSE(corner_at_target(trail.corners[CursorCorner_TopLeft])) << "a jump over unchanged rows trails";
  u32 on_row = 0;
  ASSERT_GT(spark_rows(&on_row, 10), 0u);
  // ...until output rewrites a row under them; the cursor itself stays put.
  u32 before = spark_rows(&on_row, 10);
  output("\x1b" "7\x1b[11;1Hrewritten row eleven\x1b" "8");
  u32 after = spark_rows(&on_row, 10);
  EXPECT_EQ(on_row, 0u) << "no spark over the rewritten row";
  EXPECT_GT(after, 0u) << "sparks over other rows live on";
  EXPECT_LT(after, before);
  for (u32 k = 0; k < 4; k += 1) EXPECT_TRUE(corner_at_target(trail.corners[k])) << "corner " << k;

  // Typing: the echo changes the cursor's row, the corners still glide.
  output("\x1b[4;6H");
  settle_at(5, 3);
  output("a");
  ASSERT_EQ(pane->surface->cursor_x, 6);
  EXPECT_FALSE(corner_at_target(trail.corners[CursorCorner_TopLeft])) << "typing keeps its animation";
}

TEST_F(TrailTest, AResizeResetsWithoutATrailFor250ms) {
  settle_at(4, 4);
  pane->surface->last_resize_us = now - 100000;
  step(40, 20);
  for (u32 k = 0; k < 4; k += 1) EXPECT_TRUE(corner_at_target(trail.corners[k])) << k;
  EXPECT_EQ(sparks_alive(), 0u) << "a reset throws no sparks";
  pane->surface->last_resize_us = now - 260000;
  step(4, 4);
  EXPECT_FALSE(corner_at_target(trail.corners[CursorCorner_BottomLeft]));
  EXPECT_GT(sparks_alive(), 0u);
}

TEST_F(TrailTest, ShapesHiddenAndScrolledBack) {
  const struct {
    const char *name;
    u32 setting, terminal;
    f32 w, h, dy;
  } cases[] = {
    {"the terminal's block", 0, 0, kCw, kCh, 0},
    {"the terminal's bar", 0, 1, kCw / 8, kCh, 0},
    {"the terminal's underline", 0, 2, kCw, kCh / 8, kCh - kCh / 8},
    {"forced block", 1, 1, kCw, kCh, 0},
    {"forced bar", 2, 0, kCw / 8, kCh, 0},
    {"forced underline", 3, 0, kCw, kCh / 8, kCh - kCh / 8},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    shape_setting = c.setting;
    pane->surface->cursor_shape = (i32)c.terminal;
    settle_at(3, 1);
    const Spring2 *k = trail.corners;
    EXPECT_FLOAT_EQ(k[CursorCorner_TopLeft].position_y, 40 + kCh + c.dy);
    EXPECT_FLOAT_EQ(k[CursorCorner_TopRight].position_x - k[CursorCorner_TopLeft].position_x, c.w);
    EXPECT_FLOAT_EQ(k[CursorCorner_BottomLeft].position_y - k[CursorCorner_TopLeft].position_y, c.h);
    EXPECT_EQ(trail.drawn, 1u);
  }
  shape_setting = 0;
  pane->surface->cursor_shape = 0;
  Spring2 before = trail.corners[0];
  pane->surface->cursor_visible = 0;
  step(20, 20);
  EXPECT_EQ(trail.drawn, 0u);
  EXPECT_EQ(trail.corners[0].target_x, before.target_x) << "a hidden cursor is not stepped";
  pane->surface->cursor_visible = 1;
  pane->surface->rows_scrolled_back = 3;
  step(20, 20);
  EXPECT_EQ(trail.drawn, 0u);
  pane->surface->rows_scrolled_back = 0;
  step(20, 20);
  EXPECT_EQ(trail.drawn, 1u);
}

TEST_F(TrailTest, QuadPulsesBetween35And100Percent) {
  const struct {
    f32 clock, pulse;
  } cases[] = {
    {0, 1}, {0.5f, 0.35f}, {0.25f, 0.675f}, {1, 1}, {0.74f, 0.35f + 0.65f * (cosf(2 * 3.14159265f * 0.7f) * 0.5f + 0.5f)},
  };
  for (auto &c : cases) EXPECT_NEAR(cursor_pulse(c.clock), c.pulse, 1e-4f) << c.clock;
  EXPECT_EQ(cursor_pulse(0.26f), cursor_pulse(0.25f)) << "drawn in steps of 1/20 s";

  settle_at(6, 2);
  for (f32 t : {0.f, 0.5f}) {
    draw_bucket_pop();
    bucket = draw_bucket_new();
    draw_bucket_push(bucket);
    workspace_draw_cursor_at(&trail, ws, Vec4F32{1, 0.5f, 0, 0.8f}, t, 0);
    std::vector<RectInstance> rects;
    for (RenderPass *pass = bucket->passes.first; pass; pass = pass->next) {
      for (UiBatchGroup *g = ((UiBatchGroupList *)pass->params)->first; g; g = g->next) {
        for (RenderBatchChunk *ch = g->batches.first; ch; ch = ch->next) {
          for (u64 at = 0; at + sizeof(RectInstance) <= ch->used_bytes; at += sizeof(RectInstance)) {
            RectInstance r;
            memcpy(&r, ch->data + at, sizeof(r));
            rects.push_back(r);
          }
        }
      }
    }
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_NEAR(rects[0].color00.w, 0.8f * cursor_pulse(t), 1e-5f);
    // The box around the corners: the cursor cell.
    EXPECT_FLOAT_EQ(rects[0].dst_rect_px.x, 10 + 6 * kCw);
    EXPECT_FLOAT_EQ(rects[0].dst_rect_px.y, 40 + 2 * kCh);
    EXPECT_FLOAT_EQ(rects[0].dst_rect_px.w, 40 + 3 * kCh);
  }
  // Another pane focused: the quad belongs to nobody.
  workspace_split(ws, Split_Tab, str8_empty(), str8_empty(), 0, str8_empty());
  draw_bucket_pop();
  bucket = draw_bucket_new();
  draw_bucket_push(bucket);
  workspace_draw_cursor_at(&trail, ws, Vec4F32{1, 1, 1, 1}, 0, 0);
  EXPECT_EQ(bucket->passes.first, nullptr);
}

// The frame's step places the trail on the grid pane drawing will draw: the
// focused pane's grid origin, shifted with a session slide; a pane that is not
// drawn (outside the clip, showing its failure card) or a hidden cursor gives
// no cursor this frame.
TEST_F(TrailTest, FrameStepFollowsTheGridThePaneIsDrawnAt) {
  Vec2F32 o = pane_grid_origin(entry(pane->id)->rect, 1);
  const Vec4F32 full = {0, 0, 1380, 850};
  const struct {
    const char *name;
    f32 offset;
    Vec4F32 clip;
    b32 failed, hidden, drawn;
  } cases[] = {
    {"in place", 0, full, 0, 0, 1},
    {"sliding", 120, full, 0, 0, 1},
    {"outside the clip", 0, {2000, 0, 3000, 850}, 0, 0, 0},
    {"failure card", 0, full, 1, 0, 0},
    {"cursor hidden", 0, full, 0, 1, 0},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    pane->surface->cursor_x = 4;
    pane->surface->cursor_y = 2;
    pane->surface->cursor_visible = !c.hidden;
    pane->start_state = c.failed ? PaneStart_Failed : PaneStart_Running;
    trail.drawn = 1;   // from the last frame
    CursorTrailFrame frame = {c.clip, c.offset, 1, step_input(1.f / 60)};
    cursor_trail_frame_step(&trail, ws, &frame);
    EXPECT_EQ(trail.drawn, c.drawn);
    if (!c.drawn) continue;
    EXPECT_EQ(trail.pane_id, pane->id);
    EXPECT_FLOAT_EQ(trail.corners[CursorCorner_TopLeft].target_x, o.x + 4 * kCw);
    EXPECT_FLOAT_EQ(trail.corners[CursorCorner_TopLeft].target_y, o.y + c.offset + 2 * kCh);
  }
}

// A restored pane whose screen was full: once its new shell has written, the
// saved lines stay in view above the new prompt, and the cursor is drawn at that
// prompt (before and after a key), not hidden as in a view the user scrolled back.
TEST_F(TrailTest, ARestoredPaneShowsItsCursorAtTheNewPrompt) {
  TerminalSurface *surface = pane->surface;
  std::string saved;
  for (u32 i = 0; i < 3 * surface->rows; i += 1) saved += "saved " + std::to_string(i) + "\r\n";
  saved += "C:\\old>";
  fake_feed(pane, saved.c_str());
  uint8_t *bytes = 0;
  size_t length = 0;
  ASSERT_EQ(ghostty_snapshot_encode_alloc(surface->vt->terminal, 0, &bytes, &length), GHOSTTY_SUCCESS);
  ASSERT_TRUE(surface_restore_snapshot(surface, bytes, length, 0));
  ghostty_free(0, bytes, length);
  pane->restored_screen = 1;
  FakeSession *session = fake_session(pane);
  session->starting = 0;
  session->running = 1;
  session->output = "\x1b[2J\x1b[m\x1b[H\x1b]0;cmd\x07Microsoft Windows 10.0.18362\r\n\r\nC:\\new>";
  workspace_pump(ws);
  ASSERT_EQ(pane->restored_screen, 0u);
  ASSERT_GT(surface->rows_scrolled_back, 0) << "the saved lines are in view above the new output";

  Vec2F32 o = pane_grid_origin(entry(pane->id)->rect, 1);
  CursorTrailFrame frame = {Vec4F32{0, 0, 1380, 850}, 0, 1, step_input(1.f / 60)};
  for (const char *typed : {"", "d"}) {
    SCOPED_TRACE(*typed ? "after a key" : "before any key");
    if (*typed) {
      surface_scroll_for_input(surface);
      fake_feed(pane, typed);
    }
    cursor_trail_frame_step(&trail, ws, &frame);
    ASSERT_EQ(trail.drawn, 1u);
    ASSERT_GE(surface->cursor_y, 1);
    std::string row;
    for (u32 c = 0; c < surface->cols; c += 1) {
      SurfaceCell *cell = surface_cell_at(surface, c, surface->cursor_y - surface->rows_scrolled_back);
      ASSERT_NE(cell, nullptr);
      row += (char)cell->codepoint;
    }
    EXPECT_EQ(row.rfind(std::string("C:\\new>") + typed, 0), 0u) << "the cursor's row is the new prompt";
    EXPECT_FLOAT_EQ(trail.corners[CursorCorner_TopLeft].target_x, o.x + (f32)surface->cursor_x * kCw);
    EXPECT_FLOAT_EQ(trail.corners[CursorCorner_TopLeft].target_y, o.y + (f32)surface->cursor_y * kCh);
  }
}

// Sixteen panes in a short window leave each pane a single row: a cursor below
// that row (a terminal that has not taken the pane's new height yet) would lie
// over the tab strip of the pane underneath. The quad (and the sparks) are drawn
// only inside the pane's own rectangle.
TEST_F(TrailTest, NoCursorIsDrawnOutsideItsPane) {
  // Two columns of eight panels.
  u32 first = pane->id;
  for (u32 column = 0; column < 2; column += 1) {
    if (column) {
      ASSERT_TRUE(workspace_focus_pane_by_id(ws, first));
      ASSERT_NE(workspace_split(ws, Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty()), 0u);
    }
    for (int i = 0; i < 7; i += 1) {
      ASSERT_NE(workspace_split(ws, Split_Horizontal, str8_empty(), str8_empty(), 0, str8_empty()), 0u);
    }
  }
  const RectF32 client = {0, 0, 1000, 340};
  settle(client);
  ASSERT_EQ(ws->pane_count, 16u);
  pane = workspace_focused_pane(ws);
  const LayoutPaneEntry *e = entry(pane->id);
  ASSERT_NE(e, nullptr);
  RectF32 r = e->rect;
  ASSERT_LT(r.y1 - r.y0, 2 * kCh) << "a pane of one row";
  pane->surface->last_resize_us = 0;
  const Vec4F32 drawn_in = {0, 0, 1000, 340};
  for (s32 row : {0, 1, 3}) {
    SCOPED_TRACE(row);
    pane->surface->cursor_x = 2;
    pane->surface->cursor_y = row;
    pane->surface->cursor_visible = 1;
    for (u32 i = 0; i < 60; i += 1) {
      CursorTrailFrame frame = {drawn_in, 0, 1, step_input(1.f / 60)};
      cursor_trail_frame_step(&trail, ws, &frame);
      now += 16667;
    }
    ASSERT_EQ(trail.drawn, 1u);
    draw_bucket_pop();
    bucket = draw_bucket_new();
    draw_bucket_push(bucket);
    workspace_draw_cursor_at(&trail, ws, Vec4F32{1, 1, 1, 1}, 0, 0);
    u32 quads = 0;
    for (RenderPass *pass = bucket->passes.first; pass; pass = pass->next) {
      for (UiBatchGroup *g = ((UiBatchGroupList *)pass->params)->first; g; g = g->next) {
        for (RenderBatchChunk *ch = g->batches.first; ch; ch = ch->next) {
          for (u64 at = 0; at + sizeof(RectInstance) <= ch->used_bytes; at += sizeof(RectInstance)) {
            RectInstance q;
            memcpy(&q, ch->data + at, sizeof(q));
            quads += 1;
            // What can reach the screen: the quad's box within its clip (all zero: none).
            Vec4F32 c = g->clip;
            if (c.x == 0 && c.y == 0 && c.z == 0 && c.w == 0) c = Vec4F32{-1e9f, -1e9f, 1e9f, 1e9f};
            f32 x0 = max_of(q.dst_rect_px.x, c.x), y0 = max_of(q.dst_rect_px.y, c.y);
            f32 x1 = min_of(q.dst_rect_px.z, c.z), y1 = min_of(q.dst_rect_px.w, c.w);
            if (x0 >= x1 || y0 >= y1) continue;
            EXPECT_GE(x0, r.x0);
            EXPECT_GE(y0, r.y0);
            EXPECT_LE(x1, r.x1);
            EXPECT_LE(y1, r.y1);
          }
        }
      }
    }
    EXPECT_LE(quads, 1u);
  }
}

// The corners keep the frame busy until each is exactly at its target on either
// axis (a NaN counts as moving); with springs off they never do.
TEST(CursorTrailMoving, CornersMoveUntilExactlyAtTheirTargets) {
  static Workspace ws;
  const f32 nan = NAN;
  const struct {
    const char *name;
    u32 which;           // the spring changed; 4 for none
    f32 dx, dy;          // its position minus its target
    u32 moving;
  } cases[] = {
    {"all at their targets", 4, 0, 0, 0},
    {"one a hair away on x", 2, 1e-6f, 0, 1},
    {"one away on y", 3, 0, -0.5f, 1},
    {"not a number", 0, nan, 0, 1},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    CursorTrail trail = {};
    trail.pane_id = 1;
    trail.springs = 1;
    Spring2 *s = trail.corners;
    for (u32 i = 0; i < 4; i += 1) s[i].position_x = s[i].target_x = 10.f * i, s[i].position_y = s[i].target_y = 5;
    if (c.which < 4) {
      s[c.which].position_x += c.dx;
      s[c.which].position_y += c.dy;
    }
    EXPECT_EQ(cursor_trail_moving(&trail, &ws), c.moving);
    trail.springs = 0;
    EXPECT_FALSE(cursor_trail_moving(&trail, &ws)) << "springs off";
  }
}
