// Splitting, closing, focus and zoom, checked against the layout arithmetic
// for a 1380 x 850 client area.
#include "workspace_fake_host.h"

// Each test builds columns of panels through workspace_split, changes them by closing, dragging,
// focusing or zooming, and checks the resulting workspace state. A split acts on the focused pane
// and moves the focus to the new one, so the order of the split calls decides the shape. Tests
// that read rectangles, visibility or scroll limits call settle first, because a split or close
// alters the model and the layout pass works out the geometry. Tests with several cases call make
// to start again from a new workspace.
static const RectF32 kClient = {0, 0, 1380, 850};

// Compares edge by edge, so a failure shows which edge is off, and allows the few units of
// rounding that gtest's float comparison accepts.
static void expect_rect(RectF32 got, RectF32 want) {
  EXPECT_FLOAT_EQ(got.x0, want.x0);
  EXPECT_FLOAT_EQ(got.y0, want.y0);
  EXPECT_FLOAT_EQ(got.x1, want.x1);
  EXPECT_FLOAT_EQ(got.y1, want.y1);
}

using SplitTest = WorkspaceFixture;

// Expected results for one display scale, in client pixels. Cell sizes are inputs beside the scale
// because columns and rows depend on both. The strip is narrower than its panel: at scale 1 it
// ends at 1200, leaving 180 of the 1380 for the buttons.
struct SplitGeometry {
  const char *name;
  f32 scale, cell_w, cell_h;
  RectF32 left, right_top, right_bottom;
  RectF32 right_top_strip;
  f32 divider_x;
  u32 left_cols, left_rows, right_bottom_rows;
};

TEST_F(SplitTest, RightThenDownGivesThePartsRectangles) {
  const SplitGeometry cases[] = {
    // gap 6, default width max(200, 120, (1380 + 6) x 0.5 - 6) = 687; rows share 850 - 6.
    {"scale 1", 1, 9, 18, {0, 0, 687, 850}, {693, 0, 1380, 422}, {693, 428, 1380, 850}, {693, 0, 1200, 32},
     690, 75, 45, 21},
    // gap 9, default width (1380 + 9) x 0.5 - 9 = 685.5; strip 48 high, buttons 270 wide.
    {"scale 1.5", 1.5f, 13, 27, {0, 0, 685.5f, 850}, {694.5f, 0, 1380, 420.5f}, {694.5f, 429.5f, 1380, 850},
     {694.5f, 0, 1110, 48}, 690, 51, 29, 13},
  };
  for (const SplitGeometry &c : cases) {
    SCOPED_TRACE(c.name);
    make(c.scale, c.cell_w, c.cell_h);
    u32 a = first_pane();
    // The vertical split leaves b focused in a new right column, so the horizontal one divides
    // that column and a keeps its full height. Each row then gets (850 - 6) / 2 = 422 at scale 1.
    u32 b = workspace_split(ws, Split_Vertical, str8_lit("cmd.exe"), str8_empty(), 0, str8_empty());
    u32 d = workspace_split(ws, Split_Horizontal, str8_lit("cmd.exe"), str8_empty(), 0, str8_empty());
    ASSERT_TRUE(a && b && d);
    ASSERT_EQ(ws->column_count, 2u);
    EXPECT_EQ(ws->columns[0].panel_count, 1u);
    EXPECT_EQ(ws->columns[1].panel_count, 2u);
    EXPECT_FLOAT_EQ(ws->columns[1].weights[0], 0.5f);
    EXPECT_FLOAT_EQ(ws->columns[1].weights[1], 0.5f);
    EXPECT_EQ(ws->focused_pane_id, d);
    settle(kClient);
    Pane *pa = workspace_find_pane(ws, a), *pb = workspace_find_pane(ws, b), *pd = workspace_find_pane(ws, d);
    expect_rect(panel_rect(pa->panel_id), c.left);
    expect_rect(panel_rect(pb->panel_id), c.right_top);
    expect_rect(panel_rect(pd->panel_id), c.right_bottom);
    expect_rect(workspace_find_panel(ws, pb->panel_id)->tab_strip_rect, c.right_top_strip);
    ASSERT_EQ(ws->divider_count, 2u);
    // The divider order is not part of the contract, so the column divider is picked by kind. Its
    // grab area is centred on the gap: (687 + 693) / 2 = 690.
    Divider *col = ws->dividers[0].kind == Divider_Column ? &ws->dividers[0] : &ws->dividers[1];
    EXPECT_FLOAT_EQ((col->grab.x0 + col->grab.x1) / 2, c.divider_x);
    // Whole cells only, with some width kept out of the grid: 76 columns of 9 would need 684 of
    // the 687, yet 75 are expected. For the lower right panel, 422 - 32 leaves 390, which holds 21
    // rows of 18.
    EXPECT_EQ(pa->cols, c.left_cols);
    EXPECT_EQ(pa->rows, c.left_rows);
    EXPECT_EQ(pd->rows, c.right_bottom_rows);
    EXPECT_EQ(fake_session(pa)->cols, c.left_cols) << "the process gets the new size too";
  }
}

