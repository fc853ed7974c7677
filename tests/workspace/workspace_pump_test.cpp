// The per-frame pump against fake sessions and a fake clock.
#include "workspace_fake_host.h"
#include "terminal/surface.h"

static const RectF32 kClient = {0, 0, 1380, 850};

struct PumpTest : WorkspaceFixture {
  void frame(f32 dt = 1.f / 60) {
    fake.now += (u64)(dt * 1e6f);
    workspace_pump(ws);
    workspace_layout_frame(ws, kClient, dt);
  }
  void run(Pane *pane) {
    fake_session(pane)->starting = 0;
    fake_session(pane)->running = 1;
  }
  void exit_process(Pane *pane) {
    fake_session(pane)->running = 0;
    fake_session(pane)->starting = 0;
  }
  // A pane in the active panel handed a proxied session, as the remote client would; the
  // session has finished starting and runs or not as asked.
  Pane *remote_pane(FakeSession **session, b32 running, PaneStartState start_state) {
    Panel *panel = workspace_active_panel(ws);
    Pane *r = workspace_spawn_pane(ws, 0, panel->id, str8_lit("bash"), str8_empty(), str8_empty(), 0, 7, 9, 1);
    FakeSession *s = new FakeSession();
    fake.sessions.push_back(s);
    s->proxied = 1;
    s->running = running;
    s->starting = 0;
    r->session = (ConptySession *)s;
    r->start_state = start_state;
    *session = s;
    return r;
  }
};

// The pump alone carries a pane's output into its terminal and its start state
// after its process; the layout alone reads nothing, and the pump lays nothing
// out and steps no spring.
TEST_F(PumpTest, OutputReachesTheSurfaceThroughThePumpNotTheLayout) {
  Pane *p = workspace_find_pane(ws, first_pane());
  settle(kClient);
  FakeSession *s = fake_session(p);
  run(p);
  s->output = "\x1b[Hpumped";
  workspace_layout_frame(ws, kClient, 1.f / 60);
  EXPECT_EQ(s->output.size(), 9u) << "the layout reads no output";
  EXPECT_EQ(p->start_state, PaneStart_Starting) << "nor follows the process";
  WorkspaceLayout layout = ws->layout;
  p->opacity.target = 0;
  f32 opacity = p->opacity.value;
  workspace_pump(ws);
  EXPECT_TRUE(s->output.empty());
  EXPECT_EQ(p->start_state, PaneStart_Running);
  surface_sync(p->surface);
  std::string row;
  for (u32 c = 0; c < 6; c += 1) row += (char)surface_cell_at(p->surface, c, 0)->codepoint;
  EXPECT_EQ(row, "pumped");
  EXPECT_EQ(memcmp(&layout, &ws->layout, sizeof(layout)), 0) << "the pump lays nothing out";
  EXPECT_EQ(p->opacity.value, opacity) << "nor steps springs";
}

TEST_F(PumpTest, StartStatesFollowTheSession) {
  u32 a = first_pane();
  u32 b = workspace_split(ws, Split_Tab, str8_empty(), str8_empty(), 0, str8_empty());
  u32 c = workspace_split(ws, Split_Tab, str8_empty(), str8_empty(), 0, str8_empty());
  run(workspace_find_pane(ws, a));
  exit_process(workspace_find_pane(ws, b));
  FakeSession *sc = fake_session(workspace_find_pane(ws, c));
  sc->starting = 0;
  sc->error_code = 2;
  sc->error_text = "CreateProcessW failed (error 2)";
  frame();
  EXPECT_EQ(workspace_find_pane(ws, a)->start_state, (u32)PaneStart_Running);
  Pane *pb = workspace_find_pane(ws, b);
  EXPECT_EQ(pb->start_state, (u32)PaneStart_Failed);
  EXPECT_STREQ(pb->error_text, "Terminal process could not be started");
  Pane *pc = workspace_find_pane(ws, c);
  EXPECT_EQ(pc->error_code, 2u);
  EXPECT_STREQ(pc->error_text, "CreateProcessW failed (error 2)");
}

