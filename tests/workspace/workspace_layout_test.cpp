// The layout solve's arithmetic, the scroll that follows the active panel,
// the batched terminal resizes and the sealed edges while panels move.
#include "workspace_fake_host.h"
#include "terminal/surface.h"
#include <math.h>

using LayoutTest = WorkspaceFixture;

TEST_F(LayoutTest, ColumnWidthsShareTheViewport) {
  first_pane();
  workspace_split(ws, Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty());
  ColumnWidths w = workspace_column_widths(ws, RectF32{0, 0, 1200, 800});
  EXPECT_FLOAT_EQ(w.default_width, 597.f);
  EXPECT_FLOAT_EQ(w.widths[0] + w.widths[1] + w.gap, 1200.f);
  EXPECT_FLOAT_EQ(w.overflow, 0.f);
  ws->columns[0].width = 900;  // a stored width makes the strip scrollable
  w = workspace_column_widths(ws, RectF32{0, 0, 1200, 800});
  EXPECT_FLOAT_EQ(w.widths[0], 900.f);
  EXPECT_FLOAT_EQ(w.overflow, 900 + 6 + 597 - 1200.f);
  workspace_close_pane(ws, ws->panes[1].id);
  w = workspace_column_widths(ws, RectF32{0, 0, 1200, 800});
  EXPECT_FLOAT_EQ(w.widths[0], 1200.f) << "one column fills the viewport";
}

TEST_F(LayoutTest, EightRowsKeepTheirMinimumAndSmallSharesAreFixed) {
  first_pane();
  for (int i = 0; i < 7; i += 1) workspace_split(ws, Split_Horizontal, str8_empty(), str8_empty(), 0, str8_empty());
  Column *c = &ws->columns[0];
  for (u32 i = 0; i < 8; i += 1) c->weights[i] = 1;
  c->weights[0] = 0.05f;  // its share would be far below 60 px
  WorkspaceLayout *l = push_struct(arena, WorkspaceLayout);
  workspace_layout_solve(ws, RectF32{0, 0, 1000, 850}, l);
  ASSERT_EQ(l->panel_count, 8u);
  f32 usable = 850 - 7 * 6;
  EXPECT_FLOAT_EQ(rect_h(l->panels[0].rect), 60.f);
  EXPECT_NEAR(rect_h(l->panels[1].rect), (usable - 60) / 7, 0.001f);
  EXPECT_EQ(l->divider_count, 7u);
  // A tiny viewport: the gap shrinks to what fits and every row keeps usable / 8.
  workspace_layout_solve(ws, RectF32{0, 0, 1000, 35}, l);
  EXPECT_NEAR(l->panels[1].rect.y0 - l->panels[0].rect.y1, 5.f, 0.001f);
}

// A pane's terminal has the rows its rectangle shows, down to one: a short pane
// asked for more rows than it draws would show the top of its terminal (the
// shell's banner) while the prompt and the newest output sit below its edge.
// Its terminal, the pseudo console and the surface, gets the same size.
TEST_F(LayoutTest, ShortPanesGetTheRowsTheyShow) {
  first_pane();
  workspace_split(ws, Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty());
  for (int i = 0; i < 7; i += 1) workspace_split(ws, Split_Horizontal, str8_empty(), str8_empty(), 0, str8_empty());
  RectF32 v = {0, 0, 1000, 500};
  for (int k = 0; k < 10 && (k == 0 || ws->deferred_grid_count); k += 1) settle(v);
  f32 ch = ws->font.cell_height > 1 ? ws->font.cell_height : 1.f, s = ws->layout.ui_scale;
  u32 short_panes = 0;
  for (u32 i = 0; i < ws->pane_count; i += 1) {
    Pane *pane = &ws->panes[i];
    const LayoutPaneEntry *e = entry(pane->id);
    ASSERT_NE(e, nullptr);
    SCOPED_TRACE(pane->id);
    u32 shown = (u32)max_of(1.f, floorf((rect_h(e->rect) - 8 * s) / ch));
    short_panes += shown < 4;
    EXPECT_EQ(e->rows, shown) << "rows the pane's rectangle shows";
    EXPECT_EQ(pane->rows, shown);
    ASSERT_NE(pane->surface, nullptr);
    EXPECT_EQ(pane->surface->rows, shown) << "the terminal surface";
    EXPECT_EQ(fake_session(pane)->rows, shown) << "the pseudo console";
  }
  EXPECT_GE(short_panes, 7u) << "the column of eight panes leaves each fewer than four rows";
}

