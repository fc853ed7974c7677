// A pane that a command made and that could not start its terminal is taken
// away again: the user's focus, front tabs, zoom and panel heights stay as
// they were before the command.
#include "workspace_fake_host.h"

static const RectF32 kClient = {0, 0, 1380, 850};

using WithdrawTest = WorkspaceFixture;

TEST_F(WithdrawTest, ARefusedPaneLeavesFocusTabsAndZoomAsTheyWere) {
  struct Case {
    const char *name;
    u32 kind;                 // Split_*: how the refused pane was made
    b32 zoomed;               // the focused pane was zoomed
    b32 starts;               // its terminal starts (the fake host fails the others)
  } cases[] = {
      {"split right, refused", Split_Vertical, 0, 0},
      {"split down, refused, zoomed", Split_Horizontal, 1, 0},
      {"split right, refused, zoomed", Split_Vertical, 1, 0},
      {"new tab, refused", Split_Tab, 0, 0},
      {"split right of a started pane, taken back", Split_Vertical, 0, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    make(1.0f, 9, 18);
    // Three tabs in the first panel (the second in front and focused), one more panel to the right.
    u32 a = first_pane();
    u32 b = workspace_split(ws, Split_Tab, str8_lit("cmd.exe"), str8_empty(), 0, str8_empty());
    u32 t = workspace_split(ws, Split_Tab, str8_lit("cmd.exe"), str8_empty(), 0, str8_empty());
    u32 d = workspace_split(ws, Split_Vertical, str8_lit("cmd.exe"), str8_empty(), 0, str8_empty());
    u32 e = workspace_split(ws, Split_Horizontal, str8_lit("cmd.exe"), str8_empty(), 0, str8_empty());
    ASSERT_TRUE(a && b && t && d && e);
    u32 first_panel = workspace_find_pane(ws, a)->panel_id;
    ASSERT_TRUE(workspace_focus_pane(ws, first_panel, b));
    if (c.zoomed) workspace_toggle_zoom(ws);
    settle(kClient);
    WorkspaceFocusMark mark = workspace_focus_mark(ws);
    u32 panels = ws->panel_count, columns = ws->column_count;
    Column columns_before[WORKSPACE_MAX_COLUMNS];
    memcpy(columns_before, ws->columns, sizeof columns_before);
    u32 right_front = workspace_find_panel(ws, workspace_find_pane(ws, d)->panel_id)->active_tab;
    // Background tabs and panes keep what they hold for the user: an alert, a finished agent.
    for (u32 other : {a, t, e}) {
      Pane *p = workspace_find_pane(ws, other);
      p->alert_count = 1;
      p->agent_state = 3;
    }

    fake.spawn_fails = !c.starts;
    u32 made = workspace_split(ws, c.kind, str8_lit("tool.exe"), str8_empty(), 0, str8_empty());
    fake.spawn_fails = 0;
    ASSERT_NE(made, 0u);
    workspace_withdraw_pane(ws, made, &mark);
    settle(kClient);

    EXPECT_EQ(workspace_find_pane(ws, made), nullptr);
    for (u32 other : {a, t, e}) {
      Pane *p = workspace_find_pane(ws, other);
      EXPECT_EQ(p->alert_count, 1u) << "pane " << other;
      EXPECT_EQ(p->agent_state, 3u) << "pane " << other;
    }
    EXPECT_EQ(ws->focused_pane_id, b);
    EXPECT_EQ(ws->active_panel_id, first_panel);
    Panel *panel = workspace_find_panel(ws, first_panel);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->pane_ids[panel->active_tab], b) << "the panel shows the tab it showed";
    EXPECT_EQ(workspace_find_panel(ws, workspace_find_pane(ws, d)->panel_id)->active_tab, right_front);
    EXPECT_EQ(ws->zoomed_pane_id, c.zoomed ? b : 0u);
    EXPECT_EQ(ws->panel_count, panels);
    EXPECT_EQ(ws->column_count, columns);
    for (u32 col = 0; col < ws->column_count; col += 1) {
      ASSERT_EQ(ws->columns[col].panel_count, columns_before[col].panel_count);
      for (u32 s = 0; s < ws->columns[col].panel_count; s += 1) {
        EXPECT_FLOAT_EQ(ws->columns[col].weights[s], columns_before[col].weights[s]) << "column " << col << " panel " << s;
      }
    }
    // The id is spent: the next pane gets a new one.
    u32 next = workspace_split(ws, Split_Tab, str8_lit("cmd.exe"), str8_empty(), 0, str8_empty());
    EXPECT_GT(next, made);
  }
}
