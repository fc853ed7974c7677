// Moving a terminal with the finder: into another session (the same terminal
// and process under a new id, in a new column), refusals when the target is
// full, the source left clean, a session's only terminal, column moves within a
// session and the mapping of a drop position to a column.
#include "finder_test_support.h"

struct FinderMoveTest : FinderFixture {
  s32 column_of(u32 index, u32 pane_id) {
    s32 c = -1, r = 0;
    Pane *p = pane(index, pane_id);
    if (p) workspace_panel_grid_pos(ws(index), p->panel_id, &c, &r);
    return c;
  }
};

TEST_F(FinderMoveTest, IntoAnotherSessionKeepsTheRunningTerminal) {
  u32 a = add_session("alpha");
  u32 a2 = split(a, Split_Vertical);
  u32 b = add_session("beta");
  u32 b2 = split(b, Split_Vertical);
  Pane *source = pane(a, a2);
  TerminalSurface *surface = source->surface;
  ConptySession *process = source->session;
  Arena *pane_arena = source->arena;
  ws(a)->zoomed_pane_id = a2;
  ws(a)->focused_pane_id = a2;
  u32 next = ws(b)->next_pane_id;
  u32 moved = finder_move_pane(mgr, sid(a), a2, sid(b), 1);
  ASSERT_NE(moved, 0u);
  EXPECT_EQ(moved, next);
  Pane *p = pane(b, moved);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->surface, surface);
  EXPECT_EQ(p->session, process);
  EXPECT_EQ(p->arena, pane_arena);
  EXPECT_EQ(column_of(b, moved), 1);          // before the column of b2
  EXPECT_EQ(column_of(b, b2), 2);
  EXPECT_EQ(ws(b)->column_count, 3u);
  EXPECT_EQ(ws(b)->focused_pane_id, moved);
  EXPECT_EQ(ws(b)->active_panel_id, p->panel_id);
  // Nothing in the source names it any more.
  EXPECT_EQ(pane(a, a2), nullptr);
  EXPECT_EQ(ws(a)->zoomed_pane_id, 0u);
  EXPECT_EQ(ws(a)->focused_pane_id, ws(a)->panes[0].id);
  EXPECT_EQ(ws(a)->column_count, 1u);
  EXPECT_EQ(ws(a)->panel_count, 1u);
  for (u32 i = 0; i < ws(a)->layout.pane_count; i += 1) EXPECT_NE(ws(a)->layout.panes[i].pane_id, a2);
  EXPECT_EQ(fake.sessions.size(), 4u);         // no process was closed or started
}

TEST_F(FinderMoveTest, AnIndexBeyondTheColumnsAppends) {
  u32 a = add_session("alpha");
  u32 a2 = add_tab(a);
  u32 b = add_session("beta");
  u32 moved = finder_move_pane(mgr, sid(a), a2, sid(b), 99);
  EXPECT_EQ(column_of(b, moved), 1);
  // A tab leaves its panel behind with the other tab.
  EXPECT_EQ(ws(a)->panel_count, 1u);
  EXPECT_EQ(ws(a)->panels[0].pane_count, 1u);
}

TEST_F(FinderMoveTest, AFullTargetRefuses) {
  u32 a = add_session("alpha");
  u32 a2 = add_tab(a);
  u32 b = add_session("beta");
  for (u32 i = 1; i < WORKSPACE_MAX_PANES; i += 1) ASSERT_NE(add_tab(b), 0u);
  EXPECT_EQ(ws(b)->pane_count, 32u);
  EXPECT_EQ(finder_move_pane(mgr, sid(a), a2, sid(b), 0), 0u);
  EXPECT_NE(pane(a, a2), nullptr);
  u32 c = add_session("gamma");
  for (u32 i = 1; i < WORKSPACE_MAX_PANELS; i += 1) ASSERT_NE(split(c, i % 2 ? Split_Vertical : Split_Horizontal), 0u);
  EXPECT_EQ(ws(c)->panel_count, 16u);
  EXPECT_EQ(finder_move_pane(mgr, sid(a), a2, sid(c), 0), 0u);
  EXPECT_NE(pane(a, a2), nullptr);
  EXPECT_EQ(finder_move_pane(mgr, sid(a), 999, sid(b), 0), 0u);
  EXPECT_EQ(finder_move_pane(mgr, 999, a2, sid(b), 0), 0u);
}

TEST_F(FinderMoveTest, ASessionsOnlyTerminalLeavesAFreshOne) {
  u32 a = add_session("alpha");
  u32 only = ws(a)->panes[0].id;
  u32 b = add_session("beta");
  u32 moved = finder_move_pane(mgr, sid(a), only, sid(b), 1);
  ASSERT_NE(moved, 0u);
  ASSERT_EQ(ws(a)->pane_count, 1u);
  EXPECT_NE(ws(a)->panes[0].id, only);
  EXPECT_EQ(ws(a)->panel_count, 1u);
  EXPECT_EQ(ws(a)->column_count, 1u);
  EXPECT_EQ(ws(a)->focused_pane_id, ws(a)->panes[0].id);
  EXPECT_EQ(ws(b)->pane_count, 2u);
}

TEST_F(FinderMoveTest, WithinASessionTheColumnMoves) {
  u32 a = add_session("alpha");
  u32 p1 = ws(a)->panes[0].id, p2 = split(a, Split_Vertical), p3 = split(a, Split_Vertical);
  EXPECT_EQ(finder_move_pane(mgr, sid(a), p3, sid(a), 0), p3);
  EXPECT_EQ(column_of(a, p3), 0);
  EXPECT_EQ(column_of(a, p1), 1);
  EXPECT_EQ(column_of(a, p2), 2);
  EXPECT_EQ(finder_move_pane(mgr, sid(a), p3, sid(a), 99), p3);   // clamped to the last column
  EXPECT_EQ(column_of(a, p3), 2);
  EXPECT_EQ(finder_move_pane(mgr, sid(a), p3, sid(a), 2), p3);    // already there
  EXPECT_EQ(column_of(a, p3), 2);
  EXPECT_EQ(ws(a)->pane_count, 3u);
}

TEST_F(FinderMoveTest, ADropPositionMapsToTheColumnTheUserSaw) {
  u32 a = add_session("alpha");
  u32 a1 = ws(a)->panes[0].id;
  u32 a2 = split(a, Split_Vertical);
  split(a, Split_Vertical);
  u32 b = add_session("beta");
  add_tab(b);                                   // two cards in one column
  split(b, Split_Vertical);
  finder_refresh(f, mgr);
  f->dragging = 1;
  f->drag_session_id = sid(a);
  f->drag_pane_id = a1;
  struct Case { u32 session; u32 index; u32 column; };
  const Case cases[] = {
    // The dragged card's own strip: [a2, a3] without a1 in column 0.
    {a, 0, 0},            // before a2: a1 stays where it is
    {a, 1, 1},            // before a3: between a2 and a3
    {a, 2, 2},            // after a3: the end
    // Another strip: [b1, b2] in column 0, b3 in column 1.
    {b, 0, 0}, {b, 1, 0}, {b, 2, 1}, {b, 3, 2}, {b, 9, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "session " << c.session << " index " << c.index);
    EXPECT_EQ(finder_drop_column(f, mgr, sid(c.session), c.index), c.column);
  }
  // Dragging the middle column: a drop before it or right after it keeps it in place.
  f->drag_pane_id = a2;
  EXPECT_EQ(finder_drop_column(f, mgr, sid(a), 1), 1u);
  EXPECT_EQ(finder_drop_column(f, mgr, sid(a), 0), 0u);
}