TEST_F(PumpTest, ExitedPaneClosesOnlyAfterItsOutputIsDrained) {
  u32 a = first_pane();
  u32 b = workspace_split(ws, Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty());
  Pane *pb = workspace_find_pane(ws, b);
  run(workspace_find_pane(ws, a));
  run(pb);
  frame();
  fake.now += 60 * 1000000ull;   // a long-lived shell, left cleanly
  FakeSession *sb = fake_session(pb);
  sb->output.assign(200 * 1024, 'x');
  exit_process(pb);
  u32 frames = 0;
  while (workspace_find_pane(ws, b) && frames < 10) {
    size_t before = sb->output.size();
    frame();
    frames += 1;
    EXPECT_LE(before - sb->output.size(), 65536u);
  }
  EXPECT_EQ(workspace_find_pane(ws, b), nullptr);
  EXPECT_TRUE(sb->output.empty()) << "every byte reached the terminal first";
  EXPECT_EQ(frames, 4u) << "three full frames of 64 KiB; the fourth drains the rest and closes";
  EXPECT_GE(fake.wakes, 3u) << "each full read leaves bytes behind and wakes the next frame";
}

TEST_F(PumpTest, TheLastPaneStaysAsExited) {
  u32 a = first_pane();
  Pane *pa = workspace_find_pane(ws, a);
  run(pa);
  frame();
  exit_process(pa);
  frame();
  frame();
  ASSERT_EQ(ws->pane_count, 1u);
  EXPECT_EQ(ws->panes[0].start_state, (u32)PaneStart_Exited);
}

TEST_F(PumpTest, ExitWhileTheOtherPaneClosesWaitsThenStays) {
  ws->panel_animations = 1;
  u32 a = first_pane();
  u32 b = workspace_split(ws, Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty());
  run(workspace_find_pane(ws, a));
  run(workspace_find_pane(ws, b));
  frame();
  workspace_close_pane_animated(ws, a);
  exit_process(workspace_find_pane(ws, b));
  frame();
  ASSERT_TRUE(workspace_find_pane(ws, b));
  EXPECT_FALSE(workspace_find_pane(ws, b)->closing) << "fewer than two live panes: it is not closed";
  for (int i = 0; i < 30; i += 1) frame();
  EXPECT_EQ(workspace_find_pane(ws, a), nullptr) << "the animated close ended after 0.15 s";
  ASSERT_EQ(ws->pane_count, 1u);
  EXPECT_EQ(ws->panes[0].start_state, (u32)PaneStart_Exited);
}

// A process that ends with a non-zero code, or soon after its start, leaves its
// pane with its last screen and the exit line; a long-lived shell left cleanly
// closes its pane as before.
TEST_F(PumpTest, AnEndThatLooksLikeAFaultKeepsThePaneWithItsExitLine) {
  struct Case { const char *name; u64 ran_us; b32 code_known; u32 code; b32 kept; const char *line; };
  const Case cases[] = {
    {"non-zero after a minute", 60000000, 1, 3, 1, "[process exited with code 3]"},
    {"zero within a second", 800000, 1, 0, 1, "[process exited with code 0]"},
    {"unknown code within a second", 800000, 0, 0, 1, "[process exited with code 0]"},
    {"status code of a Ctrl+C end", 60000000, 1, 0xC000013Au, 1, "[process exited with code 3221225786 (0xC000013A)]"},
    {"zero after a minute", 60000000, 1, 0, 0, ""},
    {"unknown code after a minute", 60000000, 0, 0, 0, ""},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    make(1, 9, 18);
    u32 a = first_pane();
    u32 b = workspace_split(ws, Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty());
    run(workspace_find_pane(ws, a));
    Pane *pb = workspace_find_pane(ws, b);
    run(pb);
    fake_feed(pb, "C:\\>echo last words\r\nlast words\r\n");
    frame();
    fake.now += k.ran_us;
    FakeSession *sb = fake_session(pb);
    sb->exit_code_known = k.code_known;
    sb->exit_code = k.code;
    exit_process(pb);
    for (int i = 0; i < 20; i += 1) frame();
    pb = workspace_find_pane(ws, b);
    if (!k.kept) {
      EXPECT_EQ(pb, nullptr);
      continue;
    }
    ASSERT_NE(pb, nullptr);
    EXPECT_EQ(pb->start_state, (u32)PaneStart_Exited);
    EXPECT_TRUE(pb->exit_shown);
    ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
    String8 tail = surface_tail_text(scope.arena, pb->surface, 4);
    std::string text((char *)tail.str, tail.size);
    arena_scope_end(scope);
    EXPECT_NE(text.find("last words"), std::string::npos) << text;
    EXPECT_NE(text.find(k.line), std::string::npos) << text;
  }
}

