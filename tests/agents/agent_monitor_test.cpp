// The agent duties of the pane monitor against fake sessions, real terminal
// surfaces and a fake clock.
#include "agents/agent_monitor.h"
#include "tests/workspace/workspace_fake_host.h"
#include "terminal/surface.h"
#include <string>

struct AgentMonitorTest : WorkspaceFixture {
  AlertStore store;
  u32 a = 0, b = 0;
  void SetUp() override {
    WorkspaceFixture::SetUp();
    alert_store_init(&store);
    ws->alerts = &store;
    a = first_pane();
    b = workspace_split(ws, Split_Tab, str8_empty(), str8_empty(), 0, str8_empty());
    workspace_focus_pane_by_id(ws, a);         // b is a tab behind a: not in view
    set_program(b, "claude");
  }
  void TearDown() override {
    // Summary jobs run on threads; their records are freed once adopted.
    for (u32 i = 0; i < 500 && store.pending; i += 1) {
      alert_store_adopt_changes(&store);
      os_sleep_ms(10);
    }
    WorkspaceFixture::TearDown();
  }
  Pane *pane(u32 id) { return workspace_find_pane(ws, id); }
  void set_program(u32 id, const char *program) {
    Pane *p = pane(id);
    fake_session(p)->program = program;
    u32 n = (u32)strlen(program);
    memcpy(p->program, program, n);
    p->program_len = n;
  }
  void screen(u32 id, const char *text) {
    fake_feed(pane(id), "\x1b[2J\x1b[H");
    fake_feed(pane(id), text);
  }
  void tick_at(u64 us) {
    fake.now = us;
    agent_monitor_tick(ws, 0);
  }
};

TEST_F(AgentMonitorTest, WorkingThenQuietIsFinishedAfterTheGrace) {
  const u64 t0 = 10000000;
  screen(b, "esc to interrupt");
  tick_at(t0);
  EXPECT_EQ(pane(b)->agent_kind, 1u);
  EXPECT_EQ(pane(b)->agent_state, (u32)AgentState_Working);
  screen(b, "> ");
  struct Step { u64 at; u32 state; u32 alerts; };
  const Step steps[] = {
    {t0 + 3500000, AgentState_Working, 0},    // the quiet spell starts
    {t0 + 4000000, AgentState_Working, 0},    // 0.5 s of quiet is still work
    {t0 + 4100000, AgentState_Finished, 1},   // 0.6 s: finished, not in view
    {t0 + 4200000, AgentState_Finished, 1},
  };
  for (const Step &s : steps) {
    tick_at(s.at);
    EXPECT_EQ(pane(b)->agent_state, s.state) << s.at;
    EXPECT_EQ(store.count, s.alerts) << s.at;
  }
  EXPECT_EQ(store.alerts[0].kind, (u32)AlertKind_Finished);
  EXPECT_EQ(pane(b)->alert_count, 1u);
  // Coming into view makes it idle and clears its unseen count.
  workspace_focus_pane_by_id(ws, b);
  tick_at(t0 + 4300000);
  EXPECT_EQ(pane(b)->agent_state, (u32)AgentState_Idle);
  EXPECT_EQ(pane(b)->alert_count, 0u);
}

// An agent alert raises the pane's attention flag; an agent that then goes idle
// out of view keeps it, and the user looking at the pane clears it. Bells do not
// raise it (they have no agent state to show).
TEST_F(AgentMonitorTest, AgentAlertsRaiseTheAttentionFlagUntilSeen) {
  const u64 t0 = 10000000;
  screen(b, "esc to interrupt");
  tick_at(t0);
  tick_at(t0 + 3000000);
  EXPECT_EQ(pane(b)->agent_attention, 0u);
  screen(b, "Edit main.c\nDo you want to proceed?\n 1. Yes");
  tick_at(t0 + 3100000);
  ASSERT_EQ(store.count, 1u);
  EXPECT_EQ(pane(b)->agent_attention, 1u);
  screen(b, "> ");
  tick_at(t0 + 3200000);
  EXPECT_EQ(pane(b)->agent_state, (u32)AgentState_Idle);
  EXPECT_EQ(pane(b)->agent_attention, 1u) << "idle, the question still unseen";
  pane_clear_alerts(pane(b));
  EXPECT_EQ(pane(b)->agent_attention, 0u);

  fake_feed(pane(a), "\a");
  tick_at(t0 + 5000000);
  EXPECT_EQ(pane(a)->alert_count, 1u);
  EXPECT_EQ(pane(a)->agent_attention, 0u);
}