TEST_F(LayoutTest, HiddenTabBarLeavesRoomForTheWindowButtons) {
  first_pane();
  ws->show_tab_bar = 0;
  WorkspaceLayout *l = push_struct(arena, WorkspaceLayout);
  workspace_layout_solve(ws, RectF32{0, 0, 1380, 850}, l);
  EXPECT_FLOAT_EQ(l->panels[0].rect.y0, 32.f);
  EXPECT_FLOAT_EQ(l->tab_strip_height, 0.f);
  ws->show_window_controls = 0;
  workspace_layout_solve(ws, RectF32{0, 0, 1380, 850}, l);
  EXPECT_FLOAT_EQ(l->panels[0].rect.y0, 0.f);
}

TEST_F(LayoutTest, ActivatingAPanelOutOfViewScrollsTheLeastAmount) {
  ws->panel_animations = 1;
  first_pane();
  for (int i = 0; i < 4; i += 1) workspace_split(ws, Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty());
  RectF32 v = {0, 0, 1380, 850};
  settle(v);
  // The last column is active and shown at the right edge.
  EXPECT_NEAR(ws->column_scroll.position, ws->max_scroll, 0.1f);
  workspace_focus_pane(ws, ws->columns[1].panel_ids[0], 0);
  settle(v);
  EXPECT_NEAR(ws->column_scroll.position, 693.f, 0.1f) << "the panel's left edge meets the viewport's";
  EXPECT_EQ(ws->layout_state, (u32)LayoutState_Idle);
}

TEST_F(LayoutTest, ResizesComeInBatchesOfTheFocusedPaneAndTwoOthers) {
  first_pane();
  for (int i = 0; i < 5; i += 1) workspace_split(ws, Split_Horizontal, str8_empty(), str8_empty(), 0, str8_empty());
  for (u32 i = 0; i < 6; i += 1) ws->columns[0].weights[i] = 1;
  RectF32 v = {0, 0, 1380, 850};
  settle(v);
  for (u32 i = 0; i < ws->pane_count; i += 1) fake_session(&ws->panes[i])->resizes = 0;
  ws->panel_animations = 1;
  // The window grows taller: every pane wants more rows while the layout still moves.
  v.y1 = 1000;
  fake.now += 16667;
  workspace_layout_frame(ws, v, 1.f / 60);
  u32 resized = 0;
  for (u32 i = 0; i < ws->pane_count; i += 1) resized += fake_session(&ws->panes[i])->resizes;
  EXPECT_EQ(resized, 3u);
  EXPECT_EQ(ws->deferred_grid_count, 3u);
  settle(v);
  for (u32 i = 0; i < ws->pane_count; i += 1) {
    const LayoutPaneEntry *e = entry(ws->panes[i].id);
    EXPECT_EQ(ws->panes[i].rows, e->rows) << "deferred panes follow in later batches";
    EXPECT_EQ(fake_session(&ws->panes[i])->rows, e->rows);
  }

  // A pane whose resize was deferred and that takes the focus before its batch
  // still gets it: the focused pane never keeps a stale grid.
  v.y1 = 900;
  fake.now += 16667;
  workspace_layout_frame(ws, v, 1.f / 60);
  ASSERT_GT(ws->deferred_grid_count, 0u);
  Pane *stale = 0;
  for (u32 i = 0; i < ws->pane_count && !stale; i += 1) {
    if (ws->panes[i].rows != entry(ws->panes[i].id)->rows) stale = &ws->panes[i];
  }
  ASSERT_NE(stale, nullptr);
  u32 stale_id = stale->id;
  workspace_focus_pane_by_id(ws, stale_id);
  settle(v);
  for (u32 i = 0; i < ws->pane_count; i += 1) {
    EXPECT_EQ(ws->panes[i].rows, entry(ws->panes[i].id)->rows) << "pane " << ws->panes[i].id << " focused "
                                                               << stale_id;
  }
}

