// Command lines, folders and titles as panes keep them.
#include "workspace_fake_host.h"

// Runs pane text functions over tables of inputs and expected results: stripping and adding shell
// wrappers, folders from URLs, title cleaning and choice, badges, prompt folders and the default
// shell. The string tests need only the fixture's arena, while the others build panes in its
// workspace and read the result back from the pane or its fake session. Several tests carry one
// pane through successive states, so their statements depend on the order they stand in. The
// helper here copies by length, since a String8 is compared with plain C strings.
static std::string text8(String8 s) { return std::string((const char *)s.str, s.size); }

struct TextTest : WorkspaceFixture {};

// What goes is the part that runs a program, not the shell itself: WSL keeps "-d Ubuntu", which
// selects the distribution, but loses "--cd" and everything after "--". A line that begins with an
// option names no shell first and comes back unchanged.
TEST_F(TextTest, StripWrapperOptions) {
  const struct {
    const char *in, *out;
  } cases[] = {
    {"pwsh.exe -NoLogo -NoExit -Command claude", "pwsh.exe"},
    {"-NoLogo pwsh", "-NoLogo pwsh"},
    {"cmd.exe /k nvim", "cmd.exe"},
    {"wsl.exe -d Ubuntu --cd \"/home\" -- claude", "wsl.exe -d Ubuntu"},
    {"fish -C ls", "fish"},
    {"fish -c ls", "fish"},
    {"bash.exe", "bash.exe"},
    {"", ""},
  };
  for (auto c : cases) EXPECT_EQ(text8(pane_command_strip_wrapper(arena, str8_cstring(c.in))), c.out) << c.in;
}

// The host is dropped, %20 becomes a space, and a drive path gets backslashes. The trailing
// separator goes too, except in "C:\", where it is part of the root. An escape without two hex
// digits, such as %zz, stays as typed.
TEST_F(TextTest, FolderFromFileUrlOrPath) {
  const struct {
    const char *in, *out;
  } cases[] = {
    {"file:///C:/Users/me/proj%20a/", "C:\\Users\\me\\proj a"},
    {"file://host/C:/x/", "C:\\x"},
    {"/C:/tmp", "C:\\tmp"},
    {"file://host/home/u/", "/home/u"},
    {"  C:\\", "C:\\"},
    {"/home/%zz/", "/home/%zz"},
    {"", ""},
  };
  for (auto c : cases) EXPECT_EQ(text8(pane_cwd_from_url(arena, str8_cstring(c.in))), c.out) << c.in;
}

// Each shell has its own form: WSL takes the folder and puts the program after "--", PowerShell
// uses -Command and cmd uses /k. A program that is not recognised, such as notepad, leaves the
// shell bare, and a shell line that already carries a command is not wrapped twice. With neither
// program nor folder WSL starts in "~", but with a program and no folder "--cd" is left out.
TEST_F(TextTest, WrapProgramIntoShell) {
  const struct {
    const char *shell, *program, *folder, *out;
  } cases[] = {
    {"wsl.exe -d Ubuntu", "claude", "/home/u", "wsl.exe -d Ubuntu --cd \"/home/u\" -- claude"},
    {"wsl.exe -d Ubuntu", "claude", "", "wsl.exe -d Ubuntu -- claude"},
    {"pwsh.exe", "codex --full-auto", "", "pwsh.exe -NoLogo -NoExit -Command \"codex --full-auto\""},
    {"cmd.exe", "nvim", "", "cmd.exe /k \"nvim\""},
    {"cmd.exe", "notepad", "", "cmd.exe"},
    {"pwsh.exe -NoExit -Command claude", "claude", "", "pwsh.exe -NoExit -Command claude"},
    {"wsl.exe", "", "", "wsl.exe --cd \"~\""},
    {"cmd.exe", "C:\\Users\\me\\npm\\claude.cmd", "", "cmd.exe /k \"claude\""},
    // Whole names decide: android-studio is not the droid agent, pipx is not pi.
    {"cmd.exe", "android", "", "cmd.exe"},
    {"cmd.exe", "pipx", "", "cmd.exe"},
    {"cmd.exe", "Droid", "", "cmd.exe /k \"droid\""},
    // A folder reported by the terminal cannot close the quotation marks.
    {"wsl.exe", "claude", "/tmp/a\" && evil", "wsl.exe --cd \"/tmp/a\\\" && evil\" -- claude"},
  };
  for (auto c : cases) {
    EXPECT_EQ(text8(pane_command_wrap(arena, str8_cstring(c.shell), str8_cstring(c.program), str8_cstring(c.folder))), c.out)
        << c.shell << " | " << c.program;
  }
}

