// Hit tests, divider and panel-edge drags, panel swaps and tab drops.
#include "workspace_fake_host.h"

// Drives the workspace's drag code on a fixed 1380 by 850 client and checks the resulting ids,
// rectangles, widths and weights. The tests build panes through splits, let settle lay them out,
// then feed points computed from those rectangles into the begin, update and drop calls. A reset
// ends a drag before the next one begins. Another settle is needed before reading rectangles or
// aiming again, because a drop changes the columns and the laid-out rectangles must catch up. Some
// tests write the drag's target straight into the workspace to reach limits without aiming a
// point.
static const RectF32 kClient = {0, 0, 1380, 850};

// Holds a three-pane layout whose sizes the tests use as plain numbers. With 6 px gaps, each
// column is (1380 - 6) / 2 = 687 wide and each row of column 1 is (850 - 6) / 2 = 422 high.
struct DragTest : WorkspaceFixture {
  // These are pane ids, not panel ids. A drop can move a pane to another panel, so tests ask
  // panel_of again after each move instead of keeping the old answer.
  u32 a = 0, b = 0, c = 0;
  // Column 0: a; column 1: b over c.
  void grid3(void) {
    a = first_pane();
    // Each split acts on the focused pane and focus moves to the new one, which is why c ends up
    // under b and not under a. Changing the order of the splits changes the grid.
    b = workspace_split(ws, Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty());
    c = workspace_split(ws, Split_Horizontal, str8_empty(), str8_empty(), 0, str8_empty());
    // Without this the panels and dividers have no rectangles to aim at.
    settle(kClient);
  }
  // The pane must still exist, since the result of the lookup is used unchecked.
  u32 panel_of(u32 pane) { return workspace_find_pane(ws, pane)->panel_id; }
  // Gives the first divider of the kind, or null when there is none. The pointer goes into the
  // workspace's own array, so it is not a snapshot.
  Divider *divider(u32 kind) {
    for (u32 i = 0; i < ws->divider_count; i += 1) {
      if (ws->dividers[i].kind == kind) return &ws->dividers[i];
    }
    return nullptr;
  }
};

TEST_F(DragTest, PaneAndCellUnderThePoint) {
  grid3();
  EXPECT_EQ(workspace_pane_at(ws, vec2_make(100, 400))->id, a);
  EXPECT_EQ(workspace_pane_at(ws, vec2_make(900, 700))->id, c);
  EXPECT_EQ(workspace_pane_at(ws, vec2_make(100, 10)), nullptr) << "the tab strip is not the pane";
  // Column 0 ends at 687 and column 1 starts at 693, so 690 is the middle of the gap.
  EXPECT_EQ(workspace_pane_at(ws, vec2_make(690, 400)), nullptr) << "the gap";
  EXPECT_EQ(workspace_pane_at(ws, vec2_make(2000, 400)), nullptr);
  Pane *pa = workspace_find_pane(ws, a);
  s32 col = -1, row = -1;
  // The grid's origin lies inside the panel, 6 px from its left edge and at y = 36, so this point
  // is the very first pixel of cell 0, 0.
  EXPECT_TRUE(workspace_pane_cell_at(ws, pa, vec2_make(6, 36), 9, 18, &col, &row));
  EXPECT_EQ(col, 0);
  EXPECT_EQ(row, 0);
  // Past the grid's last full column (75 columns of 9 px from x = 6): reported, but false.
  EXPECT_FALSE(workspace_pane_cell_at(ws, pa, vec2_make(6 + 75 * 9 + 1, 40), 9, 18, &col, &row));
  EXPECT_EQ(col, 75);
  EXPECT_FALSE(workspace_pane_cell_at(ws, pa, vec2_make(3, 40), 9, 18, &col, &row)) << "left of the origin";
}

