// The engine with the product's host: real ConptySessions and TerminalSurfaces
// (cmd.exe under Wine in CI). A pane starts, shows its prompt, a second pane
// closes when its shell exits, and the last pane stays as exited; the panes of
// the default shell, before and after discovery, keep running; quiet busy
// panes keep running while a pane at its prompt sleeps; a line sent to a
// sleeping pane runs; titles and folders reach the pane record; cmd's own
// empty prompt is told from a typed line and a question.
#if defined(_WIN32)
#include <windows.h>
#include "terminal/conpty_session.h"
#include "terminal/surface.h"
#include "workspace/workspace.h"
#include "workspace/workspace_prompt_line.h"
#include "session/shell_profiles.h"
#include <gtest/gtest.h>
#include <string>

struct ConptyWorkspaceTest : ::testing::Test {
  Arena *arena = 0;
  Workspace *ws = 0;
  RectF32 client = {0, 0, 1000, 700};
  void SetUp() override {
    workspace_host_install_terminal();
    conpty_default_shell_set(str8_lit("cmd.exe"));
    arena = arena_alloc();
    TerminalFont font = {};
    font.ui_scale = 1;
    font.cell_width = 9;
    font.cell_height = 18;
    Theme theme = {};
    theme_init_builtin(&theme, 0);
    ws = workspace_create(arena, &theme, &font, FontTag{});
    ws->panel_animations = 0;
    ws->viewport = client;
  }
  void TearDown() override {
    for (u32 i = 0; i < ws->pane_count; i += 1) {
      Pane *p = &ws->panes[i];
      if (p->session) conpty_close(p->session);
      if (p->surface) surface_destroy(p->surface);
      if (p->arena) arena_destroy(p->arena);
    }
    arena_destroy(arena);
    conpty_default_shell_set(str8_empty());
    workspace_host_install(0);
  }
  // Runs frames until done() or the time runs out.
  template <typename F> b32 pump_until(F done, u32 ms) {
    for (u32 t = 0; t < ms; t += 10) {
      WaitForSingleObject(conpty_wake_event(), 10);
      workspace_pump(ws);
      workspace_layout_frame(ws, client, 0.01f);
      if (done()) return 1;
    }
    return 0;
  }
  void type(Pane *p, const char *text) { conpty_write(p->session, (const u8 *)text, (u32)strlen(text)); }
  std::string screen(Pane *p) {
    ArenaScope s = scratch_begin(0, 0);
    String8 text = surface_tail_text(s.arena, p->surface, 200);
    std::string out((const char *)text.str, text.size);
    scratch_end(s);
    return out;
  }
  b32 shows(u32 id, const char *text) { return screen(workspace_find_pane(ws, id)).find(text) != std::string::npos; }
  u32 count(u32 id, const char *text) {
    std::string all = screen(workspace_find_pane(ws, id));
    u32 n = 0;
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) n += 1;
    return n;
  }
  b32 asleep(u32 id) { return InterlockedCompareExchange(&workspace_find_pane(ws, id)->session->dehydrated, 0, 0) != 0; }
  u32 add_first_pane(const char *folder) {
    Panel *panel = workspace_new_panel(ws);
    u32 id = workspace_add_pane(ws, panel, str8_lit("cmd.exe"), str8_cstring(folder));
    workspace_normalize_columns(ws);
    workspace_activate_panel(ws, panel);
    return id;
  }
  b32 at_prompt(u32 id) {
    Pane *p = workspace_find_pane(ws, id);
    return p->start_state == PaneStart_Running && pane_cursor_on_prompt(p->surface);
  }
};