TEST_F(AgentMonitorTest, FinishedComingIntoViewDropsTheAttentionFlag) {
  const u64 t0 = 10000000;
  screen(b, "esc to interrupt");
  tick_at(t0);
  screen(b, "> ");
  tick_at(t0 + 3500000);
  tick_at(t0 + 4100000);
  EXPECT_EQ(pane(b)->agent_state, (u32)AgentState_Finished);
  EXPECT_EQ(pane(b)->agent_attention, 1u);
  // Shown as the active tab without a focus event: the monitor sees it in view.
  Panel *panel = workspace_find_panel(ws, pane(b)->panel_id);
  for (u32 i = 0; i < panel->pane_count; i += 1) if (panel->pane_ids[i] == b) panel->active_tab = i;
  tick_at(t0 + 4200000);
  EXPECT_EQ(pane(b)->agent_state, (u32)AgentState_Idle);
  EXPECT_EQ(pane(b)->agent_attention, 0u);
}

TEST_F(AgentMonitorTest, InViewQuietIsIdleWithoutAlert) {
  workspace_focus_pane_by_id(ws, b);
  screen(b, "esc to interrupt");
  tick_at(10000000);
  screen(b, "> ");
  tick_at(14000000);
  tick_at(14700000);
  EXPECT_EQ(pane(b)->agent_state, (u32)AgentState_Idle);
  EXPECT_EQ(store.count, 0u);
}

TEST_F(AgentMonitorTest, QuestionsAlertOnlyThreeSecondsAfterDetection) {
  const u64 t0 = 10000000;
  screen(b, "Edit main.c\nDo you want to proceed?\n 1. Yes");
  tick_at(t0);
  EXPECT_EQ(pane(b)->agent_state, (u32)AgentState_NeedsAttention);
  EXPECT_EQ(store.count, 0u) << "detected just now";
  screen(b, "esc to interrupt");
  tick_at(t0 + 3000000);
  screen(b, "Edit main.c\nDo you want to proceed?\n 1. Yes");
  tick_at(t0 + 3100000);
  ASSERT_EQ(store.count, 1u);
  const Alert &al = store.alerts[0];
  EXPECT_EQ(al.kind, (u32)AlertKind_Waiting);
  EXPECT_EQ(std::string(al.body, al.body_length), "Do you want to proceed?");
  EXPECT_EQ(al.agent, 1u);
  EXPECT_EQ(al.pane_id, b);
  EXPECT_EQ(std::string(al.title, al.title_length), std::string((char *)pane(b)->display_title.str, pane(b)->display_title.size));
}

TEST_F(AgentMonitorTest, BellsOfEveryPaneAndNotifications) {
  struct Step { u64 at; const char *bytes; u32 want_count; };
  const Step steps[] = {
    {20000000, "\a", 1},
    {20900000, "\a", 1},      // within a second: the same alert
    {21200000, "\a", 2},      // 1.2 s after the first: a second alert
  };
  for (const Step &s : steps) {
    fake_feed(pane(a), s.bytes);                 // a is in view and runs no agent
    tick_at(s.at);
    EXPECT_EQ(store.count, s.want_count) << s.at;
  }
  EXPECT_EQ(std::string(store.alerts[0].body, store.alerts[0].body_length), "Bell triggered");
  fake_feed(pane(a), "\x1b]777;notify;;Build done\x07");
  tick_at(25000000);
  ASSERT_EQ(store.count, 3u);
  const Alert &n = store.alerts[0];
  EXPECT_EQ(n.kind, (u32)AlertKind_Notification);
  EXPECT_EQ(std::string(n.title, n.title_length), std::string((char *)pane(a)->display_title.str, pane(a)->display_title.size))
    << "no notification title: the pane's title";
  EXPECT_EQ(std::string(n.body, n.body_length), "Build done");
}

TEST_F(AgentMonitorTest, WithoutAStoreFlagsStaySet) {
  ws->alerts = 0;
  fake_feed(pane(a), "\a");
  tick_at(20000000);
  EXPECT_TRUE(pane(a)->surface->vt->bell_flag);
}

TEST_F(AgentMonitorTest, AnAgentThatQuitsToItsShellIsForgotten) {
  screen(b, "esc to interrupt");
  tick_at(10000000);
  EXPECT_EQ(pane(b)->agent_kind, 1u);
  screen(b, "");
  set_program(b, "git");                     // a program in front of the agent: it stays
  tick_at(10100000);
  EXPECT_EQ(pane(b)->agent_kind, 1u);
  set_program(b, "pwsh.exe");
  tick_at(10200000);
  EXPECT_EQ(pane(b)->agent_kind, 0u);
  EXPECT_EQ(std::string((char *)pane(b)->display_title.str, pane(b)->display_title.size).find("Claude"), std::string::npos);
}