TEST_F(DragTest, HitTestsFollowAPanelThatIsStillZoomingIn) {
  grid3();
  Panel *p = workspace_find_panel(ws, panel_of(a));
  // Set by hand, with no settle afterwards, so the panel stays half zoomed while the hit test
  // runs.
  p->zoom.position = 0.5f;  // drawn at half size about its centre
  RectF32 r = p->current_rect;
  f32 cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
  // Shrinks the grid's origin towards the panel's centre, then steps 1 px inside the cell. Across,
  // the centre is 343.5, so 6 becomes 343.5 - 337.5 * 0.5 + 1 = 175.75; a hit test that ignored
  // the zoom would report a column far to the right.
  Vec2F32 drawn_origin = vec2_make(cx + (r.x0 + 6 - cx) * 0.5f + 1, cy + (p->content_rect.y0 + 4 - cy) * 0.5f + 1);
  s32 col, row;
  EXPECT_TRUE(workspace_pane_cell_at(ws, workspace_find_pane(ws, a), drawn_origin, 9, 18, &col, &row));
  EXPECT_EQ(col, 0);
  EXPECT_EQ(row, 0);
}

TEST_F(DragTest, ColumnDividerDragClampsToTheMinimumWidth) {
  grid3();
  Divider *d = divider(Divider_Column);
  ASSERT_TRUE(d);
  Vec2F32 start = vec2_make((d->grab.x0 + d->grab.x1) / 2, 400);
  EXPECT_EQ(workspace_divider_at(ws, start), d);
  workspace_divider_drag_begin(ws, d, start);
  EXPECT_EQ(ws->layout_state, (u32)LayoutState_Dragging);
  // Movement counts from the point given to begin: 687 - 100 = 587. The next update is again
  // measured from there, not from this one.
  workspace_divider_drag_update(ws, d, vec2_make(start.x - 100, 400));
  EXPECT_FLOAT_EQ(ws->columns[0].width, 587.f);
  workspace_divider_drag_update(ws, d, vec2_make(-500, 400));
  EXPECT_FLOAT_EQ(ws->columns[0].width, 120.f) << "max(120, 10 cells + 12)";
  settle(kClient);
  EXPECT_FLOAT_EQ(panel_rect(panel_of(a)).x1, 120.f) << "the layout snaps during a drag";
  workspace_drag_reset(ws);
  EXPECT_EQ(ws->layout_state, (u32)LayoutState_Idle);
}

TEST_F(DragTest, RowDividerDragKeepsSixtyPixelRows) {
  grid3();
  Divider *d = divider(Divider_Row);
  ASSERT_TRUE(d);
  // The divider's middle is in the 6 px gap between the rows, so the drag starts on the handle
  // itself.
  Vec2F32 start = vec2_make(900, (d->grab.y0 + d->grab.y1) / 2);
  workspace_divider_drag_begin(ws, d, start);
  workspace_divider_drag_update(ws, d, vec2_make(900, start.y - 1000));
  Column *col = &ws->columns[1];
  // The rows share 850 - 6 = 844 px by weight. Weights have no unit, so the checks turn the first
  // one's share back into pixels.
  f32 total = 844;  // 422 + 422
  EXPECT_NEAR(col->weights[0] / (col->weights[0] + col->weights[1]) * total, 60.f, 0.01f);
  // Gives 422 + 100 = 522, not 60 + 100: the earlier update that hit the limit leaves no trace in
  // the drag's starting sizes.
  workspace_divider_drag_update(ws, d, vec2_make(900, start.y + 100));
  EXPECT_NEAR(col->weights[0] / (col->weights[0] + col->weights[1]) * total, 522.f, 0.01f);
  workspace_drag_reset(ws);

  // Two rows of 50 px: nothing moves.
  Panel *pb = workspace_find_panel(ws, panel_of(b)), *pc = workspace_find_panel(ws, panel_of(c));
  // The target rectangles are overwritten without a settle, which would lay them out at full
  // height again. Two 50 px rows total 100 px, less than the 120 px that two minimum rows need, so
  // no split can satisfy the limit.
  pb->target_rect = rect_make(693, 0, 1380, 50);
  pc->target_rect = rect_make(693, 56, 1380, 106);
  f32 w0 = col->weights[0];
  workspace_divider_drag_begin(ws, d, start);
  workspace_divider_drag_update(ws, d, vec2_make(900, start.y + 20));
  EXPECT_FLOAT_EQ(col->weights[0], w0);
}