TEST_F(SplitTest, LeftAndUpDockBeforeTheActivePanel) {
  // Splits go right and down; left and up are the tab drops onto a panel's squares.
  first_pane();
  u32 b = workspace_split(ws, Split_Tab, str8_lit("cmd.exe"), str8_empty(), 0, str8_empty());
  u32 c = workspace_split(ws, Split_Tab, str8_lit("cmd.exe"), str8_empty(), 0, str8_empty());
  settle(kClient);
  Panel *panel = workspace_active_panel(ws);
  ASSERT_EQ(panel->pane_count, 3u);
  tabs_drag_begin(ws, b);
  RectF32 left;
  // The target square is computed from the panel's content rectangle, and the pointer is put 2
  // pixels inside its corner, so the test does not depend on where the squares are drawn.
  tabs_dock_square(&left, panel->content_rect, 1, DockZone_Left);
  tabs_drag_update(ws, vec2_make(left.x0 + 2, left.y0 + 2));
  EXPECT_EQ(ws->tab_drag.zone, (u32)DockZone_Left);
  EXPECT_TRUE(tabs_drop(ws));
  workspace_drag_reset(ws);
  ASSERT_EQ(ws->column_count, 2u);
  EXPECT_EQ(ws->columns[0].panel_ids[0], workspace_find_pane(ws, b)->panel_id);
  // The first drop made a new column and narrowed the old panel. Without another layout pass the
  // next square would be computed from the old content rectangle.
  settle(kClient);
  Panel *right = workspace_find_panel(ws, workspace_find_pane(ws, c)->panel_id);
  tabs_drag_begin(ws, c);
  RectF32 up;
  tabs_dock_square(&up, right->content_rect, 1, DockZone_Up);
  tabs_drag_update(ws, vec2_make(up.x0 + 2, up.y0 + 2));
  EXPECT_EQ(ws->tab_drag.zone, (u32)DockZone_Up);
  EXPECT_TRUE(tabs_drop(ws));
  workspace_drag_reset(ws);
  // The right column held the first pane and c as tabs of one panel. Dropping c on the upper
  // square gives it a panel of its own at index 0 and leaves the first pane below.
  ASSERT_EQ(ws->columns[1].panel_count, 2u);
  EXPECT_EQ(ws->columns[1].panel_ids[0], workspace_find_pane(ws, c)->panel_id);
}

TEST_F(SplitTest, VerticalSplitInsertsBesideTheActiveColumnAndRestoresScroll) {
  first_pane();
  for (int i = 0; i < 3; i += 1) workspace_split(ws, Split_Vertical, str8_lit("cmd.exe"), str8_empty(), 0, str8_empty());
  settle(kClient);
  ASSERT_EQ(ws->column_count, 4u);
  // At the default width of 687, four columns and three gaps need 4 x 687 + 3 x 6 = 2766 pixels,
  // more than the 1380 on show, so there is something to scroll.
  EXPECT_GT(ws->max_scroll, 0.f);
  u32 middle_panel = ws->columns[1].panel_ids[0];
  u32 right_of_middle = ws->columns[2].panel_ids[0];
  // Pane id 0 names no tab, so this focuses the panel as a whole. It is column 1, which makes the
  // new column land at index 2 and pushes the old column 2 to index 3.
  workspace_focus_pane(ws, middle_panel, 0);
  settle(kClient);
  // Taken after settling, so it is the resting scroll for the middle column. Closing the added
  // pane must bring the target back to this value.
  f32 before = ws->column_scroll.target;
  u32 added = workspace_split(ws, Split_Vertical, str8_lit("cmd.exe"), str8_empty(), 0, str8_empty());
  EXPECT_EQ(ws->columns[2].panel_ids[0], workspace_find_pane(ws, added)->panel_id);
  EXPECT_EQ(ws->columns[3].panel_ids[0], right_of_middle);
  settle(kClient);
  const LayoutPaneEntry *e = entry(added);
  ASSERT_TRUE(e);
  EXPECT_GE(e->rect.x0, 0.f);
  EXPECT_LE(e->rect.x1, 1380.f) << "the new panel is scrolled into view";
  workspace_close_pane(ws, added);
  EXPECT_FLOAT_EQ(ws->column_scroll.target, before);
}