TEST_F(LayoutTest, NeighboursCloseTheGapWithoutASeam) {
  ws->panel_animations = 1;
  first_pane();
  u32 b = workspace_split(ws, Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty());
  u32 c = workspace_split(ws, Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty());
  RectF32 v = {0, 0, 2100, 850};
  settle(v);
  workspace_close_pane_animated(ws, b);
  u32 pc = workspace_find_pane(ws, c)->panel_id;
  Panel *c_panel = workspace_find_panel(ws, pc);
  fake.now += 16667;
  workspace_layout_frame(ws, v, 1.f / 60);
  EXPECT_FLOAT_EQ(c_panel->position.stiffness, 2025.f);
  EXPECT_FLOAT_EQ(c_panel->position.damping, 90.f);
  for (int i = 0; i < 20; i += 1) {
    fake.now += 16667;
    workspace_layout_frame(ws, v, 1.f / 60);
    Panel *a_panel = &ws->panels[0];
    if (!workspace_find_panel(ws, pc)) break;
    c_panel = workspace_find_panel(ws, pc);
    f32 seam = c_panel->current_rect.x0 - a_panel->current_rect.x1;
    EXPECT_GE(seam, 6.f - 0.01f) << "the moving panel never overlaps its neighbour, frame " << i;
  }
  settle(v);
  EXPECT_EQ(ws->pane_count, 2u);
  c_panel = workspace_find_panel(ws, pc);
  EXPECT_FLOAT_EQ(c_panel->current_rect.x0 - ws->panels[0].current_rect.x1, 6.f);
}

TEST_F(LayoutTest, ResizingTheWindowSnaps) {
  ws->panel_animations = 1;
  first_pane();
  workspace_split(ws, Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty());
  settle(RectF32{0, 0, 1380, 850});
  RectF32 v = {0, 0, 1000, 700};
  fake.now += 16667;
  workspace_layout_frame(ws, v, 1.f / 60);
  for (u32 i = 0; i < ws->layout.panel_count; i += 1) {
    Panel *p = workspace_find_panel(ws, ws->layout.panels[i].panel_id);
    EXPECT_FLOAT_EQ(p->current_rect.x1, p->target_rect.x1);
    EXPECT_FLOAT_EQ(p->current_rect.y1, 700.f);
  }
}

TEST_F(LayoutTest, GridSizeOfANewPane) {
  first_pane();
  Panel *p = workspace_active_panel(ws);
  u32 cols, rows;
  p->target_rect = RectF32{0, 0, 40, 40};
  ws->viewport = RectF32{};
  workspace_pane_grid_size(ws, p, &cols, &rows);
  EXPECT_EQ(cols, 100u);
  EXPECT_EQ(rows, 30u);
  ws->viewport = RectF32{0, 0, 1380, 850};
  workspace_pane_grid_size(ws, p, &cols, &rows);
  EXPECT_EQ(cols, 152u) << "a fresh solve gives the panel its rectangle";
  EXPECT_EQ(rows, 45u);
  p->target_rect = RectF32{0, 0, 60, 60};
  workspace_pane_grid_size(ws, p, &cols, &rows);
  EXPECT_EQ(cols, 10u);
  EXPECT_EQ(rows, 1u) << "the one row a 60 px panel shows below its tab strip";
}