TEST_F(DragTest, BottomPanelHandleGrowsUpwards) {
  grid3();
  Vec2F32 start = vec2_make(1000, 840);
  workspace_panel_resize_begin(ws, c, start);
  EXPECT_EQ(ws->drag_kind, (u32)WorkspaceDrag_PanelResize);
  // The handle goes from 840 to 800, so c drops from 422 to about 382 and b takes the difference,
  // reaching about 462.
  workspace_panel_resize_update(ws, c, vec2_make(1000, 800));
  settle(kClient);
  // The span includes the row gap, so the 40 px land within half a pixel.
  EXPECT_NEAR(rect_h(panel_rect(panel_of(c))), 422.f - 40.f, 0.5f) << "moved up 40 px: the bottom panel shrinks";
  EXPECT_NEAR(rect_h(panel_rect(panel_of(b))), 422.f + 40.f, 0.5f);
}

TEST_F(DragTest, PanelSwapAcrossColumns) {
  grid3();
  u32 pa = panel_of(a), pc = panel_of(c);
  // The drop reads the kind and the dragged panel's id from the workspace, so setting both stands
  // in for a begin call. Neither of the first two drops may disturb them, as the third still
  // relies on them.
  ws->drag_kind = WorkspaceDrag_PanelMove;
  ws->drag_id = pa;
  workspace_drop_panel_swap(ws, vec2_make(100, 400));
  EXPECT_EQ(ws->columns[0].panel_ids[0], pa) << "dropped on itself";
  workspace_drop_panel_swap(ws, vec2_make(690, 400));
  EXPECT_EQ(ws->columns[0].panel_ids[0], pa) << "dropped on the gap";
  workspace_drop_panel_swap(ws, vec2_make(900, 700));
  EXPECT_EQ(ws->columns[0].panel_ids[0], pc);
  EXPECT_EQ(ws->columns[1].panel_ids[1], pa);
  EXPECT_EQ(ws->active_panel_id, pa);
}

TEST_F(DragTest, ZoomHidesDividers) {
  grid3();
  Divider *d = divider(Divider_Column);
  // The point is saved before zooming, while the divider still has its grab area.
  Vec2F32 on = vec2_make((d->grab.x0 + d->grab.x1) / 2, 400);
  workspace_toggle_zoom(ws);
  EXPECT_EQ(workspace_divider_at(ws, on), nullptr);
}

// Adds whole tab drags by point, plus a way to aim at a panel's dock squares.
struct TabDropTest : DragTest {
  // Drags pane to the point and drops it.
  b32 drop_at(u32 pane, Vec2F32 point) {
    // The update picks the target from the point and the drop acts on it, so the order matters.
    // Settling at the end gives the next drop fresh rectangles; the result is kept from before the
    // reset.
    tabs_drag_begin(ws, pane);
    tabs_drag_update(ws, point);
    b32 r = tabs_drop(ws);
    workspace_drag_reset(ws);
    settle(kClient);
    return r;
  }
  Vec2F32 square(u32 pane, u32 zone) {
    Panel *p = workspace_find_panel(ws, panel_of(pane));
    RectF32 sq;
    tabs_dock_square(&sq, p->content_rect, 1, zone);
    // Aims 3 px inside the square's top left corner, enough to be clear of its edge.
    return vec2_make(sq.x0 + 3, sq.y0 + 3);
  }
};