TEST_F(ConptyWorkspaceTest, PanesRunShowTheirPromptAndCloseWhenTheShellExits) {
  // A shell that ends within the quick-exit limit keeps its pane (it looks like a fault);
  // a second's limit lets this test leave shells that ran past it.
  SetEnvironmentVariableA("VELTO_QUICK_EXIT_SECONDS", "1");
  ASSERT_EQ(workspace_quick_exit_us(), 1000000u) << "the limit is read once, before any pane ended";
  auto ran_past_the_limit = [&](u32 id) {
    return pump_until([&] {
      Pane *p = workspace_find_pane(ws, id);
      return p && p->started_us && workspace_now_us() - p->started_us > workspace_quick_exit_us() + 200000;
    }, 15000);
  };
  Panel *panel = workspace_new_panel(ws);
  u32 a = workspace_add_pane(ws, panel, str8_lit("cmd.exe"), str8_lit("C:\\windows"));
  ASSERT_NE(a, 0u);
  workspace_normalize_columns(ws);
  workspace_activate_panel(ws, panel);
  ASSERT_TRUE(pump_until([&] {
    Pane *p = workspace_find_pane(ws, a);
    ArenaScope s = scratch_begin(0, 0);
    b32 seen = pane_prompt_cwd(s.arena, p->surface).size > 0;
    scratch_end(s);
    return p->start_state == PaneStart_Running && seen;
  }, 15000)) << "cmd.exe shows its prompt";
  Pane *pa = workspace_find_pane(ws, a);
  ArenaScope s = scratch_begin(0, 0);
  String8 dir = pane_prompt_cwd(s.arena, pa->surface);
  EXPECT_EQ(std::string((char *)dir.str, dir.size), "C:\\windows");
  scratch_end(s);

  u32 b = workspace_split(ws, Split_Vertical, str8_lit("cmd.exe"), str8_lit("C:\\"), 0, str8_empty());
  ASSERT_NE(b, 0u);
  ASSERT_TRUE(pump_until([&] { return workspace_find_pane(ws, b)->start_state == PaneStart_Running; }, 15000));
  ASSERT_TRUE(ran_past_the_limit(b));
  type(workspace_find_pane(ws, b), "exit\r");
  EXPECT_TRUE(pump_until([&] { return workspace_find_pane(ws, b) == nullptr; }, 15000)) << "the exited pane closes";
  EXPECT_EQ(ws->focused_pane_id, a);

  ASSERT_TRUE(ran_past_the_limit(a));
  type(workspace_find_pane(ws, a), "exit\r");
  EXPECT_TRUE(pump_until([&] { return workspace_find_pane(ws, a)->start_state == PaneStart_Exited; }, 15000));
  EXPECT_EQ(ws->pane_count, 1u) << "the last pane stays";
}

TEST_F(ConptyWorkspaceTest, PanesOfTheDefaultShellKeepRunningBeforeAndAfterDiscovery) {
  // The first pane starts before the profiles are known; later tabs and
  // sessions start the discovered default. Under Wine a default of the
  // PowerShell stub would end at once.
  conpty_default_shell_set(str8_empty());
  Panel *panel = workspace_new_panel(ws);
  u32 first = workspace_add_pane(ws, panel, str8_empty(), str8_empty());
  workspace_normalize_columns(ws);
  workspace_activate_panel(ws, panel);
  ShellDiscovery *discovery = push_struct(arena, ShellDiscovery);
  ShellProfileList *list = push_struct(arena, ShellProfileList);
  profile_discovery_start(discovery);
  // The discovery thread starts shells to ask them (seconds under a loaded Wine): the ceiling only ends a hang.
  for (u64 end = GetTickCount64() + 120000; !profile_discovery_poll(discovery, list) && GetTickCount64() < end;) Sleep(5);
  ShellDefaultChoice choice = {};
  profile_resolve_default(list, &choice);
  ShellProfile *def = profile_default(list);
  ASSERT_TRUE(def);
  u32 tab = workspace_add_pane(ws, panel, def->command, def->start_dir);
  u32 plain = workspace_add_pane(ws, panel, str8_empty(), str8_empty());
  u32 ids[] = {first, tab, plain};
  auto all_running = [&] {
    for (u32 id : ids) {
      Pane *p = workspace_find_pane(ws, id);
      if (!p || p->start_state != PaneStart_Running) return false;
    }
    return true;
  };
  std::string shell((char *)def->command.str, def->command.size);
  ASSERT_TRUE(pump_until(all_running, 15000)) << "a pane did not run or ended; the default is " << shell;
  pump_until([] { return false; }, 1500);
  for (u32 id : ids) {
    Pane *p = workspace_find_pane(ws, id);
    ASSERT_TRUE(p) << "pane " << id << " closed: its shell ended";
    EXPECT_EQ(p->start_state, (u32)PaneStart_Running) << "pane " << id;
  }
  profile_discovery_join(discovery);
}