TEST_F(LayoutTest, TopRightStripKeepsClearOfTheWindowButtons) {
  // The four window buttons and their curved backdrop take the top-right
  // 4 x floor(40s) + floor(4s) + floor(12s) pixels of the viewport; the strip of
  // the panel under them ends 180s left of the viewport's right edge, also when
  // the panel reaches past that edge (wide columns, the left one focused).
  const struct {
    const char *name;
    f32 scale;
    f32 fraction;      // column width as a part of the viewport
    b32 focus_left;    // the left column focused: the right one overhangs
  } cases[] = {
    {"halves, scale 1", 1, 0.5f, 0},
    {"halves, scale 1.5", 1.5f, 0.5f, 0},
    {"wide, right focused, scale 1", 1, 0.6f, 0},
    {"wide, left focused, scale 1", 1, 0.6f, 1},
    {"wide, left focused, scale 1.5", 1.5f, 0.6f, 1},
  };
  RectF32 v = {0, 0, 1380, 850};
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    make(c.scale, 9, 18);
    ws->column_width_fraction = c.fraction;
    first_pane();
    workspace_split(ws, Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty());
    settle(v);
    if (c.focus_left) {
      workspace_focus_neighbor(ws, Focus_Left);
      settle(v);
    }
    f32 buttons_x0 = v.x1 - 4 * floorf(40 * c.scale) - floorf(4 * c.scale) - floorf(12 * c.scale);
    u32 corner = 0;
    for (u32 i = 0; i < ws->panel_count; i += 1) {
      Panel *p = &ws->panels[i];
      if (p->current_rect.x0 >= v.x1 || p->current_rect.x1 < v.x1 - 10) continue;
      corner += 1;
      if (c.focus_left) {
        ASSERT_GT(p->current_rect.x1, v.x1 + 50) << "the right column reaches past the viewport";
      }
      EXPECT_NEAR(p->tab_strip_rect.x1, v.x1 - 180 * c.scale, 0.01f);
      EXPECT_LE(p->tab_strip_rect.x1, buttons_x0);
      // The solve's own entry agrees with the drawn rectangles.
      for (u32 e = 0; e < ws->layout.panel_count; e += 1) {
        if (ws->layout.panels[e].panel_id == p->id) {
          EXPECT_NEAR(ws->layout.panels[e].tab_strip.x1, v.x1 - 180 * c.scale, 0.01f);
        }
      }
    }
    EXPECT_EQ(corner, 1u) << "one panel lies under the window buttons";
  }
}

// A pane's terminal answers its size in pixels with the cell size the pane is drawn with, and
// keeps doing so after the window is resized and after a font zoom changes the cells.
TEST_F(LayoutTest, PixelSizeReportsFollowResizesAndFontZoom) {
  Pane *pane = workspace_find_pane(ws, first_pane());
  struct Step { const char *name; f32 cell_w, cell_h; RectF32 viewport; } steps[] = {
    {"start", 9, 18, RectF32{0, 0, 1000, 700}},
    {"window resized", 9, 18, RectF32{0, 0, 700, 500}},
    {"font zoomed in", 12.4f, 25.6f, RectF32{0, 0, 700, 500}},
    {"font zoomed out", 7, 14, RectF32{0, 0, 700, 500}},
  };
  for (const Step &s : steps) {
    ws->font.cell_width = s.cell_w;
    ws->font.cell_height = s.cell_h;
    settle(s.viewport);
    u32 w = (u32)(s.cell_w + 0.5f), h = (u32)(s.cell_h + 0.5f);
    fake_session(pane)->input.clear();
    fake_feed(pane, "\x1b[14t\x1b[16t\x1b[18t");
    char want[96];
    snprintf(want, sizeof(want), "\x1b[4;%u;%ut\x1b[6;%u;%ut\x1b[8;%u;%ut", pane->rows * h, pane->cols * w, h, w,
             pane->rows, pane->cols);
    EXPECT_EQ(fake_session(pane)->input, want) << s.name;
  }
}