TEST_F(TabDropTest, ZonesLandWhereTheyShow) {
  grid3();
  u32 d = workspace_split(ws, Split_Tab, str8_empty(), str8_empty(), 0, str8_empty());  // c's panel: c, d
  settle(kClient);
  // Strip of another panel: inserted there; centre: appended.
  Panel *pa = workspace_find_panel(ws, panel_of(a));
  EXPECT_TRUE(drop_at(d, vec2_make(pa->tab_strip_rect.x0 + 2, pa->tab_strip_rect.y0 + 5)));
  EXPECT_EQ(pa->pane_ids[0], d);
  EXPECT_EQ(pa->active_tab, 0u);
  EXPECT_TRUE(drop_at(d, vec2_make(900, 650)));
  EXPECT_EQ(workspace_find_panel(ws, panel_of(c))->pane_ids[1], d);
  // Right square of a: a new column between a and b.
  EXPECT_TRUE(drop_at(d, square(a, DockZone_Right)));
  ASSERT_EQ(ws->column_count, 3u);
  EXPECT_EQ(ws->columns[1].panel_ids[0], panel_of(d));
  // Down square of a: below a in its column.
  EXPECT_TRUE(drop_at(d, square(a, DockZone_Down)));
  EXPECT_EQ(ws->column_count, 2u) << "the emptied column closed";
  EXPECT_EQ(ws->columns[0].panel_ids[1], panel_of(d));
  // Outer edges: first and last column.
  EXPECT_TRUE(drop_at(d, vec2_make(20, 600)));
  EXPECT_EQ(ws->columns[0].panel_ids[0], panel_of(d));
  EXPECT_TRUE(drop_at(d, vec2_make(1370, 600)));
  EXPECT_EQ(ws->columns[ws->column_count - 1].panel_ids[0], panel_of(d));
  // The gap between panels, away from the edges: nothing happens.
  u32 columns = ws->column_count;
  // Three pixels past b's right edge is the middle of the 6 px gap before d's column. This is the
  // case here where the drop reports false.
  EXPECT_FALSE(drop_at(a, vec2_make(panel_rect(panel_of(b)).x1 + 3, 600)));
  EXPECT_EQ(ws->column_count, columns);
}

TEST_F(TabDropTest, OnlyTabLeftOfANeighbourLandsLeftOfIt) {
  grid3();
  // a is alone in column 0; dropping it on b's left square moves it into column 0's old place.
  EXPECT_TRUE(drop_at(a, square(b, DockZone_Left)));
  ASSERT_EQ(ws->column_count, 2u);
  EXPECT_EQ(ws->columns[0].panel_ids[0], panel_of(a));
  EXPECT_EQ(ws->columns[1].panel_ids[0], panel_of(b));
}

TEST_F(TabDropTest, OwnBodyAndOwnPlaceChangeNothing) {
  grid3();
  u32 d = workspace_split(ws, Split_Tab, str8_empty(), str8_empty(), 0, str8_empty());
  settle(kClient);
  Panel *p = workspace_find_panel(ws, panel_of(d));
  // The bottom left corner of the body keeps clear of the dock squares. The drop still reports
  // true although the order is unchanged.
  EXPECT_TRUE(drop_at(d, vec2_make(p->content_rect.x0 + 5, p->content_rect.y1 - 5)));
  EXPECT_EQ(p->pane_ids[1], d);
  TabStripLayout strip;
  tabs_layout(&strip, ws, p, 1);
  RectF32 tab = strip.tabs[1];
  EXPECT_TRUE(drop_at(d, vec2_make((tab.x0 + tab.x1) / 2, (tab.y0 + tab.y1) / 2)));
  EXPECT_EQ(p->pane_ids[0], c);
  EXPECT_EQ(p->pane_ids[1], d);
}