TEST_F(PumpTest, AKeptPaneStartsAgainOrCloses) {
  u32 a = first_pane();
  u32 b = workspace_split(ws, Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty());
  run(workspace_find_pane(ws, a));
  run(workspace_find_pane(ws, b));
  frame();
  for (u32 id : {a, b}) {
    Pane *p = workspace_find_pane(ws, id);
    fake_session(p)->exit_code_known = 1;
    fake_session(p)->exit_code = 1;
    exit_process(p);
  }
  frame();
  ASSERT_TRUE(workspace_find_pane(ws, a)->exit_shown && workspace_find_pane(ws, b)->exit_shown);
  size_t spawned = fake.sessions.size();
  workspace_pane_restart(ws, a);
  Pane *pa = workspace_find_pane(ws, a);
  EXPECT_FALSE(pa->exit_shown);
  EXPECT_EQ(pa->start_state, (u32)PaneStart_Starting);
  EXPECT_EQ(fake.sessions.size(), spawned + 1) << "the same pane runs its command again";
  workspace_pane_dismiss_exit(ws, b);
  for (int i = 0; i < 30; i += 1) frame();
  EXPECT_EQ(workspace_find_pane(ws, b), nullptr);
  ASSERT_EQ(ws->pane_count, 1u);
  // The last pane's Esc leaves it as an ended pane that is no longer kept: the
  // window's frame then ends its session as for any last pane that ended.
  run(pa = workspace_find_pane(ws, a));
  frame();
  fake_session(pa)->exit_code_known = 1;
  fake_session(pa)->exit_code = 2;
  exit_process(pa);
  frame();
  EXPECT_TRUE(pa->exit_shown);
  workspace_pane_dismiss_exit(ws, a);
  EXPECT_FALSE(pa->exit_shown);
  EXPECT_EQ(pa->start_state, (u32)PaneStart_Exited);
}

TEST(PaneExit, QuickExitLimitAndRule) {
  EXPECT_EQ(workspace_quick_exit_us(), (u64)WORKSPACE_QUICK_EXIT_DEFAULT_US) << "no VELTO_QUICK_EXIT_SECONDS in tests";
  EXPECT_TRUE(pane_exit_is_kept(0, 100, 1, 0, 5000000)) << "no known start";
  EXPECT_TRUE(pane_exit_is_kept(1000000, 5999999, 1, 0, 5000000));
  EXPECT_FALSE(pane_exit_is_kept(1000000, 6000000, 1, 0, 5000000));
}

TEST_F(PumpTest, ClosingPanesLeaveWithAnimationsOffAtOnceOnAfterTheDuration) {
  for (u32 animations : {0u, 1u}) {
    SCOPED_TRACE(animations);
    make(1, 9, 18);
    ws->panel_animations = animations;
    first_pane();
    u32 b = workspace_split(ws, Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty());
    frame();
    workspace_close_pane_animated(ws, b);
    frame(1.f / 60);
    EXPECT_EQ(workspace_find_pane(ws, b) == nullptr, animations == 0);
    for (int i = 0; i < 9; i += 1) frame(1.f / 60);
    EXPECT_EQ(workspace_find_pane(ws, b), nullptr);
  }
}

