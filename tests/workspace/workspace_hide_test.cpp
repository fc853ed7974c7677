// Hiding to the tray puts to sleep exactly the panes the pump's idle rule would
// put to sleep: panes with recent output, a working agent or the focus keep
// running; remote panes are never touched; every screen is kept as a preview.
#include "workspace_fake_host.h"

static const RectF32 kClient = {0, 0, 1380, 850};

struct HideTest : WorkspaceFixture {
  void run(Pane *pane) {
    fake_session(pane)->starting = 0;
    fake_session(pane)->running = 1;
    pane->start_state = PaneStart_Running;   // as the pump marks it once it sees the process run
  }
};

TEST_F(HideTest, SleepsOnlyWhatTheIdleRuleAllows) {
  u32 focused = first_pane();
  u32 quiet = workspace_split(ws, Split_Tab, str8_empty(), str8_empty(), 0, str8_empty());
  u32 server = workspace_split(ws, Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty());
  u32 agent = workspace_split(ws, Split_Tab, str8_empty(), str8_empty(), 0, str8_empty());
  u32 remote = workspace_split(ws, Split_Tab, str8_empty(), str8_empty(), 0, str8_empty());
  workspace_focus_pane_by_id(ws, focused);
  for (u32 i = 0; i < ws->pane_count; i += 1) run(&ws->panes[i]);
  workspace_pump(ws);
  workspace_layout_frame(ws, kClient, 1.f / 60);
  for (u32 i = 0; i < ws->pane_count; i += 1) fake_feed(&ws->panes[i], "C:\\work>");

  u64 start = fake.now;
  for (u32 i = 0; i < ws->pane_count; i += 1) ws->panes[i].last_activity_us = start;
  fake.now = start + 60000000;
  workspace_find_pane(ws, server)->last_activity_us = fake.now - 1000000;   // printed a second ago
  Pane *pa = workspace_find_pane(ws, agent);
  pa->agent_kind = 1;
  pa->agent_state = 1;                                                      // working
  memcpy(pa->program, "node.exe", 8);
  pa->program_len = 8;
  fake_session(workspace_find_pane(ws, remote))->proxied = 1;
  // A reading after the last output saw each shell at its prompt, and the
  // agent as the one program besides its shell.
  for (u32 i = 0; i < ws->pane_count; i += 1) {
    ws->panes[i].rest = ws->panes[i].id == agent ? PaneRest_LoneProgram : PaneRest_Prompt;
    ws->panes[i].rest_reading_us = start + 1;
  }

  // The verdict of the pump's rule for each pane, taken before hiding.
  b32 due[64] = {};
  for (u32 i = 0; i < ws->pane_count; i += 1) due[i] = workspace_pane_sleep_due(ws, &ws->panes[i], fake.now);
  u32 slept = workspace_hide_sleep(ws, fake.now);

  u32 expected = 0;
  for (u32 i = 0; i < ws->pane_count; i += 1) {
    Pane *p = &ws->panes[i];
    b32 is_remote = p->id == remote;
    u32 want = due[i] && !is_remote ? 1 : 0;
    expected += want;
    EXPECT_EQ(fake_session(p)->dehydrates, want) << "pane " << p->id;
    EXPECT_EQ(p->preview_captured, 1u) << "pane " << p->id << " keeps its screen as a preview";
  }
  EXPECT_EQ(slept, expected);
  EXPECT_EQ(fake_session(workspace_find_pane(ws, quiet))->dehydrates, 1u) << "a quiet shell at its prompt sleeps";
  EXPECT_EQ(fake_session(workspace_find_pane(ws, focused))->dehydrates, 0u) << "the focused pane keeps running";
  EXPECT_EQ(fake_session(workspace_find_pane(ws, server))->dehydrates, 0u) << "recent output keeps a pane running";
  EXPECT_EQ(fake_session(pa)->dehydrates, 0u) << "a working agent keeps running";
  EXPECT_EQ(fake_session(workspace_find_pane(ws, remote))->dehydrates, 0u) << "remote panes are not touched";

  // Hiding again does not put a sleeping pane to sleep twice.
  EXPECT_EQ(workspace_hide_sleep(ws, fake.now), 0u);
  for (u32 i = 0; i < ws->pane_count; i += 1) EXPECT_LE(fake_session(&ws->panes[i])->dehydrates, 1u);
}