TEST_F(SplitTest, HorizontalSplitHalvesTheActiveRowWeight) {
  const struct {
    f32 weight, half;
  } cases[] = {{2, 1}, {0, 0.5f}};
  // The two rows share the weight the old row had, so the other rows of a column would keep their
  // shares. A weight of 0 counts as 1, hence 0.5 each rather than two rows of no height.
  for (auto c : cases) {
    make(1, 9, 18);
    first_pane();
    ws->columns[0].weights[0] = c.weight;
    workspace_split(ws, Split_Horizontal, str8_lit("cmd.exe"), str8_empty(), 0, str8_empty());
    EXPECT_FLOAT_EQ(ws->columns[0].weights[0], c.half);
    EXPECT_FLOAT_EQ(ws->columns[0].weights[1], c.half);
  }
}

TEST_F(SplitTest, LimitsRefuseCleanly) {
  first_pane();
  // With the first pane this makes 8 panels, the most a column takes. The ninth split returns 0,
  // and the counts saved below show that neither a pane nor a panel was added on the way.
  for (int i = 0; i < 7; i += 1) EXPECT_NE(workspace_split(ws, Split_Horizontal, str8_empty(), str8_empty(), 0, str8_empty()), 0u);
  EXPECT_EQ(ws->columns[0].panel_count, 8u);
  u32 panes = ws->pane_count, panels = ws->panel_count;
  EXPECT_EQ(workspace_split(ws, Split_Horizontal, str8_empty(), str8_empty(), 0, str8_empty()), 0u);
  EXPECT_EQ(ws->pane_count, panes);
  EXPECT_EQ(ws->panel_count, panels);

  make(1, 9, 18);
  first_pane();
  // One panel per column reaches 16 columns and 16 panels together, so the direct
  // workspace_new_panel call is needed to show that panels have a limit of their own.
  for (int i = 0; i < 15; i += 1) EXPECT_NE(workspace_split(ws, Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty()), 0u);
  EXPECT_EQ(ws->column_count, 16u);
  EXPECT_EQ(workspace_split(ws, Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty()), 0u);
  EXPECT_EQ(ws->column_count, 16u);
  EXPECT_EQ(ws->panel_count, 16u);
  EXPECT_EQ(workspace_new_panel(ws), nullptr) << "a 17th panel";

  make(1, 9, 18);
  first_pane();
  // Tabs share one panel, so 32 panes can be reached without meeting the column or panel limit.
  // The vertical split that follows fails for want of a pane, after which the panel count must
  // still be 1.
  for (int i = 0; i < 31; i += 1) EXPECT_NE(workspace_split(ws, Split_Tab, str8_empty(), str8_empty(), 0, str8_empty()), 0u);
  EXPECT_EQ(ws->pane_count, 32u);
  EXPECT_EQ(workspace_split(ws, Split_Tab, str8_empty(), str8_empty(), 0, str8_empty()), 0u);
  EXPECT_EQ(workspace_split(ws, Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty()), 0u);
  EXPECT_EQ(ws->pane_count, 32u);
  EXPECT_EQ(ws->panel_count, 1u) << "a refused split leaves no panel behind";
}