TEST_F(TextTest, TitleCopyCleansAndCuts) {
  char buf[PANE_TITLE_MAX + 1];
  std::string seventy(70, 'x');
  // The limit counts bytes: 70 letters are cut to 64.
  EXPECT_EQ(text8(pane_title_copy(buf, str8((u8 *)seventy.data(), seventy.size()))).size(), 64u);
  std::string multi(63, 'a');
  multi += "\xE2\x82\xAC";  // a 3-byte character crossing the limit is dropped whole
  // 63 letters and a 3-byte character make 66 bytes. Only one byte of the character would fit, and
  // keeping it would leave ill-formed UTF-8.
  EXPECT_EQ(text8(pane_title_copy(buf, str8((u8 *)multi.data(), multi.size()))), std::string(63, 'a'));
  // Control bytes, DEL, an overlong form, a surrogate and a code point above U+10FFFF all vanish,
  // and blanks at both ends are trimmed. The literal is split after \x01 and \x80 because a
  // following b or c would be read as another hex digit.
  EXPECT_EQ(text8(pane_title_copy(buf, str8_lit("  a\x01" "b\x7f\xC0\xAF\xED\xA0\x80" "c\xF4\x90\x80\x80 \r\n"))), "abc");
}

TEST_F(TextTest, AutoTitleSourcesInOrder) {
  first_pane();
  Pane *p = &ws->panes[0];
  // Writes no terminator, as the pane's fields go by their length; the text must fit the field.
  auto set = [](char *dst, u32 *len, const char *s) {
    *len = (u32)strlen(s);
    memcpy(dst, s, *len);
  };
  set(p->cwd, &p->cwd_len, "file://host/C:/Users/me/");
  set(p->program, &p->program_len, "pwsh.exe");
  pane_update_auto_title(p);
  EXPECT_EQ(text8(p->display_title), "me") << "a shell program falls through to the directory";
  set(p->program, &p->program_len, "node.exe");
  pane_update_auto_title(p);
  EXPECT_EQ(text8(p->display_title), "node");
  // A known agent outranks the program name, which is still node.exe here.
  p->agent_kind = 1;
  pane_update_auto_title(p);
  EXPECT_EQ(text8(p->display_title), "Claude");
  p->agent_kind = 26;
  pane_update_auto_title(p);
  EXPECT_EQ(text8(p->display_title), "node") << "build tools fall through";
  // Empties the agent, program and both folder sources, so that only the terminal's own title is
  // left to choose.
  p->agent_kind = 0;
  p->program_len = 0;
  p->cwd_len = 0;
  p->start_dir = str8_empty();
  set(p->terminal_title, &p->terminal_title_len, "vim README");
  pane_update_auto_title(p);
  EXPECT_EQ(text8(p->display_title), "vim README");
  set(p->terminal_title, &p->terminal_title_len, "C:\\Windows\\system32\\cmd.exe");
  pane_update_auto_title(p);
  // A title that is a path is cut to its last part, whereas "vim README" above was kept whole.
  EXPECT_EQ(text8(p->display_title), "cmd.exe");
  pane_rename(ws, p->id, str8_lit("   "));
  EXPECT_EQ(p->manual_title_set, 0u) << "renaming to blanks changes nothing";
  pane_rename(ws, p->id, str8_lit("build"));
  EXPECT_EQ(text8(p->display_title), "build");
  pane_rename_clear(ws, p->id);
  // Clearing the manual name brings back the automatic title, still drawn from the terminal title
  // set above.
  EXPECT_EQ(text8(p->display_title), "cmd.exe");
}

TEST_F(TextTest, NewPaneTitlesFromFolderCommandOrWsl) {
  Panel *panel = workspace_new_panel(ws);
  u32 a = workspace_add_pane(ws, panel, str8_lit("C:\\tools\\nu.exe -l"), str8_lit("C:\\src\\proj\\"));
  EXPECT_EQ(text8(workspace_find_pane(ws, a)->display_title), "proj");
  Pane *b = workspace_spawn_pane(ws, 0, panel->id, str8_lit("WSL.exe"), str8_empty(), str8_empty(), 0, 0, 0, 0);
  // Removes the folder and the title already derived, so the command is what names the pane.
  b->start_dir = str8_empty();
  b->auto_title_len = 0;
  pane_update_auto_title(b);
  EXPECT_EQ(text8(b->display_title), "WSL.exe");
}

