// The pane monitor: titles, folders and programs reach the pane record.
#include "workspace_fake_host.h"
#include "terminal/surface.h"

// Checks how a pane's title, folder and program name are worked out from terminal output and from
// readings of its process tree, and how often those readings happen. The tests set fields on a
// fake session or on the shared fake host, then advance a fake clock and run the pump followed by
// the layout. The results are read back from the pane record, while probe and folder-read counters
// show how much work was done. Nothing here sleeps, so a timing rule is met only by moving
// fake.now.
static const RectF32 kClient = {0, 0, 1380, 850};

static std::string text8(String8 s) { return std::string((const char *)s.str, s.size); }
static std::string cwd_of(Pane *p) { return std::string(p->cwd, p->cwd_len); }

struct MonitorTest : WorkspaceFixture {
  // Moves the clock before pumping, so the pump sees the new time. dt is in seconds and fake.now
  // in microseconds: 0.1 adds 100000.
  void frame(f32 dt = 0.1f) {
    fake.now += (u64)(dt * 1e6f);
    workspace_pump(ws);
    workspace_layout_frame(ws, kClient, dt);
  }
  // Looks the pane up in the fixture's ws, so it cannot serve a pane of another workspace. Both
  // flags are set because a session still marked as starting does not count as running.
  Pane *running_pane(u32 id) {
    Pane *p = workspace_find_pane(ws, id);
    fake_session(p)->starting = 0;
    fake_session(p)->running = 1;
    return p;
  }
};

TEST_F(MonitorTest, TitleAndFolderFromTheTerminalReachThePane) {
  Pane *p = running_pane(first_pane());
  settle(kClient);
  // Three sources disagree on purpose: OSC 2 sets a title, OSC 7 names one folder and the prompt
  // line names another. The prompt comes last, so a rule of "latest wins" would fail here.
  fake_session(p)->output = "\x1b]2;my-title\x07\x1b]7;file://host/C:/Users/me/src%20x/\x07PS C:\\elsewhere> ";
  frame();
  ASSERT_EQ(fake_session(p)->output, "");
  EXPECT_EQ(std::string(p->terminal_title, p->terminal_title_len), "my-title");
  EXPECT_EQ(cwd_of(p), "file://host/C:/Users/me/src%20x/") << "OSC 7 wins over the prompt line";
  EXPECT_EQ(text8(p->display_title), "my-title") << "a title without a path is a chosen name";

  u32 b = workspace_split(ws, Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty());
  Pane *pb = workspace_find_pane(ws, b);
  // The pane keeps the OSC 7 text as received, and the split turns it into a Windows path: the
  // scheme and host go, %20 becomes a blank and slashes become backslashes.
  EXPECT_EQ(text8(pb->start_dir), "C:\\Users\\me\\src x");
  EXPECT_EQ(fake_session(pb)->cwd, "C:\\Users\\me\\src x") << "the new pane starts in the shell's folder";

  // A console's own path title ranks after the folder.
  p = workspace_find_pane(ws, ws->panes[0].id);
  fake_session(p)->output = "\x1b]0;C:\\Windows\\system32\\cmd.exe\x07";
  workspace_focus_pane_by_id(ws, p->id);
  settle(kClient);
  frame();
  EXPECT_EQ(text8(p->display_title), "src x");
}