TEST_F(SplitTest, ClosingTheLastPaneOfAPanelRemovesItAndNormalises) {
  u32 a = first_pane();
  u32 b = workspace_split(ws, Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty());
  u32 c = workspace_split(ws, Split_Horizontal, str8_empty(), str8_empty(), 0, str8_empty());
  // The panel id and the session are fetched before closing, because afterwards the pane can no
  // longer be looked up to reach them.
  u32 b_panel = workspace_find_pane(ws, b)->panel_id;
  FakeSession *session = fake_session(workspace_find_pane(ws, c));
  workspace_close_pane(ws, c);
  EXPECT_TRUE(session->closed_async);
  EXPECT_EQ(ws->pane_count, 2u);
  EXPECT_EQ(ws->panel_count, 2u);
  EXPECT_EQ(ws->columns[1].panel_count, 1u);
  EXPECT_EQ(ws->focused_pane_id, b) << "the panel above takes over";
  // b is the last pane of the right column, so its panel and then the column go too, and the focus
  // falls back to a.
  workspace_close_pane(ws, b);
  EXPECT_EQ(ws->column_count, 1u);
  EXPECT_EQ(workspace_find_panel(ws, b_panel), nullptr);
  EXPECT_EQ(ws->focused_pane_id, a);
  workspace_close_pane(ws, a);
  EXPECT_EQ(ws->pane_count, 1u) << "the only pane never closes";
}

TEST_F(SplitTest, ClosingTheTopPanelActivatesTheOneBelowAndKeepsDisplayTitles) {
  first_pane();
  u32 b = workspace_split(ws, Split_Vertical, str8_empty(), str8_lit("C:\\alpha"), 0, str8_empty());
  u32 c = workspace_split(ws, Split_Horizontal, str8_empty(), str8_lit("C:\\beta"), 0, str8_empty());
  pane_rename(ws, c, str8_lit("renamed"));
  // The focus is on c after the splits, so b has to be focused again for its closing to need a
  // successor.
  workspace_focus_pane_by_id(ws, b);
  workspace_close_pane(ws, b);
  EXPECT_EQ(ws->focused_pane_id, c);
  // The pane is looked up again after the close. Both survivors are checked, one with a given name
  // and one with its own title, to show that removing b mixed up neither.
  Pane *pc = workspace_find_pane(ws, c);
  EXPECT_EQ(std::string((char *)pc->display_title.str, pc->display_title.size), "renamed");
  EXPECT_EQ(std::string((char *)ws->panes[0].display_title.str, ws->panes[0].display_title.size), "work");
}

TEST_F(SplitTest, SuccessorPrefersSamePanelThenNearestColumnLeftOnTies) {
  u32 a = first_pane();
  u32 tab = workspace_split(ws, Split_Tab, str8_empty(), str8_empty(), 0, str8_empty());
  workspace_close_pane(ws, tab);
  EXPECT_EQ(ws->focused_pane_id, a);

  // Three columns: closing the middle one focuses the left one.
  u32 mid = workspace_split(ws, Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty());
  // mid is still focused here, so this column opens to its right. The order is a, mid, right, with
  // a and right each one column away from mid.
  u32 right = workspace_split(ws, Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty());
  workspace_focus_pane_by_id(ws, mid);
  workspace_close_pane(ws, mid);
  EXPECT_EQ(ws->focused_pane_id, a);
  EXPECT_NE(ws->focused_pane_id, right);
}

TEST_F(SplitTest, ClosingTheLastLivePaneWhileAnotherAnimatesDoesNothing) {
  ws->panel_animations = 1;
  first_pane();
  u32 b = workspace_split(ws, Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty());
  settle(kClient);
  // With animations on, b stays in the workspace marked as closing until its fade ends. The pane
  // count is still 2, but only a is live, so a refusal based on the count alone would let a go.
  workspace_close_pane_animated(ws, b);
  ASSERT_TRUE(workspace_find_pane(ws, b)->closing);
  u32 a = ws->panes[0].id;
  // Both ways of closing are tried, since each must refuse the last live pane.
  workspace_close_pane_animated(ws, a);
  workspace_close_pane(ws, a);
  EXPECT_FALSE(workspace_find_pane(ws, a)->closing);
  EXPECT_EQ(ws->pane_count, 2u);
  settle(kClient);
  EXPECT_EQ(ws->pane_count, 1u) << "the animated close finishes in the pump";
}