TEST_F(PumpTest, BudgetFeedsTheFocusedPaneAndRotatesTheOthers) {
  first_pane();
  for (int i = 0; i < 5; i += 1) workspace_split(ws, Split_Tab, str8_empty(), str8_empty(), 0, str8_empty());
  for (u32 i = 0; i < ws->pane_count; i += 1) run(&ws->panes[i]);
  frame();
  ws->divider_drag.active = 1;  // the workspace counts as animating
  fake.tick_us = 1000;          // every clock read costs a millisecond
  std::vector<u32> fed_frames(ws->pane_count, 0);
  for (int f = 0; f < 12; f += 1) {
    for (u32 i = 0; i < ws->pane_count; i += 1) fake_session(&ws->panes[i])->output = "data";
    workspace_tick(ws, 1);
    for (u32 i = 0; i < ws->pane_count; i += 1) {
      FakeSession *s = fake_session(&ws->panes[i]);
      if (s->output.empty()) fed_frames[i] += 1;
    }
  }
  fake.tick_us = 0;
  u32 focused_index = 0;
  for (u32 i = 0; i < ws->pane_count; i += 1) {
    if (ws->panes[i].id == ws->focused_pane_id) focused_index = i;
  }
  EXPECT_EQ(fed_frames[focused_index], 12u) << "the focused pane is always pumped";
  for (u32 i = 0; i < ws->pane_count; i += 1) {
    EXPECT_GT(fed_frames[i], 0u) << "the rotation reaches pane " << i;
    if (i != focused_index) {
      EXPECT_LT(fed_frames[i], 12u) << "the budget cuts pane " << i;
    }
  }
  EXPECT_GT(fake.wakes, 0u) << "skipped output wakes the next frame";
  EXPECT_EQ(fake.agent_ticks, 0u) << "no agent monitoring while animating";
}

// A resting pane: a process reading taken after its last output.
static void rest_reading(FakeSession *s, u32 rest, const char *program, s64 after_output_us, u64 output_us) {
  s->rest = rest;
  s->program = program;
  s->table_us = output_us + after_output_us;
}

TEST_F(PumpTest, OnlyPanesKnownToRestAreSuspended) {
  const u64 none = ~0ull;  // no process table yet
  const struct Case {
    const char *name;
    u32 rest;
    const char *program;
    const char *screen;
    s64 reading_after_output_us;  // none: no reading
    u32 agent_kind, agent_state;
    b32 sleeps;
  } cases[] = {
    {"cmd at its prompt", ProcRest_ShellsOnly, "cmd", "C:\\work>", 500000, 0, 0, 1},
    {"PowerShell at its prompt", ProcRest_ShellsOnly, "pwsh", "PS C:\\work> ", 500000, 0, 0, 1},
    {"no process table yet", ProcRest_ShellsOnly, "", "C:\\work>", (s64)none, 0, 0, 0},
    {"the shell is not in the table", ProcRest_Unknown, "", "C:\\work>", 500000, 0, 0, 0},
    {"a reading from before the last output", ProcRest_ShellsOnly, "cmd", "C:\\work>", -500000, 0, 0, 0},
    {"timeout 60 waits", ProcRest_LoneProgram, "timeout", "C:\\work>timeout 60\r\n\r\nWaiting for 60", 500000, 0, 0, 0},
    {"a dev server waits for requests", ProcRest_Busy, "node", "listening on :3000", 500000, 0, 0, 0},
    {"a build waits on the network", ProcRest_Busy, "cargo", "    Updating crates.io index", 500000, 0, 0, 0},
    {"shells only, but no prompt (pause)", ProcRest_ShellsOnly, "cmd", "Press any key to continue . . . ", 500000, 0, 0, 0},
    {"a prompt above, output below", ProcRest_ShellsOnly, "cmd", "C:\\work>type x\r\nhello", 500000, 0, 0, 0},
    {"an idle agent alone", ProcRest_LoneProgram, "claude", "> ", 500000, 1, 0, 1},
    {"a finished agent alone", ProcRest_LoneProgram, "claude", "> ", 500000, 1, 3, 1},
    {"a working agent", ProcRest_LoneProgram, "claude", "> ", 500000, 1, 1, 0},
    {"an idle agent with children", ProcRest_Busy, "claude", "> ", 500000, 1, 0, 0},
    {"build tools are no agent", ProcRest_LoneProgram, "make", "> ", 500000, 26, 0, 0},
    {"a lone program without an agent", ProcRest_LoneProgram, "vim", "~", 500000, 0, 0, 0},
  };
  for (const Case &c : cases) {
    make(1, 9, 18);
    u32 a = first_pane();
    u32 b = workspace_split(ws, Split_Tab, str8_empty(), str8_empty(), 0, str8_empty());
    workspace_focus_pane_by_id(ws, a);
    for (u32 i = 0; i < ws->pane_count; i += 1) run(&ws->panes[i]);
    Pane *pb = workspace_find_pane(ws, b);
    FakeSession *sb = fake_session(pb);
    sb->output = c.screen;
    frame();
    u64 output_us = pb->last_activity_us;
    ASSERT_EQ(sb->output, "") << c.name;
    if (c.reading_after_output_us != (s64)none) rest_reading(sb, c.rest, c.program, c.reading_after_output_us, output_us);
    pb->agent_kind = c.agent_kind;
    pb->agent_state = c.agent_state;
    for (u32 i = 0; i < 3; i += 1) frame(0.6f);  // the monitor reads the pane's tree
    EXPECT_GT(sb->probes, 0u) << c.name;
    fake.now = output_us + 60000000;
    workspace_tick(ws, 1);
    EXPECT_EQ(sb->dehydrates, c.sleeps ? 1u : 0u) << c.name;
    EXPECT_EQ(fake_session(workspace_find_pane(ws, a))->dehydrates, 0u) << "the focused pane never sleeps";
  }
}

