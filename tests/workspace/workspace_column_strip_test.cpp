// The column strip when the columns do not fit: the focused column is brought
// into view whenever the focus moves, and the wheel moves the strip within its
// ends.
#include "workspace_fake_host.h"
#include "workspace/chrome.h"

using ColumnStripTest = WorkspaceFixture;

static const RectF32 kView = {0, 0, 1380, 850};

// True when the panel's drawn rectangle lies wholly inside the viewport.
static b32 shown_whole(WorkspaceFixture *f, u32 panel_id, RectF32 view = kView) {
  RectF32 r = f->panel_rect(panel_id);
  return r.x1 > r.x0 && r.x0 >= view.x0 - 0.5f && r.x1 <= view.x1 + 0.5f;
}

TEST_F(ColumnStripTest, TenColumnsKeepTheFocusedOneInView) {
  const struct {
    const char *name;
    b32 animated;
    u32 frames_between;  // layout frames between two splits: 0 = all in one go
  } cases[] = {{"instant, no frames", 0, 0}, {"animated, no frames", 1, 0}, {"animated, one frame", 1, 1},
               {"animated, three frames", 1, 3}};
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    make(1, 9, 18);
    ws->panel_animations = c.animated;
    first_pane();
    settle(kView);
    for (int i = 0; i < 9; i += 1) {
      ASSERT_NE(workspace_split(ws, Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty()), 0u);
      for (u32 k = 0; k < c.frames_between; k += 1) {
        fake.now += 16666;
        workspace_layout_frame(ws, kView, 1.f / 60);
      }
    }
    settle(kView);
    ASSERT_EQ(ws->column_count, 10u);
    ASSERT_GT(ws->max_scroll, 0.f);
    EXPECT_TRUE(shown_whole(this, ws->active_panel_id)) << "after the splits";
    // Focus moves to the left, one column at a time, and wraps to the right end.
    for (int i = 0; i < 10; i += 1) {
      workspace_focus_neighbor(ws, Focus_Left);
      settle(kView);
      EXPECT_TRUE(shown_whole(this, ws->active_panel_id)) << "focus moved left " << i + 1 << " times";
    }
    // A wheel scroll takes the focused column away; the next focus change brings it back.
    workspace_scroll_columns(ws, -1e6f);
    settle(kView);
    EXPECT_EQ(ws->column_scroll.position, 0.f);
    workspace_focus_pane_by_id(ws, workspace_focused_pane(ws)->id);
    settle(kView);
    EXPECT_TRUE(shown_whole(this, ws->active_panel_id)) << "after wheel scrolling away";
  }
}

TEST_F(ColumnStripTest, WheelMovesTheStripWithinItsEnds) {
  ws->panel_animations = 1;
  first_pane();
  for (int i = 0; i < 9; i += 1) workspace_split(ws, Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty());
  settle(kView);
  ASSERT_EQ(ws->column_count, 10u);
  u32 first = ws->columns[0].panel_ids[0], last = ws->columns[9].panel_ids[0];
  f32 max = ws->max_scroll;
  ASSERT_GT(max, 0.f);
  EXPECT_NEAR(panel_rect(last).x1, kView.x1, 0.5f) << "the strip starts at its right end, on the new column";
  RectF32 before = panel_rect(last);
  workspace_scroll_columns(ws, -300);
  settle(kView);
  EXPECT_NEAR(ws->column_scroll.position, max - 300, 0.1f);
  EXPECT_NEAR(panel_rect(last).x0, before.x0 + 300, 0.5f) << "every column moves with the strip";
  workspace_scroll_columns(ws, -1e6f);
  settle(kView);
  EXPECT_EQ(ws->column_scroll.position, 0.f);
  EXPECT_NEAR(panel_rect(first).x0, kView.x0, 0.5f);
  workspace_scroll_columns(ws, 1e6f);
  settle(kView);
  EXPECT_EQ(ws->column_scroll.position, max);
  EXPECT_NEAR(panel_rect(last).x1, kView.x1, 0.5f);
  EXPECT_EQ(ws->layout_state, (u32)LayoutState_WheelScroll) << "the strip stays where the wheel left it";
}

