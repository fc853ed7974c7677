// Whether cmd waits at its own prompt with nothing typed: the only state in
// which Velto may give it a line of its own (Clear's `cls`).
#include "workspace_fake_host.h"
#include "workspace/workspace_prompt_line.h"

static const RectF32 kClient = {0, 0, 1380, 850};

struct PromptLineTest : WorkspaceFixture {
  void frame(void) {
    fake.now += 100000;
    workspace_pump(ws);
    workspace_layout_frame(ws, kClient, 0.1f);
  }
};

// Input before the output the pump reads, input after it and the echo of that
// input; the folder of the shell (process 100) and of a running child (7).
TEST_F(PromptLineTest, OnlyItsOwnPromptWithNothingTypedSinceIsEmpty) {
  const struct Case {
    const char *name;
    const char *typed_before, *output, *typed_after, *echo;
    u32 child_pid;
    const char *shell_folder, *child_folder;
    PaneLine want;
  } cases[] = {
    {"the prompt after a command", "dir\r", "C:\\work>dir\r\nnotes.txt\r\n\r\nC:\\work>", "", "", 0, "C:\\work", "",
     PaneLine_Empty},
    {"the first prompt, nothing typed yet", "", "Microsoft Windows\r\n\r\nC:\\work>", "", "", 0, "C:\\work", "",
     PaneLine_Empty},
    {"the prompt at the top after cls", "cls\r", "\x1b[H\x1b[2JC:\\work>", "", "", 0, "C:\\work", "", PaneLine_Empty},
    {"a drive's root, another case", "cd \\\r", "\r\n\r\nc:\\>", "", "", 0, "C:\\", "", PaneLine_Empty},
    {"a cmd started from the shell, in its own folder", "cmd\r", "\r\n\r\nC:\\sub>", "", "", 7, "C:\\work", "C:\\sub",
     PaneLine_Empty},
    // Typed and not run: whatever is written next joins the line.
    {"a typed redirect", "dir\r", "\r\n\r\nC:\\work>", "echo hi >", "echo hi >", 0, "C:\\work", "", PaneLine_Typed},
    {"a typed append", "dir\r", "\r\n\r\nC:\\work>", "type notes.txt >>", "type notes.txt >>", 0, "C:\\work", "",
     PaneLine_Typed},
    {"a redirect and a blank", "dir\r", "\r\n\r\nC:\\work>", "dir /b > ", "dir /b > ", 0, "C:\\work", "",
     PaneLine_Typed},
    {"a key typed and rubbed out", "dir\r", "\r\n\r\nC:\\work>", "x\b", "x\b \b", 0, "C:\\work", "", PaneLine_Typed},
    {"an Enter whose output is not read yet", "dir\r", "\r\n\r\nC:\\work>", "\r", "", 0, "C:\\work", "",
     PaneLine_Typed},
    // Sent and answered, but the screen shows no prompt of its own.
    {"a set /p question", "set /p \"X=C:\\menu>\"\r", "C:\\work>set /p \"X=C:\\menu>\"\r\nC:\\menu>", "", "", 0,
     "C:\\work", "", PaneLine_NoPrompt},
    {"a set /p question after an empty line", "echo.&set /p \"X=C:\\menu>\"\r", "\r\n\r\nC:\\menu>", "", "", 0,
     "C:\\work", "", PaneLine_OtherFolder},
    {"a typed redirect still shown after its Enter", "echo hi >\r", "\r\n\r\nC:\\work>echo hi >", "", "", 0,
     "C:\\work", "", PaneLine_OtherFolder},
    {"the cursor moved back onto the '>'", "dir\r", "\r\n\r\nC:\\work>\x1b[D", "", "", 0, "C:\\work", "",
     PaneLine_NoPrompt},
    {"a PowerShell prompt", "dir\r", "\r\n\r\nPS C:\\work> ", "", "", 0, "C:\\work", "", PaneLine_NoPrompt},
    {"a program's own text", "python\r", "\r\n>>> ", "", "", 7, "C:\\work", "C:\\work", PaneLine_NoPrompt},
    {"a child in another folder", "start /b server\r", "\r\n\r\nC:\\work>", "", "", 7, "C:\\work", "C:\\srv",
     PaneLine_OtherFolder},
    {"the program's folder unread", "dir\r", "\r\n\r\nC:\\work>", "", "", 0, "", "", PaneLine_Unknown},
  };
  for (const Case &c : cases) {
    make(1, 9, 18);
    Pane *p = workspace_find_pane(ws, first_pane());
    FakeSession *s = fake_session(p);
    s->starting = 0;
    s->running = 1;
    settle(kClient);
    s->child_pid = c.child_pid;
    if (c.shell_folder[0]) fake.folders[s->shell_pid] = c.shell_folder;
    if (c.child_folder[0]) fake.folders[7] = c.child_folder;
    fake_type(p, c.typed_before);
    s->output = c.output;
    frame();
    fake_type(p, c.typed_after);
    s->output = c.echo;
    frame();
    ASSERT_EQ(s->output, "") << c.name;
    ArenaScope scratch = scratch_begin(0, 0);
    EXPECT_EQ(pane_prompt_line(scratch.arena, p), c.want) << c.name;
    scratch_end(scratch);
  }
}

// A session that is not a local running one is never given a line.
TEST_F(PromptLineTest, NoLocalRunningSessionIsUnknown) {
  const struct Case {
    const char *name;
    b32 running, proxied;
  } cases[] = {
    {"still starting", 0, 0},
    {"a remote pane", 1, 1},
  };
  for (const Case &c : cases) {
    make(1, 9, 18);
    Pane *p = workspace_find_pane(ws, first_pane());
    FakeSession *s = fake_session(p);
    s->starting = 0;
    s->running = 1;
    settle(kClient);
    fake.folders[s->shell_pid] = "C:\\work";
    s->output = "\r\n\r\nC:\\work>";
    frame();
    s->running = c.running;
    s->proxied = c.proxied;
    ArenaScope scratch = scratch_begin(0, 0);
    EXPECT_EQ(pane_prompt_line(scratch.arena, p), PaneLine_Unknown) << c.name;
    scratch_end(scratch);
  }
}