// The pump's rest rule with the real monitor deciding the agent and its state.
TEST_F(AgentMonitorTest, IdleAgentsAloneSleep) {
  workspace_host()->agent_monitor_tick = agent_monitor_tick;
  const RectF32 client = rect_make(0, 0, 1200, 800);
  auto frame = [&](f32 dt) {
    fake.now += (u64)(dt * 1e6f);
    workspace_pump(ws);
    workspace_layout_frame(ws, client, dt);
  };
  const struct Case { const char *name; u32 rest; const char *screen; b32 sleeps; } cases[] = {
    {"an idle agent alone", ProcRest_LoneProgram, "> ", 1},
    {"a working agent", ProcRest_LoneProgram, "esc to interrupt", 0},
    {"an idle agent with a child", ProcRest_Busy, "> ", 0},
  };
  for (const Case &c : cases) {
    Pane *pb = pane(b);
    FakeSession *sb = fake_session(pb);
    sb->running = 1;
    fake_session(pane(a))->running = 1;
    sb->dehydrates = 0;
    sb->output = std::string("\x1b[2J\x1b[H") + c.screen;
    frame(1.0f);
    u64 output_us = pb->last_activity_us;
    sb->rest = c.rest;
    sb->table_us = output_us + 500000;
    for (u32 i = 0; i < 4; i += 1) frame(1.1f);
    EXPECT_EQ(pb->agent_kind, 1u) << c.name;
    fake.now = output_us + 60000000;
    workspace_tick(ws, 1);
    EXPECT_EQ(sb->dehydrates, c.sleeps ? 1u : 0u) << c.name;
    sb->dehydrated = 0;
  }
}

TEST_F(AgentMonitorTest, TabWidthsFollowTheTitle) {
  tick_at(10000000);
  Pane *p = pane(a);
  EXPECT_GE(p->tab_width.target, 112.f);
  EXPECT_LE(p->tab_width.target, 240.f);
  EXPECT_EQ(p->tab_width.value, p->tab_width.target) << "the first measure places the spring";
  pane_rename(ws, a, str8_lit("a much longer title for this tab that is really long"));
  tick_at(10100000);
  EXPECT_EQ(p->tab_width.target, 240.f);
  EXPECT_NE(p->tab_width.value, p->tab_width.target) << "later changes animate";
}

// Whether the user can see an agent decides its alerts: only the front tab of
// the active panel, in the session the window draws, while the window is on
// screen (not in the tray, not minimised), is in view.
static AgentScreen screen_now;
static AgentScreen screen_fake(void) { return screen_now; }

struct AgentViewTest : AgentMonitorTest {
  Workspace *other = 0;   // the session the window draws when this one is hidden
  void SetUp() override {
    AgentMonitorTest::SetUp();
    TerminalFont font = ws->font;
    other = workspace_create(arena, 0, &font, FontTag{});
    screen_now = AgentScreen{ws, AgentWindow_Shown};
    agent_monitor_set_screen(screen_fake);
  }
  void TearDown() override {
    agent_monitor_set_screen(0);
    AgentMonitorTest::TearDown();
  }
  // The agent works, then asks a question (or goes quiet) 3 s after it was
  // first seen; returns the tick's time after the event.
  u64 run(u32 id, b32 ask) {
    const u64 t0 = 10000000;
    screen(id, "esc to interrupt");
    tick_at(t0);
    tick_at(t0 + 3000000);
    if (ask) {
      screen(id, "Edit main.c\nDo you want to proceed?\n 1. Yes");
      tick_at(t0 + 3100000);
      return t0 + 3100000;
    }
    screen(id, "> ");
    tick_at(t0 + 3500000);
    tick_at(t0 + 4100000);
    return t0 + 4100000;
  }
};