// Maximise and restore change the viewport: the focused column comes back into
// view even when the wheel had scrolled it away.
TEST_F(ColumnStripTest, MaximiseAndRestoreKeepTheFocusedColumnInView) {
  const RectF32 maximised = {0, 0, 1920, 1040};
  for (b32 animated : {0, 1}) {
    SCOPED_TRACE(animated);
    make(1, 9, 18);
    ws->panel_animations = animated;
    first_pane();
    for (int i = 0; i < 9; i += 1) workspace_split(ws, Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty());
    settle(kView);
    u32 focused = ws->columns[6].panel_ids[0];
    workspace_focus_pane_by_id(ws, workspace_find_panel(ws, focused)->pane_ids[0]);
    settle(kView);
    workspace_scroll_columns(ws, -1e6f);
    settle(kView);
    ASSERT_FALSE(shown_whole(this, focused)) << "the wheel took it away";
    settle(maximised);
    EXPECT_TRUE(shown_whole(this, focused, maximised)) << "after maximise";
    workspace_scroll_columns(ws, 1e6f);
    settle(maximised);
    settle(kView);
    EXPECT_TRUE(shown_whole(this, focused)) << "after restore";
  }
}

// Columns out of view show a mark on their side; a click on it brings the
// nearest hidden column wholly into view, up to the end of the strip.
TEST_F(ColumnStripTest, EdgeMarksShowHiddenColumnsAndBringThemIn) {
  first_pane();
  for (int i = 0; i < 9; i += 1) workspace_split(ws, Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty());
  settle(kView);
  ASSERT_GT(ws->max_scroll, 0.f);
  RectF32 marks[2];
  chrome_column_edge_marks(ws, 1, marks);
  EXPECT_GT(marks[0].x1, marks[0].x0) << "columns hidden on the left";
  EXPECT_EQ(marks[1].x1, marks[1].x0) << "the strip sits at its right end";
  Vec2F32 centre = {(marks[0].x0 + marks[0].x1) / 2, (marks[0].y0 + marks[0].y1) / 2};
  EXPECT_EQ(chrome_column_edge_hit(ws, 1, centre), -1);
  EXPECT_EQ(chrome_column_edge_hit(ws, 1, Vec2F32{kView.x1 / 2, centre.y}), 0);
  // Beside the text, not over it: no mark covers a shown pane's cells, with the
  // tab strips, with only the window buttons' band, and with both.
  const u32 tabs_before = ws->show_tab_bar, controls_before = ws->show_window_controls;
  const struct {
    u32 tabs, controls;
  } bands[] = {{1, 1}, {1, 0}, {0, 1}};
  for (const auto &b : bands) {
    ws->show_tab_bar = b.tabs;
    ws->show_window_controls = b.controls;
    settle(kView);
    RectF32 m[2];
    chrome_column_edge_marks(ws, 1, m);
    ASSERT_GT(m[0].x1, m[0].x0) << b.tabs << b.controls;
    for (u32 i = 0; i < ws->layout.pane_count; i += 1) {
      const LayoutPaneEntry *e = &ws->layout.panes[i];
      if (!e->visible) continue;
      // The cells start 6 pixels in from the pane's left edge.
      RectF32 cells = {e->rect.x0 + 6, e->rect.y0 + 4, e->rect.x1, e->rect.y1};
      b32 over = m[0].x0 < cells.x1 && m[0].x1 > cells.x0 && m[0].y0 < cells.y1 && m[0].y1 > cells.y0;
      EXPECT_FALSE(over) << "the left mark covers pane " << e->pane_id << " (" << b.tabs << b.controls << ")";
    }
  }
  ws->show_tab_bar = tabs_before;
  ws->show_window_controls = controls_before;
  settle(kView);

  u32 clicks = 0;
  while (workspace_columns_hidden(ws, -1) && clicks < 20) {
    // The column cut by the left edge, or the nearest one beyond it.
    u32 nearest = 0;
    f32 best = -1e9f;
    for (u32 i = 0; i < ws->layout.panel_count; i += 1) {
      const LayoutPanelEntry *e = &ws->layout.panels[i];
      if (e->rect.x0 < kView.x0 - 0.5f && e->rect.x0 > best) best = e->rect.x0, nearest = e->panel_id;
    }
    ASSERT_TRUE(workspace_scroll_to_hidden_column(ws, -1));
    settle(kView);
    EXPECT_TRUE(shown_whole(this, nearest)) << "click " << clicks;
    clicks += 1;
  }
  EXPECT_EQ(ws->column_scroll.position, 0.f) << "the marks lead to the first column";
  EXPECT_LT(clicks, 10u);
  chrome_column_edge_marks(ws, 1, marks);
  EXPECT_EQ(marks[0].x1, marks[0].x0);
  EXPECT_GT(marks[1].x1, marks[1].x0) << "now columns are hidden on the right";
  EXPECT_FALSE(workspace_scroll_to_hidden_column(ws, -1)) << "nothing left to bring in";
  // A zoomed pane covers the workspace: no marks.
  workspace_toggle_zoom(ws);
  settle(kView);
  chrome_column_edge_marks(ws, 1, marks);
  EXPECT_EQ(marks[1].x1, marks[1].x0);
}