TEST_F(SplitTest, FocusByDirectionPicksOverlappingNeighbourAndWraps) {
  u32 a = first_pane();
  u32 b = workspace_split(ws, Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty());
  u32 c = workspace_split(ws, Split_Horizontal, str8_empty(), str8_empty(), 0, str8_empty());
  // The shape is a at full height on the left, with b above c on the right. It is laid out before
  // the moves because neighbours are chosen by where the panels lie.
  settle(kClient);
  workspace_focus_pane_by_id(ws, a);
  workspace_focus_neighbor(ws, Focus_Right);
  EXPECT_EQ(ws->focused_pane_id, b) << "both overlap vertically; the nearer centre wins";
  workspace_focus_neighbor(ws, Focus_Down);
  EXPECT_EQ(ws->focused_pane_id, c);
  workspace_focus_neighbor(ws, Focus_Down);
  EXPECT_EQ(ws->focused_pane_id, b) << "wraps to the top of the column";
  workspace_focus_neighbor(ws, Focus_Right);
  EXPECT_EQ(ws->focused_pane_id, a) << "wraps to the leftmost";
  workspace_focus_neighbor(ws, Focus_Left);
  // Going left from a wraps to the right column, where both panels overlap it, so either one is
  // accepted.
  EXPECT_TRUE(ws->focused_pane_id == b || ws->focused_pane_id == c);
}

TEST_F(SplitTest, ZoomFillsTheViewportAndFollowsFocus) {
  u32 a = first_pane();
  u32 b = workspace_split(ws, Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty());
  settle(kClient);
  workspace_toggle_zoom(ws);
  EXPECT_EQ(ws->zoomed_pane_id, b);
  settle(kClient);
  ASSERT_EQ(ws->layout.panel_count, 1u);
  // The zoomed panel takes the whole width but starts 28 pixels down, and its tab strip is empty.
  expect_rect(ws->layout.panels[0].rect, RectF32{0, 28, 1380, 850});
  expect_rect(ws->layout.panels[0].tab_strip, RectF32{});
  EXPECT_EQ(ws->layout.divider_count, 0u);
  // This point is on the column divider of the unzoomed layout, centred at 690. While zoomed,
  // nothing there may be grabbed.
  EXPECT_EQ(workspace_divider_at(ws, vec2_make(690, 400)), nullptr);
  // Focusing the other pane moves the zoom to it instead of ending it, so one more toggle is
  // enough to show both panels again.
  workspace_focus_pane_by_id(ws, a);
  EXPECT_EQ(ws->zoomed_pane_id, a);
  workspace_toggle_zoom(ws);
  EXPECT_EQ(ws->zoomed_pane_id, 0u);
  settle(kClient);
  EXPECT_EQ(ws->layout.panel_count, 2u);
}

TEST_F(SplitTest, WheelScrollStopsAtBothEnds) {
  first_pane();
  for (int i = 0; i < 3; i += 1) workspace_split(ws, Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty());
  settle(kClient);
  f32 max = ws->max_scroll;
  ASSERT_GT(max, 0.f);
  // A step far beyond the range must stop at the limit. The velocity is checked too, as what is
  // left of it would carry the columns on past the stop.
  workspace_scroll_columns(ws, 1e6f);
  EXPECT_FLOAT_EQ(ws->column_scroll.target, max);
  EXPECT_EQ(ws->column_scroll.velocity, 0.f);
  workspace_scroll_columns(ws, -1e6f);
  EXPECT_FLOAT_EQ(ws->column_scroll.target, 0.f);
  EXPECT_EQ(ws->layout_state, (u32)LayoutState_WheelScroll);
}