// OSC 7, then a running child's folder; then, for cmd (whose cd moves its process
// folder), cmd's own folder before the screen; for PowerShell (whose cd does not)
// the prompt line before the shell's folder. A screen of "" is the wrapped
// redirect above a `prompt $g` prompt (fake_wrapped_redirect_screen).
TEST_F(MonitorTest, FolderOrder) {
  // A child_pid of 0 means no running child, and an empty folder means one that cannot be read. In
  // the first row the literal is split after \x07 because C is a hex digit and would otherwise
  // join the escape.
  const struct Case {
    const char *name;
    const char *shell, *screen;
    u32 child_pid;
    const char *child_folder, *shell_folder;
    const char *expected;
  } cases[] = {
    {"OSC 7 first", "cmd", "\x1b]7;file:///D:/osc\x07" "C:\\prompt>", 7, "C:\\child", "C:\\shell", "file:///D:/osc"},
    {"then a running child", "cmd", "C:\\prompt>", 7, "C:\\child", "C:\\shell", "C:\\child"},
    {"then cmd's own folder", "cmd", "C:\\prompt>", 0, "", "C:\\shell", "C:\\shell"},
    {"a child whose folder cannot be read, under cmd", "cmd", "C:\\prompt>", 7, "", "C:\\shell", "C:\\shell"},
    {"a batch file's question is not cmd's folder", "cmd", "C:\\shell>menu.bat\r\nC:\\menu>", 0, "", "C:\\shell", "C:\\shell"},
    {"cmd's folder unreadable: the prompt line", "cmd", "C:\\prompt>", 0, "", "", "C:\\prompt"},
    {"cmd at the wrapped redirect", "cmd", "", 0, "", "Z:\\tmp\\w\\tree", "Z:\\tmp\\w\\tree"},
    {"PowerShell's prompt line before its process folder", "pwsh", "PS C:\\prompt> ", 0, "", "C:\\shell", "C:\\prompt"},
    {"a child whose folder cannot be read, under PowerShell", "pwsh", "PS C:\\prompt> ", 7, "", "C:\\shell", "C:\\prompt"},
    {"PowerShell at the wrapped redirect", "pwsh", "", 0, "", "Z:\\tmp\\w\\tree", "Z:\\tmp\\w\\tree"},
    {"PowerShell without a prompt line: its process folder", "pwsh", "$ ", 0, "", "C:\\shell", "C:\\shell"},
    {"a shell not known by name: the prompt line first", "", "C:\\prompt>", 0, "", "C:\\shell", "C:\\prompt"},
    {"nothing known keeps the folder", "cmd", "$ ", 0, "", "", ""},
  };
  for (const Case &c : cases) {
    make(1, 9, 18);
    Pane *p = running_pane(first_pane());
    settle(kClient);
    FakeSession *s = fake_session(p);
    PaneGridView grid = {};
    ASSERT_TRUE(workspace_host()->surface_grid(p->surface, &grid));
    // The redirect screen is built from the real column count, since it has to wrap at this pane's
    // width. The flag is true for the rows whose shell name starts with 'p', the PowerShell ones.
    s->output = c.screen[0] ? std::string(c.screen) : fake_wrapped_redirect_screen(grid.cols, c.shell[0] == 'p');
    s->shell = c.shell;
    s->rest = ProcRest_ShellsOnly;
    s->table_us = fake.now;
    s->child_pid = c.child_pid;
    // An empty folder adds no entry, which is how a row makes a process's folder unreadable.
    if (c.child_folder[0]) fake.folders[7] = c.child_folder;
    if (c.shell_folder[0]) fake.folders[s->shell_pid] = c.shell_folder;
    frame(1.0f);
    // Without this, the last row could pass with no probe at all, since it expects an empty
    // folder.
    EXPECT_GT(s->probes, 0u) << c.name;
    EXPECT_EQ(cwd_of(p), c.expected) << c.name;
    if (!c.screen[0]) {
      EXPECT_EQ(text8(p->display_title), "tree") << c.name << ": the title follows the folder";
    }
  }
}

TEST_F(MonitorTest, ARunningChildsFolderIsReadOnce) {
  Pane *p = running_pane(first_pane());
  settle(kClient);
  FakeSession *s = fake_session(p);
  s->output = "C:\\work>build.cmd\r\n";
  s->child_pid = 7;
  fake.folders[7] = "C:\\work";
  // Cleared after settle, so that reads made while settling do not count.
  fake.folder_reads = 0;
  // Four frames a second apart give four probes but a single folder read, because the child is
  // still process 7. The read is tied to the child's id, not to the probe.
  for (u32 i = 0; i < 4; i += 1) frame(1.0f);
  EXPECT_GE(s->probes, 4u);
  EXPECT_EQ(fake.folder_reads, 1u);
  EXPECT_EQ(cwd_of(p), "C:\\work");
  s->child_pid = 8;
  fake.folders[8] = "C:\\other";
  frame(1.0f);
  EXPECT_EQ(fake.folder_reads, 2u) << "a new child is read";
  EXPECT_EQ(cwd_of(p), "C:\\other");
  s->child_pid = 0;
  // With no child left, the folder comes from the prompt line again. It differs from both child
  // folders, so a stale value would show.
  s->output = "C:\\work\\sub>";
  frame(1.0f);
  EXPECT_EQ(cwd_of(p), "C:\\work\\sub") << "back at the prompt";
}

TEST_F(MonitorTest, OnePaneProbedPerRunEachAtMostOnceASecond) {
  u32 ids[4] = {first_pane()};
  for (u32 i = 1; i < 4; i += 1) ids[i] = workspace_split(ws, Split_Tab, str8_empty(), str8_empty(), 0, str8_empty());
  for (u32 id : ids) fake_session(running_pane(id))->program = "node.exe";
  settle(kClient);
  // A 0 means no probe seen yet in this loop, so a pane's first one is exempt from the spacing
  // check.
  std::vector<u64> last(4, 0);
  u32 runs_before = fake.agent_ticks;
  // 40 frames of 0.1 s cover 4 s. At one probe a second a pane could have about four, so the check
  // for at least three leaves room for the rotation's start.
  for (u32 f = 0; f < 40; f += 1) {
    std::vector<u32> before;
    for (u32 id : ids) before.push_back(fake_session(workspace_find_pane(ws, id))->probes);
    frame(0.1f);
    u32 probed = 0;
    for (u32 i = 0; i < 4; i += 1) {
      if (fake_session(workspace_find_pane(ws, ids[i]))->probes == before[i]) continue;
      probed += 1;
      EXPECT_TRUE(last[i] == 0 || fake.now - last[i] >= 1000000) << "pane " << i << " probed twice within a second";
      last[i] = fake.now;
    }
    EXPECT_LE(probed, 1u);
  }
  EXPECT_GE(fake.agent_ticks - runs_before, 39u);
  for (u32 i = 0; i < 4; i += 1) {
    Pane *p = workspace_find_pane(ws, ids[i]);
    EXPECT_GE(fake_session(p)->probes, 3u) << "every pane gets its turn";
    EXPECT_EQ(std::string(p->program, p->program_len), "node.exe");
    EXPECT_EQ(text8(p->display_title), "node");
  }
}