TEST_F(AgentViewTest, AgentsTheUserCannotSeeAlert) {
  enum { Front, Back, Zoomed };
  const struct Case {
    const char *name;
    b32 session_shown;
    u32 window;
    u32 where;
    b32 ask;
    u32 want_kind;   // 0: no alert
    u32 want_state;
  } cases[] = {
    {"shown front tab asks", 1, AgentWindow_Shown, Front, 1, 0, AgentState_NeedsAttention},
    {"shown front tab finishes", 1, AgentWindow_Shown, Front, 0, 0, AgentState_Idle},
    {"shown back tab asks", 1, AgentWindow_Shown, Back, 1, AlertKind_Waiting, AgentState_NeedsAttention},
    {"shown back tab finishes", 1, AgentWindow_Shown, Back, 0, AlertKind_Finished, AgentState_Finished},
    {"shown, zoomed away, finishes", 1, AgentWindow_Shown, Zoomed, 0, AlertKind_Finished, AgentState_Finished},
    {"hidden session front tab asks", 0, AgentWindow_Shown, Front, 1, AlertKind_Waiting, AgentState_NeedsAttention},
    {"hidden session front tab finishes", 0, AgentWindow_Shown, Front, 0, AlertKind_Finished, AgentState_Finished},
    {"hidden session back tab asks", 0, AgentWindow_Shown, Back, 1, AlertKind_Waiting, AgentState_NeedsAttention},
    {"hidden session back tab finishes", 0, AgentWindow_Shown, Back, 0, AlertKind_Finished, AgentState_Finished},
    {"tray, front tab asks", 1, AgentWindow_Tray, Front, 1, AlertKind_Waiting, AgentState_NeedsAttention},
    {"tray, front tab finishes", 1, AgentWindow_Tray, Front, 0, AlertKind_Finished, AgentState_Finished},
    {"tray, hidden session front tab finishes", 0, AgentWindow_Tray, Front, 0, AlertKind_Finished, AgentState_Finished},
    {"minimised, front tab asks", 1, AgentWindow_Minimised, Front, 1, AlertKind_Waiting, AgentState_NeedsAttention},
    {"minimised, front tab finishes", 1, AgentWindow_Minimised, Front, 0, AlertKind_Finished, AgentState_Finished},
    {"minimised, back tab finishes", 1, AgentWindow_Minimised, Back, 0, AlertKind_Finished, AgentState_Finished},
  };
  for (const Case &c : cases) {
    TearDown();
    SetUp();
    u32 agent = b;
    if (c.where == Front) workspace_focus_pane_by_id(ws, b);
    if (c.where == Zoomed) {
      // The agent has a panel of its own beside the zoomed pane.
      agent = workspace_split(ws, Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty());
      set_program(agent, "claude");
      workspace_focus_pane_by_id(ws, a);
      workspace_toggle_zoom(ws);
    }
    screen_now = AgentScreen{c.session_shown ? ws : other, c.window};
    run(agent, c.ask);
    EXPECT_EQ(pane(agent)->agent_state, c.want_state) << c.name;
    if (!c.want_kind) {
      EXPECT_EQ(store.count, 0u) << c.name;
      EXPECT_EQ(pane(agent)->alert_count, 0u) << c.name;
      continue;
    }
    EXPECT_EQ(store.count, 1u) << c.name;
    if (store.count != 1) continue;
    EXPECT_EQ(store.alerts[0].kind, c.want_kind) << c.name;
    EXPECT_EQ(store.alerts[0].pane_id, agent) << c.name;
    EXPECT_EQ(store.alerts[0].session_id, ws->session_id) << c.name;
    EXPECT_EQ(pane(agent)->alert_count, 1u) << c.name << ": the tab's badge and the finder's mark";
  }
}

// An alert raised out of sight is seen once the user shows its pane: a finished
// agent goes idle and its marks clear; a question stays asked (the user answers
// it by typing, which clears the marks). Neither alerts again, and the alerts
// stay in the list unread until the user picks them.
TEST_F(AgentViewTest, ShowingThePaneSeesWhatWasRaisedOutOfSight) {
  const struct Case {
    const char *name;
    AgentScreen away;
    b32 ask;
    u32 want_state;
    u32 want_count;
  } cases[] = {
    {"finished in a hidden session", {0, AgentWindow_Shown}, 0, AgentState_Idle, 0},
    {"finished while in the tray", {0, AgentWindow_Tray}, 0, AgentState_Idle, 0},
    {"finished while minimised", {0, AgentWindow_Minimised}, 0, AgentState_Idle, 0},
    {"asked in a hidden session", {0, AgentWindow_Shown}, 1, AgentState_NeedsAttention, 1},
  };
  for (const Case &c : cases) {
    TearDown();
    SetUp();
    workspace_focus_pane_by_id(ws, b);
    screen_now = c.away;
    screen_now.drawn = c.away.window == AgentWindow_Shown ? other : ws;
    u64 at = run(b, c.ask);
    EXPECT_EQ(store.count, 1u) << c.name << ": raised out of sight";
    if (store.count != 1) continue;
    screen_now = AgentScreen{ws, AgentWindow_Shown};
    tick_at(at + 100000);
    tick_at(at + 200000);
    EXPECT_EQ(pane(b)->agent_state, c.want_state) << c.name;
    EXPECT_EQ(pane(b)->alert_count, c.want_count) << c.name;
    EXPECT_EQ(pane(b)->agent_attention, c.want_count) << c.name;
    EXPECT_EQ(store.count, 1u) << c.name << ": no second alert";
    EXPECT_EQ(store.unread, 1u) << c.name;
  }
}