// The tab that stays shown after a close is the one that has the focus, and
// an unfocused panel that loses its shown tab shows (and marks) the next one.
TEST_F(SplitTest, ClosingATabKeepsTheShownTabAndTheFocusTogether) {
  const struct {
    const char *name;
    b32 animated;
  } cases[] = {{"now", 0}, {"animated", 1}};
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    make(1, 9, 18);
    ws->panel_animations = c.animated;
    u32 a = first_pane();
    u32 b = workspace_split(ws, Split_Tab, str8_empty(), str8_empty(), 0, str8_empty());
    u32 t3 = workspace_split(ws, Split_Tab, str8_empty(), str8_empty(), 0, str8_empty());
    Panel *panel = workspace_active_panel(ws);
    u32 panel_id = panel->id;
    // t3 was added last and holds the focus, so a is focused first. Closing a then has b and t3 to
    // choose from, and b, the next tab, must win.
    workspace_focus_pane(ws, panel_id, a);
    settle(kClient);
    // The same call serves both cases: it closes at once with animations off, and settle runs the
    // fade to its end with them on.
    workspace_close_pane_animated(ws, a);
    settle(kClient);
    ASSERT_EQ(workspace_find_pane(ws, a), nullptr);
    // The panel is fetched again by id, so the checks do not rest on a pointer taken before the
    // close.
    panel = workspace_find_panel(ws, panel_id);
    ASSERT_EQ(panel->pane_count, 2u);
    EXPECT_EQ(ws->focused_pane_id, b);
    EXPECT_EQ(panel->pane_ids[panel->active_tab], b) << "the focused tab is the one shown";
    ASSERT_NE(entry(b), nullptr);
    EXPECT_TRUE(workspace_find_pane(ws, b)->visible);
    EXPECT_FALSE(workspace_find_pane(ws, t3)->visible);

    // Another panel keeps the focus while this one loses its shown tab.
    u32 other = workspace_split(ws, Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty());
    settle(kClient);
    ASSERT_EQ(ws->focused_pane_id, other);
    workspace_close_pane_animated(ws, b);
    settle(kClient);
    ASSERT_EQ(workspace_find_pane(ws, b), nullptr);
    EXPECT_EQ(ws->focused_pane_id, other);
    EXPECT_TRUE(workspace_find_pane(ws, t3)->visible) << "the tab now shown is marked visible";
  }
}

TEST_F(SplitTest, FocusByDirectionPassesOverAPanelThatIsClosing) {
  ws->panel_animations = 1;
  u32 a = first_pane();
  u32 b = workspace_split(ws, Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty());
  u32 c = workspace_split(ws, Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty());
  settle(kClient);
  workspace_focus_pane_by_id(ws, a);
  settle(kClient);
  workspace_close_pane_animated(ws, b);
  // One frame of 16667 microseconds, about 1/60 second, instead of settle, which would finish the
  // fade and remove b. Its panel is still the nearest on the right, so only its closing state can
  // send the focus on to c.
  fake.now += 16667;
  workspace_layout_frame(ws, kClient, 1.f / 60);
  ASSERT_NE(workspace_find_pane(ws, b), nullptr) << "still fading out";
  workspace_focus_neighbor(ws, Focus_Right);
  EXPECT_EQ(ws->focused_pane_id, c);
}

// A pane's alerts are seen when it is focused or typed into: the count is
// cleared and the flash fades out, and does not come back.
TEST_F(SplitTest, SeenAlertsFadeOutForGood) {
  const struct {
    const char *name;
    // Lambdas without captures convert to plain function pointers, so each way of seeing an alert
    // can be a row of the table.
    void (*see)(Workspace *ws, Pane *pane);
  } cases[] = {
      {"typed into", [](Workspace *, Pane *pane) { pane_clear_alerts(pane); }},
      {"focused", [](Workspace *ws, Pane *pane) { workspace_focus_pane(ws, pane->panel_id, pane->id); }},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    make(1, 9, 18);
    Pane *pane = workspace_find_pane(ws, first_pane());
    pane->alert_count = 2;
    // Position and target are both set, so the spring starts at rest and fully lit. Seeing the
    // alert changes only the target, and the light then fades instead of going out at once.
    pane->alert_flash.position = pane->alert_flash.target = 1;  // fully lit
    c.see(ws, pane);
    EXPECT_EQ(pane->alert_count, 0u);
    EXPECT_EQ(pane->alert_flash.target, 0.f);
    // The spring is stepped directly, 60 steps of 1/60 second, so no layout pass is involved. It
    // nears 0 without having to reach it exactly, hence the 0.02 allowance.
    for (int frame = 0; frame < 60; frame += 1) spring_step(&pane->alert_flash, 1.f / 60);
    EXPECT_NEAR(pane->alert_flash.position, 0.f, 0.02f) << "one second later the flash is gone";
  }
}