// A remote pane's tab is named from the remote side (its title, else its
// shell), never after this machine's folder it was split from.
TEST_F(TextTest, RemotePaneTitlesComeFromTheRemoteSide) {
  Panel *panel = workspace_new_panel(ws);
  // The local folder is passed although the pane is remote, to show that it does not become the
  // title.
  Pane *r = workspace_spawn_pane(ws, 0, panel->id, str8_lit("bash"), str8_lit("C:\\src\\proj"), str8_empty(), 0, 7, 0, 0);
  r->auto_title_len = 0;
  pane_update_auto_title(r);
  EXPECT_EQ(text8(r->display_title), "bash");
  // 12 is the byte length of the path; the terminator is not copied.
  memcpy(r->terminal_title, "/home/me/app", 12);
  r->terminal_title_len = 12;
  pane_update_auto_title(r);
  EXPECT_EQ(text8(r->display_title), "app") << "a path title's leaf, from the remote side";
  r->remote_server_id = 0;   // the same pane as a local one takes its folder
  r->terminal_title_len = 0;
  pane_update_auto_title(r);
  EXPECT_EQ(text8(r->display_title), "proj");
}

// The order of the checks shows in the first two rows: wsl.exe among the arguments beats the
// pwsh.exe that starts the line, and a bash.exe under a Git folder is GIT rather than SH. An
// unknown program falls back to TERM.
TEST_F(TextTest, BadgeAndColourOrders) {
  first_pane();
  Pane *p = &ws->panes[0];
  const struct {
    const char *command, *badge;
    u8 r, g, b;
  } cases[] = {
    {"pwsh.exe -c wsl.exe", "WSL", 45, 121, 208},
    {"\"C:\\Program Files\\Git\\bin\\bash.exe\"", "GIT", 240, 80, 50},
    {"cmd.exe", "CMD", 140, 163, 184},
    {"nu.exe", "NU", 61, 166, 57},
    {"zsh", "SH", 128, 185, 24},
    {"notepad", "TERM", 215, 153, 33},
  };
  for (auto c : cases) {
    p->command = str8_cstring(c.command);
    EXPECT_EQ(text8(pane_shell_badge(p)), c.badge) << c.command;
    Vec4F32 col = pane_shell_color(p);
    EXPECT_FLOAT_EQ(col.x, c.r / 255.f) << c.command;
    EXPECT_FLOAT_EQ(col.y, c.g / 255.f) << c.command;
  }
}

// The folder a prompt line shows: a row that ends in '>' after a drive path
// whose folder part could be a folder. A typed line that ends in '>' is none.
TEST_F(TextTest, PromptDirectoryFromTheScreen) {
  // Wide enough that no row of the table below wraps.
  const u32 cols = 48;
  const struct {
    const char *name, *screen;
    const char *expected;
  } cases[] = {
    {"a PowerShell prompt followed by blanks", "Windows PowerShell\r\nPS C:\\src>      \r\nout\r\n", "C:\\src"},
    {"the lowest prompt wins", "PS C:\\src>\r\nout\r\nD:\\x\\y>", "D:\\x\\y"},
    {"a cmd prompt with blanks and brackets", "C:\\Program Files (x86)\\Velto>", "C:\\Program Files (x86)\\Velto"},
    {"forward slashes", "PS d:/src/proj> ", "d:/src/proj"},
    {"an older prompt above a typed line", "C:\\a>\r\nC:\\a>echo hi >", "C:\\a"},
    {"a bare PS>", "PS>\r\n", ""},
    {"a Unix prompt", "PS>\r\nuser@host:~$ ", ""},
    {"a typed redirect", "C:\\x>echo hi >", ""},
    {"a typed append", "PS C:\\x> type notes.txt >>", ""},
    // The second row of a long typed line may start with a path of its own.
    {"a pipe", "C:\\notes.txt | more >", ""},
    {"a quotation mark", "C:\\x\\\"a b\" >", ""},
    {"a wildcard", "C:\\x\\*.txt >", ""},
    {"a question mark", "C:\\x\\?.c >", ""},
    {"a less-than sign", "C:\\x\\sort.exe < in.txt >", ""},
    {"a colon past the drive's", "C:\\x\\a.txt d:>", ""},
    {"no drive letter", "1:\\x>", ""},
  };
  for (auto c : cases) {
    // A new workspace for each row, so that a prompt from the previous screen cannot be found; the
    // pane has to be fetched again after it.
    make(1, 9, 18);
    first_pane();
    Pane *p = &ws->panes[0];
    // Resized before the text is fed, because the width decides where lines wrap.
    workspace_host()->surface_resize(p->surface, cols, 12);
    fake_feed(p, c.screen);
    EXPECT_EQ(text8(pane_prompt_cwd(arena, p->surface)), c.expected) << c.name;
  }
  // A redirect typed after a prompt wraps right after its '>'; then a prompt without
  // a folder (cmd's `prompt $g`) waits further down: the screen names no folder.
  for (b32 ps = 0; ps <= 1; ps += 1) {
    make(1, 9, 18);
    first_pane();
    Pane *p = &ws->panes[0];
    workspace_host()->surface_resize(p->surface, cols, 12);
    fake_feed(p, fake_wrapped_redirect_screen(cols, ps).c_str());
    PaneGridView grid = {};
    ASSERT_TRUE(workspace_host()->surface_grid(p->surface, &grid));
    // The last visible cell of the third row. Rows are a stride apart, which need not equal the
    // column count.
    const PaneGridCell *last = grid.cells + 2 * grid.stride + cols - 1;
    // Checks the screen's shape first: without a '>' in the last column, the empty result below
    // would prove nothing.
    ASSERT_EQ(last->codepoint, (u32)'>') << "the redirect's '>' ends its row";
    EXPECT_EQ(text8(pane_prompt_cwd(arena, p->surface)), "") << (ps ? "PowerShell" : "cmd");
  }
}