// The marks are client area of the title bar: a press on one reaches the window
// (and scrolls), never a caption drag or a double-click maximise. Both marks
// show with the strip scrolled to its middle, under every kind of top band.
TEST_F(ColumnStripTest, EdgeMarksAreClientAreaOfTheTitleBar) {
  first_pane();
  for (int i = 0; i < 9; i += 1) workspace_split(ws, Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty());
  const struct {
    u32 tabs, controls;
  } bands[] = {{1, 1}, {1, 0}, {0, 1}};
  for (const auto &b : bands) {
    SCOPED_TRACE(testing::Message() << "tabs " << b.tabs << " controls " << b.controls);
    ws->show_tab_bar = b.tabs;
    ws->show_window_controls = b.controls;
    settle(kView);
    workspace_scroll_columns(ws, ws->max_scroll / 2 - ws->column_scroll.target);
    settle(kView);
    RectF32 marks[2];
    chrome_column_edge_marks(ws, 1, marks);
    ChromeHitRegions regions;
    chrome_collect_hit_regions(&regions, ws, kView, 1, 32, b.tabs, b.controls);
    for (u32 side = 0; side < 2; side += 1) {
      RectF32 m = marks[side];
      ASSERT_GT(m.x1, m.x0) << "mark " << side << " shows";
      const Vec2F32 points[] = {{m.x0, m.y0}, {(m.x0 + m.x1) / 2, (m.y0 + m.y1) / 2}, {m.x1 - 1, m.y1 - 1}};
      for (Vec2F32 p : points) {
        b32 inside = 0;
        for (u32 i = 0; i < regions.count; i += 1) {
          RectF32 r = regions.rects[i];
          inside |= p.x >= r.x0 && p.x < r.x1 && p.y >= r.y0 && p.y < r.y1;
        }
        EXPECT_TRUE(inside) << "mark " << side << " at " << p.x << "," << p.y;
      }
    }
  }
}

// Keys go where the user looks. An edge mark that scrolls the focused column out
// of view takes the focus to the column shown nearest to it (and leaves it alone
// while its column still shows); a key after the wheel scrolled the focused
// column away brings that column back.
TEST_F(ColumnStripTest, FocusStaysInView) {
  struct Click {
    s32 side;
    b32 focus_moves;
  };
  const struct {
    const char *name;
    u32 start_column;  // focused first: the strip shows it
    b32 leftmost;      // then the focus goes to the leftmost visible column (else the rightmost)
    Click clicks[2];
  } cases[] = {
      {"left mark twice", 3, 1, {{-1, 0}, {-1, 1}}},
      {"right mark twice", 0, 0, {{1, 0}, {1, 1}}},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    make(1, 9, 18);
    ws->panel_animations = 1;
    first_pane();
    for (int i = 0; i < 3; i += 1) workspace_split(ws, Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty());
    settle(kView);
    ASSERT_EQ(ws->column_count, 4u);
    workspace_focus_pane_by_id(ws, workspace_find_panel(ws, ws->columns[c.start_column].panel_ids[0])->pane_ids[0]);
    settle(kView);
    u32 pick = 0;
    for (u32 k = 0; k < 4; k += 1) {
      u32 id = ws->columns[k].panel_ids[0];
      if (shown_whole(this, id) && (!pick || !c.leftmost)) pick = id;
    }
    ASSERT_NE(pick, 0u);
    workspace_focus_pane_by_id(ws, workspace_find_panel(ws, pick)->pane_ids[0]);
    settle(kView);
    for (Click k : c.clicks) {
      u32 before = ws->focused_pane_id;
      ASSERT_TRUE(workspace_scroll_to_hidden_column(ws, k.side));
      settle(kView);
      Pane *focused = workspace_focused_pane(ws);
      ASSERT_NE(focused, nullptr);
      EXPECT_TRUE(shown_whole(this, focused->panel_id)) << "the focused pane shows";
      EXPECT_EQ(ws->focused_pane_id != before, (bool)k.focus_moves);
    }
  }
  // The wheel leaves the focus where it was; the next key brings its column back.
  u32 focused_panel = workspace_focused_pane(ws)->panel_id;
  EXPECT_FALSE(workspace_reveal_focus(ws)) << "nothing to do while it shows";
  workspace_scroll_columns(ws, -1e6f);
  settle(kView);
  ASSERT_FALSE(shown_whole(this, focused_panel));
  EXPECT_TRUE(workspace_reveal_focus(ws));
  settle(kView);
  EXPECT_TRUE(shown_whole(this, focused_panel)) << "after a key";
  EXPECT_EQ(workspace_focused_pane(ws)->panel_id, focused_panel);
}