TEST_F(PumpTest, RestingPanesSleepAfterTheirIdleLimit) {
  u32 a = first_pane();
  u32 hidden = workspace_split(ws, Split_Tab, str8_empty(), str8_empty(), 0, str8_empty());
  u32 visible = workspace_split(ws, Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty());
  workspace_focus_pane_by_id(ws, a);
  for (u32 i = 0; i < ws->pane_count; i += 1) {
    run(&ws->panes[i]);
    fake_session(&ws->panes[i])->output = "C:\\work>";
  }
  frame();
  u64 start = fake.now;
  for (u32 i = 0; i < ws->pane_count; i += 1) {
    ws->panes[i].last_activity_us = start;
    rest_reading(fake_session(&ws->panes[i]), ProcRest_ShellsOnly, "cmd", 500000, start);
  }
  for (u32 i = 0; i < 3; i += 1) frame(0.6f);
  ASSERT_TRUE(workspace_find_pane(ws, visible)->visible);
  ASSERT_FALSE(workspace_find_pane(ws, hidden)->visible);
  fake.now = start + 19000000;
  workspace_tick(ws, 1);
  EXPECT_EQ(fake_session(workspace_find_pane(ws, hidden))->dehydrates, 0u);
  fake.now = start + 25000000;
  workspace_tick(ws, 1);
  EXPECT_EQ(fake_session(workspace_find_pane(ws, hidden))->dehydrates, 1u);
  EXPECT_EQ(fake_session(workspace_find_pane(ws, visible))->dehydrates, 0u) << "a visible pane waits 30 s";
  fake.now = start + 31000000;
  workspace_tick(ws, 1);
  EXPECT_EQ(fake_session(workspace_find_pane(ws, visible))->dehydrates, 1u);
  EXPECT_EQ(fake_session(workspace_find_pane(ws, a))->dehydrates, 0u) << "the focused pane never sleeps";

  // The limits are the workspace's: a shorter one puts a resting pane to sleep sooner.
  make(1, 9, 18);
  a = first_pane();
  hidden = workspace_split(ws, Split_Tab, str8_empty(), str8_empty(), 0, str8_empty());
  workspace_focus_pane_by_id(ws, a);
  ws->idle_suspend_hidden_us = 2000000;
  Pane *ph = workspace_find_pane(ws, hidden);
  run(ph);
  fake_session(ph)->output = "C:\\work>";
  frame();
  rest_reading(fake_session(ph), ProcRest_ShellsOnly, "cmd", 500000, ph->last_activity_us);
  for (u32 i = 0; i < 5; i += 1) frame(0.6f);
  EXPECT_EQ(fake_session(ph)->dehydrates, 1u);
}