// Idle limits of 2 s (hidden) and 3 s (visible): a quiet program outlives them
// and keeps running; a shell at its prompt sleeps. How long ping takes to start
// (seconds under a loaded Wine) is not the workspace's clock: the short limits
// count only once the panes' own readings show ping in front.
TEST_F(ConptyWorkspaceTest, QuietBusyPanesKeepRunningWhileAPromptSleeps) {
  ws->idle_suspend_hidden_us = 3600000000ull;
  ws->idle_suspend_visible_us = 3600000000ull;
  u32 focused = add_first_pane("C:\\");
  u32 pinger = workspace_split(ws, Split_Vertical, str8_lit("cmd.exe"), str8_lit("C:\\"), 0, str8_empty());
  u32 quiet = workspace_split(ws, Split_Tab, str8_lit("cmd.exe"), str8_lit("C:\\"), 0, str8_empty());
  u32 resting = workspace_split(ws, Split_Tab, str8_lit("cmd.exe"), str8_lit("C:\\"), 0, str8_empty());
  workspace_focus_pane_by_id(ws, focused);
  ASSERT_TRUE(pump_until([&] { return at_prompt(focused) && at_prompt(pinger) && at_prompt(quiet) && at_prompt(resting); },
                         20000));
  type(workspace_find_pane(ws, pinger), "ping -n 60 127.0.0.1\r");
  // Prints nothing for about 8 s, then a marker that the typed line does not show.
  type(workspace_find_pane(ws, quiet), "ping -n 9 127.0.0.1 >nul & echo quiet-^done\r");
  auto in_front = [&](u32 id) {
    Pane *p = workspace_find_pane(ws, id);
    return p && std::string(p->program, p->program_len) == "ping";
  };
  ASSERT_TRUE(pump_until([&] { return in_front(pinger) && in_front(quiet); }, 120000))
      << "ping starts in both panes:\n" << screen(workspace_find_pane(ws, quiet));
  ws->idle_suspend_hidden_us = 2000000;
  ws->idle_suspend_visible_us = 3000000;
  u64 start = os_now_us();
  u32 replies_at_4s = 0;
  b32 quiet_slept = 0, pinger_slept = 0;
  b32 done = pump_until([&] {
    b32 finished = shows(quiet, "quiet-done");
    quiet_slept |= !finished && asleep(quiet);
    pinger_slept |= asleep(pinger);
    if (!replies_at_4s && os_now_us() - start > 4000000) replies_at_4s = count(pinger, "Reply from");
    return finished && os_now_us() - start > 12000000;
  }, 120000);
  EXPECT_TRUE(done) << "the quiet program finished while its pane was unfocused:\n" << screen(workspace_find_pane(ws, quiet));
  EXPECT_FALSE(quiet_slept) << "a quiet program is never suspended";
  EXPECT_FALSE(pinger_slept);
  EXPECT_GT(count(pinger, "Reply from"), replies_at_4s + 4) << "ping kept printing:\n" << screen(workspace_find_pane(ws, pinger));
  EXPECT_TRUE(asleep(resting)) << "a shell at its prompt sleeps once a reading after its output shows it at rest";
  EXPECT_TRUE(pump_until([&] { return asleep(quiet); }, 8000)) << "back at its prompt, the shell sleeps too";
  EXPECT_FALSE(asleep(focused)) << "the focused pane never sleeps";
  Pane *pq = workspace_find_pane(ws, quiet);
  EXPECT_EQ(std::string(pq->program, pq->program_len), "cmd") << "the program in front after ping ended";
}

// A line written to a pane whose tree sleeps wakes it, and the shell runs the
// line: the write counts as activity, so the next quiet frame does not suspend
// the tree again before the shell has read it. At rest again, it sleeps again.
TEST_F(ConptyWorkspaceTest, ALineSentToASleepingPaneRuns) {
  ws->idle_suspend_hidden_us = 4000000;
  ws->idle_suspend_visible_us = 4000000;
  u32 focused = add_first_pane("C:\\");
  u32 resting = workspace_split(ws, Split_Tab, str8_lit("cmd.exe"), str8_lit("C:\\"), 0, str8_empty());
  workspace_focus_pane_by_id(ws, focused);
  ASSERT_TRUE(pump_until([&] { return at_prompt(focused) && at_prompt(resting); }, 20000));
  for (u32 round = 0; round < 2; round += 1) {
    ASSERT_TRUE(pump_until([&] { return asleep(resting); }, 120000)) << "round " << round << ": the resting pane sleeps";
    type(workspace_find_pane(ws, resting), round ? "echo second-^line\r" : "echo first-^line\r");
    const char *ran = round ? "second-line" : "first-line";
    EXPECT_TRUE(pump_until([&] { return shows(resting, ran); }, 60000))
        << "round " << round << ": the line sent to the sleeping pane ran:\n" << screen(workspace_find_pane(ws, resting));
  }
  EXPECT_TRUE(pump_until([&] { return asleep(resting); }, 120000)) << "at its prompt again, it sleeps again";
  EXPECT_FALSE(asleep(focused));
}