TEST_F(TabDropTest, AloneInItsColumnOnItsOwnUpSquareStaysInPlace) {
  grid3();
  // a's column disappears when a leaves it; the drop must not index past the columns.
  EXPECT_TRUE(drop_at(a, square(a, DockZone_Down)));
  ASSERT_EQ(ws->column_count, 2u);
  EXPECT_EQ(ws->columns[0].panel_ids[0], panel_of(a));
  EXPECT_EQ(ws->columns[0].panel_count, 1u);
}

TEST_F(TabDropTest, NewColumnDropsRespectSixteenColumns) {
  a = first_pane();
  // One pane plus 15 vertical splits fills the limit of 16 columns.
  for (int i = 0; i < 15; i += 1) workspace_split(ws, Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty());
  ASSERT_EQ(ws->column_count, 16u);
  u32 last = ws->focused_pane_id;
  settle(kClient);
  // A single-tab panel moves to the outer edge: its own column makes the room.
  tabs_drag_begin(ws, a);
  // Sixteen columns leave each about 80 px wide, so the target and zone are written directly
  // instead of being aimed at. This must follow begin, which starts the drag.
  ws->tab_drag.target_panel_id = panel_of(last);
  ws->tab_drag.zone = DockZone_OuterRight;
  EXPECT_TRUE(tabs_drop(ws));
  workspace_drag_reset(ws);
  EXPECT_EQ(ws->column_count, 16u);
  EXPECT_EQ(ws->columns[15].panel_ids[0], panel_of(a));
  // A tab of a multi-tab panel would need a 17th column: it goes back to the end of its panel.
  u32 extra = workspace_add_pane_to_panel(ws, panel_of(last), str8_empty(), str8_empty());
  for (u32 zone : {(u32)DockZone_Left, (u32)DockZone_OuterLeft, (u32)DockZone_OuterRight}) {
    tabs_drag_begin(ws, extra);
    ws->tab_drag.target_panel_id = panel_of(last);
    ws->tab_drag.zone = zone;
    // True here does not mean a new column was made: the counts below show that neither a column
    // nor a panel was added.
    EXPECT_TRUE(tabs_drop(ws));
    workspace_drag_reset(ws);
    EXPECT_EQ(ws->column_count, 16u);
    EXPECT_EQ(ws->panel_count, 16u);
    Panel *p = workspace_find_panel(ws, panel_of(last));
    EXPECT_EQ(panel_of(extra), p->id);
    EXPECT_EQ(p->pane_ids[p->pane_count - 1], extra);
  }
}

TEST_F(TabDropTest, MultiTabIntoAFullColumnStaysInItsPanel) {
  a = first_pane();
  // Seven splits below the first pane make eight panels, which fills column 0. The other column's
  // panel then holds two tabs, so moving one out of it would need a ninth panel in column 0.
  for (int i = 0; i < 7; i += 1) workspace_split(ws, Split_Horizontal, str8_empty(), str8_empty(), 0, str8_empty());
  u32 other = workspace_split(ws, Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty());
  u32 tab = workspace_split(ws, Split_Tab, str8_empty(), str8_empty(), 0, str8_empty());
  settle(kClient);
  tabs_drag_begin(ws, tab);
  ws->tab_drag.target_panel_id = panel_of(a);
  ws->tab_drag.zone = DockZone_Down;
  EXPECT_TRUE(tabs_drop(ws));
  Panel *p = workspace_find_panel(ws, panel_of(other));
  EXPECT_EQ(panel_of(tab), p->id);
  EXPECT_EQ(p->pane_ids[p->pane_count - 1], tab);
  EXPECT_EQ(ws->panel_count, 9u) << "the panel made in vain was pruned";
}