// Every pane that names no runnable shell starts the one default: the chosen
// profile's command, else one fallback, which never picks Wine's PowerShell stub.
TEST_F(TextTest, PanesStartTheOneDefaultShell) {
  const struct {
    const char *name;
    b32 has_pwsh, stub;
    const char *chosen, *shell;
  } cases[] = {
    {"nothing installed", 0, 0, "", "powershell.exe"},
    {"PowerShell 7 installed", 1, 0, "", "pwsh.exe"},
    {"Wine's PowerShell stub", 0, 1, "", "cmd.exe"},
    {"PowerShell 7 under Wine", 1, 1, "", "pwsh.exe"},
    {"a chosen profile", 0, 1, "\"C:\\windows\\system32\\cmd.exe\"", "\"C:\\windows\\system32\\cmd.exe\""},
  };
  Panel *panel = workspace_new_panel(ws);
  for (auto c : cases) {
    fake.has_pwsh = c.has_pwsh;
    fake.powershell_is_stub = c.stub;
    // An empty choice clears the one before it and brings the fallback into play.
    conpty_default_shell_set(str8_cstring(c.chosen));
    EXPECT_EQ(text8(conpty_default_shell()), c.shell) << c.name;
    EXPECT_EQ(text8(shell_default_program()), c.shell) << c.name;
    u32 plain = workspace_add_pane(ws, panel, str8_empty(), str8_lit("C:\\work"));
    ASSERT_NE(plain, 0u);
    EXPECT_EQ(fake_session(workspace_find_pane(ws, plain))->command, c.shell) << c.name;
    // A Linux shell path cannot run here, so the pane must start the default just as the one
    // without a command does.
    Pane *linux_shell = workspace_spawn_pane(ws, 0, panel->id, str8_lit("/usr/bin/fish"), str8_empty(), str8_empty(), 1, 0, 0, 0);
    ASSERT_NE(linux_shell, nullptr);
    EXPECT_EQ(fake_session(linux_shell)->command, c.shell) << c.name;
  }
  // Replaces the profile left by the last row, so the fixups below have a known default.
  conpty_default_shell_set(str8_lit("cmd.exe"));
  const struct {
    const char *in, *out;
  } fixups[] = {{"bash", "cmd.exe"}, {"ZSH", "cmd.exe"}, {"/usr/bin/fish", "cmd.exe"}, {"", "cmd.exe"},
                {"wsl.exe", "wsl.exe"}, {"bash.exe", "bash.exe"}};
  // Bare Unix shell names and paths give way to the default whatever their case, while names
  // ending in .exe are kept.
  for (auto c : fixups) EXPECT_EQ(text8(pane_command_fixup(str8_cstring(c.in))), c.out) << c.in;
}