// A frame loop that sleeps wakes at the monitor's due time: a frame then reads
// one pane's tree; a frame in between reads none, and the due time stays ahead.
TEST_F(MonitorTest, AFrameAtTheDueTimeReadsAPane) {
  EXPECT_EQ(workspace_monitor_due_us(ws), 0u) << "no local pane, nothing to wake for";
  u32 ids[4] = {first_pane()};
  for (u32 i = 1; i < 4; i += 1) ids[i] = workspace_split(ws, Split_Tab, str8_empty(), str8_empty(), 0, str8_empty());
  for (u32 id : ids) running_pane(id);
  settle(kClient);
  auto probes = [&] {
    u32 n = 0;
    for (u32 id : ids) n += fake_session(workspace_find_pane(ws, id))->probes;
    return n;
  };
  // Probes made during settle are subtracted at the end, so only the turns taken in the wake loop
  // count.
  std::vector<u32> start;
  for (u32 id : ids) start.push_back(fake_session(workspace_find_pane(ws, id))->probes);
  for (u32 wake = 0; wake < 12; wake += 1) {
    u64 due = workspace_monitor_due_us(ws);
    // The due time may lie slightly in the past, but by less than a second. The subtraction is
    // unsigned, so the fake clock must already be past one second.
    ASSERT_GT(due, fake.now - 1000000) << "wake " << wake;
    u32 before = probes();
    // Wakes 1, 4, 7 and 10 try an early frame, provided the due time is more than 50 ms ahead;
    // otherwise setting the clock to due - 50000 would not move it forward.
    if (wake % 3 == 1 && due > fake.now + 50000) {
      fake.now = due - 50000;                // output woke the loop a little early
      workspace_pump(ws);
      workspace_layout_frame(ws, kClient, 0.001f);
      EXPECT_EQ(probes(), before) << "wake " << wake << ": no pane is due yet";
      due = workspace_monitor_due_us(ws);
      EXPECT_GT(due, fake.now) << "wake " << wake << ": still ahead";
    }
    // The due time may already have passed, and max_of keeps the clock from running backwards. The
    // clock is set directly here, so the small dt given to the layout does not affect it.
    fake.now = max_of(fake.now, due);
    workspace_pump(ws);
    workspace_layout_frame(ws, kClient, 0.001f);
    EXPECT_EQ(probes(), before + 1) << "wake " << wake;
  }
  for (u32 i = 0; i < 4; i += 1) {
    // Twelve wakes with one probe each make three turns for each of four panes if shared evenly;
    // two is the least accepted.
    EXPECT_GE(fake_session(workspace_find_pane(ws, ids[i]))->probes - start[i], 2u) << "every pane gets its turn";
  }
}

TEST_F(MonitorTest, EveryWorkspaceIsMonitoredWhenBackgroundSessionsArePumpedFirst) {
  Pane *p = running_pane(first_pane());
  Workspace *visible = ws;
  TerminalFont font = {};
  font.ui_scale = 1;
  font.cell_width = 9;
  font.cell_height = 18;
  Workspace *background = workspace_create(arena, 0, &font, FontTag{});
  Panel *panel = workspace_new_panel(background);
  u32 bid = workspace_add_pane(background, panel, str8_lit("cmd.exe"), str8_lit("C:\\"));
  Pane *bp = workspace_find_pane(background, bid);
  fake_session(bp)->running = 1;
  fake_session(bp)->starting = 0;
  // These frames pass a dt to the layout but leave fake.now alone, so the background workspace is
  // laid out without using up any monitor time.
  for (u32 f = 0; f < 100; f += 1) {
    workspace_pump(background);
    workspace_layout_frame(background, kClient, 1.f / 60);
  }
  settle(kClient);
  for (u32 f = 0; f < 30; f += 1) {
    fake.now += 100000;
    // The background workspace goes first in each frame. If both shared one probe schedule, it
    // could take the turn each time and leave the visible pane unread. The loop covers 3 s, and
    // two probes are required of each.
    workspace_tick(background, 0);
    workspace_pump(visible);
    workspace_layout_frame(visible, kClient, 0.1f);
  }
  EXPECT_GE(fake_session(p)->probes, 2u) << "the visible workspace";
  EXPECT_GE(fake_session(bp)->probes, 2u) << "the background workspace";
  // This pane belongs to a workspace made inside the test, so its surface and arena are released
  // here, the surface first.
  surface_destroy(bp->surface);
  arena_destroy(bp->arena);
}