TEST_F(TabDropTest, StripLayoutOverflowAndHits) {
  first_pane();
  for (int i = 0; i < 11; i += 1) workspace_split(ws, Split_Tab, str8_empty(), str8_empty(), 0, str8_empty());
  settle(kClient);
  Panel *p = workspace_active_panel(ws);
  TabStripLayout strip;
  tabs_layout(&strip, ws, p, 1);
  EXPECT_EQ(strip.count, 12u);
  // Every tab has the width planned from its (equal) title.
  f32 w = ws->panes[0].tab_width.value;
  EXPECT_EQ(strip.overflow, 1u) << "12 x (w + 3) + 46 > 1200";
  // The content is 6 px of lead, 12 tabs with 3 px after each, and 40 px at the end; the visible
  // part is 1200 less 40 px for the scroll buttons. For a w of 100 that is 6 + 1236 + 40 - 1160 =
  // 122.
  EXPECT_FLOAT_EQ(strip.max_scroll, 6 + 12 * (w + 3) + 40 - (1200 - 40));
  EXPECT_FLOAT_EQ(strip.scroll_left.x0, 1160.f);
  u32 panel = 0, pane = 0, index = 0;
  EXPECT_EQ(tabs_hit_test(ws, vec2_make(1170, 10), &panel, &pane, &index), (u32)TabHit_ScrollLeft);
  EXPECT_EQ(tabs_hit_test(ws, vec2_make(10, 10), &panel, &pane, &index), (u32)TabHit_Tab);
  EXPECT_EQ(index, 0u);
  // The first tab runs from 6 to 6 + w, so this is 10 px inside its right edge, where the close
  // button takes the hit ahead of the tab.
  EXPECT_EQ(tabs_hit_test(ws, vec2_make(6 + w - 10, 10), &panel, &pane, &index), (u32)TabHit_Close);
  // Forty steps are meant to overshoot the end, so that the check after settling sees the limit
  // applied.
  for (int i = 0; i < 40; i += 1) tabs_scroll(ws, p->id, 1);
  settle(kClient);
  EXPECT_FLOAT_EQ(p->tab_scroll, strip.max_scroll) << "pulled back to the max scroll";
  Panel *empty = workspace_new_panel(ws);
  // The same struct still holds the 12-tab layout, so a zero here shows that the call clears old
  // values instead of leaving them.
  tabs_layout(&strip, ws, empty, 1);
  EXPECT_EQ(strip.new_tab.x1, 0.f) << "a panel without panes has an all-zero strip";
}

TEST_F(TabDropTest, APanelFadingOutTakesNoTab) {
  grid3();
  u32 d = workspace_split(ws, Split_Tab, str8_empty(), str8_empty(), 0, str8_empty());  // c's panel: c, d
  settle(kClient);
  // The closing panel has to linger on screen, flagged as closing, for the drop to have something
  // to land on.
  ws->panel_animations = 1;
  u32 b_panel = panel_of(b);
  // Copied by value, because the panel itself is gone by the end of the test.
  RectF32 fading = workspace_find_panel(ws, b_panel)->current_rect;
  workspace_close_pane_animated(ws, b);
  ASSERT_TRUE(workspace_find_panel(ws, b_panel)->closing);
  // Dropped on the body of the panel that is closing: the tab stays where it was.
  tabs_drag_begin(ws, d);
  tabs_drag_update(ws, vec2_make((fading.x0 + fading.x1) / 2, fading.y1 - 20));
  tabs_drop(ws);
  workspace_drag_reset(ws);
  settle(kClient);
  EXPECT_EQ(workspace_find_panel(ws, b_panel), nullptr) << "the closing panel is gone";
  // Had the tab joined the closing panel, it could have vanished with it, so the pane, its panel
  // and that panel's height are each checked.
  Pane *pd = workspace_find_pane(ws, d);
  ASSERT_NE(pd, nullptr);
  Panel *home = workspace_find_panel(ws, pd->panel_id);
  ASSERT_NE(home, nullptr);
  EXPECT_FALSE(home->closing);
  EXPECT_GT(rect_h(panel_rect(home->id)), 100.f) << "the tab's panel is still laid out";
}
