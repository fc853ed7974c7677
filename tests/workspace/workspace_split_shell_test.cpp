// Which shell a split runs: the focused pane's own shell, agent or editor, or
// the default profile, as the split shell mode says.
#include "workspace_fake_host.h"
#include "session/shell_profiles.h"

// Each case focuses a pane with a known command line, asks for a split, then reads the command and
// folder the fake session was started with. SetUp lists one profile, cmd.exe in C:\home, while
// focus_with starts its panes in C:\proj, so the folder tells which source a split drew on. The
// base SetUp has to run first, since the list is pushed on the fixture's arena.
struct SplitShellTest : WorkspaceFixture {
  ShellProfileList *list = 0;
  ShellDefaultChoice choice = {};
  void SetUp() override {
    WorkspaceFixture::SetUp();
    list = push_struct(arena, ShellProfileList);
    ShellProfile p = {};
    p.name = str8_lit("Command Prompt");
    p.command = str8_lit("cmd.exe");
    p.start_dir = str8_lit("C:\\home");
    profile_add(arena, list, &p);
  }
  std::string new_command(u32 id) { return fake_session(workspace_find_pane(ws, id))->command; }
  std::string new_folder(u32 id) { return fake_session(workspace_find_pane(ws, id))->cwd; }
  Pane *focus_with(const char *command) {
    Panel *panel = workspace_new_panel(ws);
    u32 id = workspace_add_pane(ws, panel, str8_cstring(command), str8_lit("C:\\proj"));
    workspace_normalize_columns(ws);
    workspace_focus_pane(ws, panel->id, id);
    return workspace_find_pane(ws, id);
  }
};

TEST_F(SplitShellTest, AgentPaneStartsAFreshAgentInTheSameFolder) {
  Pane *p = focus_with("pwsh.exe -NoLogo");
  p->agent_kind = 1;
  // The reported folder is a file URL and differs from the C:\proj the pane started in. The split
  // must drop the prefix and the last slash and turn the other slashes round, giving C:\work\app.
  const char *url = "file:///C:/work/app/";
  memcpy(p->cwd, url, strlen(url));
  p->cwd_len = (u32)strlen(url);
  u32 id = workspace_split_with_shell(ws, list, &choice, Split_Vertical);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(new_command(id), "pwsh.exe -NoLogo -NoExit -Command \"claude\"");
  EXPECT_EQ(new_folder(id), "C:\\work\\app");
}

TEST_F(SplitShellTest, AWrappedAgentCommandIsReusedAsItStands) {
  Pane *p = focus_with("pwsh.exe -NoLogo -NoExit -Command \"claude --resume x\"");
  p->agent_kind = 1;
  u32 id = workspace_split_with_shell(ws, list, &choice, Split_Horizontal);
  EXPECT_EQ(new_command(id), "pwsh.exe -NoLogo -NoExit -Command \"claude --resume x\"");
}

TEST_F(SplitShellTest, EditorOpensAgainAndPlainShellsRepeat) {
  Pane *p = focus_with("cmd.exe /k nvim");
  // The program name marks this as an editor pane. The new command is rebuilt from that name,
  // which is why nvim comes back in quotes.
  memcpy(p->program, "nvim", 4);
  p->program_len = 4;
  u32 id = workspace_split_with_shell(ws, list, &choice, Split_Vertical);
  EXPECT_EQ(new_command(id), "cmd.exe /k \"nvim\"");
  make(1, 9, 18);
  SetUp();
  focus_with("\"C:\\Program Files\\Git\\bin\\bash.exe\" -i -l");
  id = workspace_split_with_shell(ws, list, &choice, Split_Vertical);
  EXPECT_EQ(new_command(id), "\"C:\\Program Files\\Git\\bin\\bash.exe\" -i -l");
  EXPECT_EQ(new_folder(id), "C:\\proj");
}

TEST_F(SplitShellTest, DefaultModeUsesTheDefaultProfile) {
  focus_with("pwsh.exe");
  // Mode 1 passes over the focused pwsh.exe; the zeroed choice in the other split tests follows
  // the focused pane.
  choice.split_shell_mode = 1;
  u32 id = workspace_split_with_shell(ws, list, &choice, Split_Vertical);
  EXPECT_EQ(new_command(id), "cmd.exe");
  EXPECT_EQ(new_folder(id), "C:\\home");
}

TEST_F(SplitShellTest, RemotePaneWithoutACommandCannotSplit) {
  Pane *p = focus_with("bash");
  p->remote_server_id = 5;
  p->command = str8_empty();
  EXPECT_EQ(workspace_split_with_shell(ws, list, &choice, Split_Vertical), 0u);
}

TEST_F(SplitShellTest, WrapForTheFocusedPaneUsesItsShell) {
  focus_with("pwsh.exe -NoLogo -NoExit");
  // The last argument decides whether the shell stays open: 1 drops the pane's -NoExit, and 0
  // below gives cmd.exe its /k.
  String8 s = profile_wrap_for_focused_pane(arena, list, &choice, ws, str8_lit("git status"), 1);
  EXPECT_EQ(std::string((char *)s.str, s.size), "pwsh.exe -NoLogo -Command \"git status\"");
  s = profile_wrap_for_focused_pane(arena, list, &choice, 0, str8_lit("dir"), 0);
  EXPECT_EQ(std::string((char *)s.str, s.size), "cmd.exe /k \"dir\"") << "without a pane, the default profile's shell";
}