// A line written to a sleeping pane wakes its tree, and the tree must stay
// awake until the shell has read and run it: input is activity as output is,
// whatever wrote it, so the next quiet frame does not put the tree back to
// sleep on the strength of a reading taken before the input. Once the program
// has rested again for its whole limit after the input, it sleeps as before.
TEST_F(PumpTest, InputToASleepingPaneKeepsItAwakeForTheIdleLimit) {
  const struct Case {
    const char *name;
    u32 split;   // Split_Tab: hidden, 20 s; Split_Vertical: on screen, 30 s
    u64 limit_us;
  } cases[] = {
      {"a hidden tab", Split_Tab, 20000000},
      {"a split on screen", Split_Vertical, 30000000},
  };
  for (const Case &c : cases) {
    make(1, 9, 18);
    u32 a = first_pane();
    u32 b = workspace_split(ws, c.split, str8_empty(), str8_empty(), 0, str8_empty());
    workspace_focus_pane_by_id(ws, a);
    for (u32 i = 0; i < ws->pane_count; i += 1) run(&ws->panes[i]);
    Pane *pb = workspace_find_pane(ws, b);
    FakeSession *sb = fake_session(pb);
    sb->output = "C:\\work>";
    frame();
    rest_reading(sb, ProcRest_ShellsOnly, "cmd", 500000, pb->last_activity_us);
    for (u32 i = 0; i < 3; i += 1) frame(0.6f);
    fake.now = pb->last_activity_us + c.limit_us + 5000000;
    workspace_tick(ws, 1);
    ASSERT_EQ(sb->dehydrates, 1u) << c.name << ": at rest past its limit";
    ASSERT_TRUE(sb->dehydrated);

    // A line sent to it (send-keys, a paste, a drop all write to the session).
    u64 sent = fake.now;
    workspace_host()->conpty_write(pb->session, (const u8 *)"echo hi\r", 8);
    EXPECT_FALSE(sb->dehydrated) << c.name << ": the write wakes the tree";
    for (u32 i = 0; i < 3; i += 1) frame(0.6f);
    EXPECT_EQ(sb->dehydrates, 1u) << c.name << ": put back to sleep on a reading from before the input";
    EXPECT_EQ(workspace_hide_sleep(ws, fake.now), 0u) << c.name << ": hiding the window applies the same rule";
    // The shell took the line and is at its prompt again; a new reading says so.
    rest_reading(sb, ProcRest_ShellsOnly, "cmd", 500000, sent);
    fake.now = sent + c.limit_us - 1000000;
    workspace_tick(ws, 1);
    EXPECT_EQ(sb->dehydrates, 1u) << c.name << ": the input gives the program the whole limit";
    fake.now = sent + c.limit_us + 1000000;
    workspace_tick(ws, 1);
    EXPECT_EQ(sb->dehydrates, 2u) << c.name << ": rested for its limit after the input";
  }
}

// A shell may start long after its pane was made (shells wait for the window's
// first frame, which a loaded machine draws slowly). Its pane shows a restored
// screen with a prompt, and the first reading of its tree sees the shell alone:
// it must still not be suspended before it writes, or it shows nothing until
// a key wakes it. Its idle time counts from the start.
TEST_F(PumpTest, AShellStartingLateIsNotSuspendedBeforeItWrites) {
  u32 a = first_pane();
  u32 b = workspace_split(ws, Split_Tab, str8_empty(), str8_empty(), 0, str8_empty());
  workspace_focus_pane_by_id(ws, a);
  run(workspace_find_pane(ws, a));
  Pane *pb = workspace_find_pane(ws, b);
  FakeSession *sb = fake_session(pb);
  fake_feed(pb, "C:\\work>");   // the saved screen
  frame();
  ASSERT_EQ(pb->start_state, (u32)PaneStart_Starting);
  fake.now += 60000000;
  run(pb);
  rest_reading(sb, ProcRest_ShellsOnly, "cmd", 1, fake.now);
  for (u32 i = 0; i < 3; i += 1) frame(0.6f);
  EXPECT_GT(sb->probes, 0u);
  EXPECT_EQ(pb->start_state, (u32)PaneStart_Running);
  EXPECT_EQ(sb->dehydrates, 0u) << "suspended before its first output";
  // Resting for its limit after the start, it sleeps as any pane does.
  rest_reading(sb, ProcRest_ShellsOnly, "cmd", 500000, pb->last_activity_us);
  fake.now = pb->last_activity_us + 25000000;
  for (u32 i = 0; i < 3; i += 1) frame(0.6f);
  EXPECT_EQ(sb->dehydrates, 1u);
}