// cmd's line as Clear reads it: its own prompt with nothing typed, in the folder
// cd moved it to; not a typed line, nor a set /p question that looks like a
// prompt, whose answer then runs nothing.
TEST_F(ConptyWorkspaceTest, ItsOwnEmptyPromptIsToldFromATypedLineAndAQuestion) {
  u32 a = add_first_pane("C:\\");
  Pane *p = workspace_find_pane(ws, a);
  auto line = [&] {
    ArenaScope s = scratch_begin(0, 0);
    PaneLine l = pane_prompt_line(s.arena, workspace_find_pane(ws, a));
    scratch_end(s);
    return l;
  };
  auto ends_with = [&](const char *text) {
    std::string all = screen(workspace_find_pane(ws, a));
    while (!all.empty() && (all.back() == ' ' || all.back() == '\n')) all.pop_back();
    return all.size() >= strlen(text) && all.compare(all.size() - strlen(text), std::string::npos, text) == 0;
  };
  ASSERT_TRUE(pump_until([&] { return line() == PaneLine_Empty; }, 30000)) << "the first prompt:\n" << screen(p);
  type(p, "cd C:\\windows\r");
  EXPECT_TRUE(pump_until([&] { return ends_with("C:\\windows>") && line() == PaneLine_Empty; }, 30000))
      << "the prompt in the folder cd moved to:\n" << screen(p);
  type(p, "echo hi >");
  ASSERT_TRUE(pump_until([&] { return ends_with("C:\\windows>echo hi >"); }, 30000)) << screen(p);
  EXPECT_EQ(line(), PaneLine_Typed) << "a typed redirect";
  type(p, " nul\r");
  EXPECT_TRUE(pump_until([&] { return ends_with("C:\\windows>echo hi > nul\nC:\\windows>") && line() == PaneLine_Empty; }, 30000)) << screen(p);
  type(p, "set /p \"X=C:\\menu>\"\r");
  ASSERT_TRUE(pump_until([&] { return ends_with("\"\nC:\\menu>") && line() != PaneLine_Typed; }, 30000)) << screen(p);
  PaneLine question = line();
  EXPECT_TRUE(question == PaneLine_NoPrompt || question == PaneLine_OtherFolder) << "a question: " << question;
  type(p, "bob\r");
  type(p, "echo answer-%X%\r");
  EXPECT_TRUE(pump_until([&] { return shows(a, "\nanswer-bob") && line() == PaneLine_Empty; }, 30000)) << screen(p);
}

TEST_F(ConptyWorkspaceTest, TitleAndFolderReachThePaneAndTheNextSplit) {
  u32 a = add_first_pane("C:\\");
  ASSERT_TRUE(pump_until([&] { return at_prompt(a); }, 15000));
  type(workspace_find_pane(ws, a), "title my-title\r");
  auto title = [&] {
    String8 t = workspace_find_pane(ws, a)->display_title;
    return std::string((const char *)t.str, t.size);
  };
  EXPECT_TRUE(pump_until([&] { return title() == "my-title"; }, 10000)) << title();
  type(workspace_find_pane(ws, a), "cd C:\\windows\r");
  EXPECT_TRUE(pump_until([&] {
    Pane *p = workspace_find_pane(ws, a);
    return std::string(p->cwd, p->cwd_len) == "C:\\windows";
  }, 10000)) << std::string(workspace_find_pane(ws, a)->cwd, workspace_find_pane(ws, a)->cwd_len);
  u32 b = workspace_split(ws, Split_Vertical, str8_empty(), str8_empty(), 0, str8_empty());
  ASSERT_NE(b, 0u);
  EXPECT_EQ(std::string((char *)workspace_find_pane(ws, b)->start_dir.str, workspace_find_pane(ws, b)->start_dir.size),
            "C:\\windows");
  ASSERT_TRUE(pump_until([&] { return at_prompt(b); }, 15000));
  ArenaScope s = scratch_begin(0, 0);
  String8 dir = pane_prompt_cwd(s.arena, workspace_find_pane(ws, b)->surface);
  EXPECT_EQ(std::string((char *)dir.str, dir.size), "C:\\windows") << "the new split starts in the shell's folder";
  scratch_end(s);

  // A printed row that reads like a prompt, above a prompt that shows no folder: the
  // pane's folder is cmd's own (its cd moves its process folder), not that row's.
  Pane *pa = workspace_find_pane(ws, a);
  type(pa, "echo C:\\elsewhere^>\r");
  type(pa, "prompt $g\r");
  type(pa, "cd \\\r");
  auto cwd = [&] {
    Pane *p = workspace_find_pane(ws, a);
    return std::string(p->cwd, p->cwd_len);
  };
  EXPECT_TRUE(pump_until([&] { return cwd() == "C:\\"; }, 20000)) << cwd() << "\n" << screen(pa);
}
#endif