TEST_F(PumpTest, TerminalRepliesGoBackToTheirOwnPaneAndWakeIt) {
  u32 a = first_pane();
  u32 b = workspace_split(ws, Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty());
  Pane *pb = workspace_find_pane(ws, b);
  run(workspace_find_pane(ws, a));
  run(pb);
  FakeSession *sb = fake_session(pb);
  sb->dehydrated = 1;
  sb->output = "\x1b[c";  // primary device attributes: the terminal answers at once
  frame();
  EXPECT_EQ(sb->input.rfind("\x1b[?", 0), 0u) << "the reply went to this pane's session";
  EXPECT_EQ(sb->input.back(), 'c');
  EXPECT_EQ(sb->rehydrates, 1u);
  EXPECT_EQ(fake_session(workspace_find_pane(ws, a))->input, "");
}

TEST_F(PumpTest, RemoteDisconnectMarksThePaneFailed) {
  first_pane();
  FakeSession *s = 0;
  u32 id = remote_pane(&s, 1, PaneStart_Running)->id;
  frame();
  s->running = 0;
  frame();
  Pane *p = workspace_find_pane(ws, id);
  EXPECT_EQ(p->start_state, (u32)PaneStart_Failed);
  EXPECT_EQ(p->error_code, (u32)PANE_ERROR_REMOTE);
  EXPECT_STREQ(p->error_text, "Remote server disconnected; retry attach");
  EXPECT_EQ(p->session, nullptr);
  EXPECT_TRUE(s->closed_async);
  // It was running: it counts as lost (its last screen stays drawn) and its
  // reconnections are counted until one attaches.
  EXPECT_EQ(p->remote_lost, 1u);
  EXPECT_EQ(p->remote_lost_attempts, 0u);
  EXPECT_NE(p->surface, nullptr) << "the screen the pane had is kept";
  for (u32 attempt = 1; attempt <= 2; attempt += 1) {
    fake.now = p->next_retry_us;
    workspace_remote_reconnect_tick(ws, fake.now, 1);
    p = workspace_find_pane(ws, id);
    EXPECT_EQ(p->remote_lost_attempts, attempt);
    EXPECT_EQ(p->remote_lost, 1u);
  }
}

TEST_F(PumpTest, ARemotePaneThatNeverRanIsNotLost) {
  first_pane();
  FakeSession *s = 0;
  u32 id = remote_pane(&s, 0, PaneStart_Starting)->id;
  s->error_text = "Remote server is not connected";
  frame();
  Pane *p = workspace_find_pane(ws, id);
  EXPECT_EQ(p->start_state, (u32)PaneStart_Failed);
  EXPECT_EQ(p->remote_lost, 0u) << "a pane that never attached shows its failure, not a lost connection";
}

TEST_F(PumpTest, RestoredPanesCaptureTheirPreviewAndRemoteScreensRefresh) {
  first_pane();
  Panel *panel = workspace_active_panel(ws);
  Pane *restored = workspace_spawn_pane(ws, 0, panel->id, str8_lit("cmd.exe"), str8_empty(), str8_empty(), 0, 0, 0, 0);
  u32 rid = restored->id;
  workspace_tick(ws, 1);
  EXPECT_EQ(workspace_find_pane(ws, rid)->preview_captured, 0u) << "a blank screen is no preview";
  fake_feed(workspace_find_pane(ws, rid), "restored screen");
  workspace_tick(ws, 1);
  EXPECT_EQ(workspace_find_pane(ws, rid)->preview_captured, 1u);

  // A remote pane shown beside the focused one refreshes its mirrored screen; a hidden tab does not.
  Panel *side = workspace_new_panel(ws);
  workspace_normalize_columns(ws);
  Pane *r = workspace_spawn_pane(ws, 0, side->id, str8_lit("bash"), str8_empty(), str8_empty(), 0, 3, 4, 5);
  FakeSession *s = new FakeSession();
  fake.sessions.push_back(s);
  s->proxied = 1;
  s->running = 1;
  r->session = (ConptySession *)s;
  workspace_activate_panel(ws, panel);
  ASSERT_TRUE(workspace_find_pane(ws, r->id)->visible);
  workspace_tick(ws, 1);
  EXPECT_EQ(s->refreshes, 1u);
  workspace_tick(ws, 0);
  EXPECT_EQ(s->refreshes, 1u) << "background workspaces are not refreshed";
  EXPECT_TRUE(s->input.empty() && s->output.empty());
}
