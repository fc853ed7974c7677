// ConptySession under Wine (or Windows) with cmd.exe as the shell.
#include <gtest/gtest.h>
#include <string>
#include "tests/terminal/conpty_session_fixture.h"

TEST(ConptySession, EchoReachesTheOutputRingAndWakes) {
  ResetEvent(conpty_wake_event());
  ConptySession *s = spawn("cmd.exe /c echo hello");
  ASSERT_NE(s, nullptr);
  OutputPump pump;
  // The wake event is set by the reader when output arrives.
  u64 deadline = GetTickCount64() + 15000;
  b32 woke = 0;
  while (!woke && GetTickCount64() < deadline) woke = WaitForSingleObject(conpty_wake_event(), 100) == WAIT_OBJECT_0;
  EXPECT_TRUE(woke);
  EXPECT_TRUE(pump.until(s, "hello")) << pump.text;
  EXPECT_EQ(s->error_code, 0);
  EXPECT_NE(s->process_id, 0u);
  // The child ends: its pipe breaks and running falls to 0.
  EXPECT_TRUE(pump.until(s, 0));
  EXPECT_EQ(s->running, 0);
  EXPECT_GT(s->time_to_first_byte_us, 0u);
  conpty_close(s);
}

TEST(ConptySession, KeysWrittenWhileStartingArriveInOrder) {
  ConptySession *s = spawn("cmd.exe");
  ASSERT_NE(s, nullptr);
  const char *keys[] = {"echo first1\r", "echo second2\r", "echo third3\r"};
  for (const char *k : keys) type_text(s, k);
  OutputPump pump;
  ASSERT_TRUE(pump.until(s, "third3\r\n")) << pump.text;
  std::string text = pump.plain();
  size_t a = text.rfind("first1"), b = text.rfind("second2"), c = text.rfind("third3");
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  conpty_close(s);
}

// While the spawn gate is held (the window's first frame), sessions are made
// but no process starts; keys typed meanwhile reach the shell once it is
// released, and a session closed while it waits is freed without a hang.
TEST(ConptySession, ShellsHeldAtTheGateStartOnReleaseWithTheirKeys) {
  struct Held {
    Held() { conpty_spawn_hold(); }
    ~Held() { conpty_spawn_release(); }
  } held;
  ASSERT_TRUE(conpty_spawn_held());
  u32 live = conpty_live_sessions();
  ConptySession *gone = spawn("cmd.exe");
  ConptySession *s = spawn("cmd.exe");
  ASSERT_NE(gone, nullptr);
  ASSERT_NE(s, nullptr);
  type_text(s, "echo held7\r");
  conpty_close(gone);
  EXPECT_EQ(conpty_live_sessions(), live + 1) << "the closed session is freed";
  EXPECT_TRUE(s->starting);
  EXPECT_EQ(s->process_id, 0u) << "no process while held";
  conpty_spawn_release();
  EXPECT_FALSE(conpty_spawn_held());
  OutputPump pump;
  EXPECT_TRUE(until_output(pump, s, "held7")) << pump.text;
  EXPECT_EQ(s->error_code, 0);
  conpty_close(s);
}

// More input than 64 KiB, written before the shell's process exists (the spawn
// gate held), reaches the shell whole once it starts, in order with the keys
// typed after it: 1,000 lines of 69 bytes, each appending its number to a file.
TEST(ConptySession, InputBeyond64KiBWrittenBeforeTheProcessRunsArrivesInOrder) {
  char temp[MAX_PATH];
  ASSERT_GT(GetTempPathA(MAX_PATH, temp), 0u);
  std::string folder = std::string(temp) + "velto-held-input-" + std::to_string(GetCurrentProcessId()) + "-" +
                       std::to_string(GetTickCount64());
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), 0)) << folder;
  std::string file = folder + "\\p.txt";
  std::string paste, want;
  const std::string pad(50, 'x');
  char line[100];
  for (u32 i = 1; i <= 1000; i += 1) {
    snprintf(line, sizeof(line), "echo L%04u %s>>p.txt\r", i, pad.c_str());
    paste += line;
    snprintf(line, sizeof(line), "L%04u %s\r\n", i, pad.c_str());
    want += line;
  }
  want += "after the paste\r\n";
  ASSERT_GT(paste.size(), 65536u);
  ConptySession *s = 0;
  {
    struct Held {
      Held() { conpty_spawn_hold(); }
      ~Held() { conpty_spawn_release(); }
    } held;
    // Wide enough for the prompt and a line on one row.
    s = conpty_spawn_async(0, str8_lit("cmd.exe"), str8((u8 *)folder.data(), folder.size()), 250, 24);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(conpty_write(s, (const u8 *)paste.data(), (u32)paste.size())) << "the paste was refused";
    type_text(s, "echo after the paste>>p.txt\r");
    EXPECT_TRUE(s->starting);
    EXPECT_EQ(s->process_id, 0u) << "no process while held";
  }
  // The shell's output is read as it comes (a full ring would stop the shell);
  // the file is looked at until the typed line is there, or the time is up.
  std::string got;
  u8 buffer[65536];
  for (u64 deadline = GetTickCount64() + 240000; GetTickCount64() < deadline;) {
    while (conpty_read(s, buffer, sizeof(buffer)) > 0) {}
    got.clear();
    HANDLE h = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0,
                           OPEN_EXISTING, 0, 0);
    if (h != INVALID_HANDLE_VALUE) {
      DWORD n = 0;
      while (ReadFile(h, buffer, sizeof(buffer), &n, 0) && n > 0) got.append((const char *)buffer, n);
      CloseHandle(h);
    }
    // The typed line is the last: once it is in, nothing more comes.
    if (got.find("after the paste\r\n") != std::string::npos || (!s->running && !s->starting)) break;
    WaitForSingleObject(conpty_wake_event(), 200);
  }
  size_t same = 0;
  while (same < got.size() && same < want.size() && got[same] == want[same]) same += 1;
  EXPECT_TRUE(got == want) << got.size() << " of " << want.size() << " bytes; they differ from byte " << same << ": '"
                           << got.substr(same, 60) << "' for '" << want.substr(same, 60) << "'";
  conpty_close(s);
  DeleteFileA(file.c_str());
  RemoveDirectoryA(folder.c_str());
}

TEST(ConptySession, MissingProgramsFailWithCodeTwo) {
  // Whole first tokens that are shells are never wrapped in PowerShell.
  const char *commands[] = {"nu", "fish -l", "\"wsl.exe\" -d x"};
  for (const char *command : commands) {
    ConptySession *s = spawn(command);
    ASSERT_NE(s, nullptr);
    u64 deadline = GetTickCount64() + 15000;
    while (s->starting && GetTickCount64() < deadline) Sleep(5);
    EXPECT_EQ(s->running, 0) << command;
    EXPECT_EQ(s->error_code, 2) << command;
    // The text names the program the system did not find.
    std::string program = std::string(command + (command[0] == '"')).substr(0, strcspn(command + (command[0] == '"'), " \""));
    EXPECT_EQ(std::string(s->error_text), program + " not found; CreateProcess failed (error 2)") << command;
    conpty_close(s);
  }
}

TEST(ConptySession, CtrlCStopsTheProgramAndKeepsTheShell) {
  // Written as a byte, Ctrl+C would end every process on Wine's console, and a
  // console control event ends Wine's cmd.exe with the program (it has no
  // handler). The running program is ended instead; cmd shows its prompt again.
  ConptySession *s = spawn("cmd.exe");
  ASSERT_TRUE(wait_running(s));
  OutputPump pump;
  const char *busy = "ping -n 60 127.0.0.1\r";
  type_text(s, busy);
  ASSERT_TRUE(pump.until(s, "Reply", 10000)) << pump.text;
  type_text(s, "\x03");  // Ctrl+C
  pump.until(s, "never", 2500);
  size_t mark = pump.text.size();
  pump.until(s, "never", 2500);
  EXPECT_EQ(pump.text.find("Reply", mark), std::string::npos) << "the program kept running";
  const char *next = "echo still-here\r";
  type_text(s, next);
  EXPECT_TRUE(pump.until(s, "still-here\r\n", 10000)) << "the shell ended with the program: " << pump.text;
  EXPECT_EQ(s->running, 1);
  conpty_close(s);
}

// Ctrl+C at cmd's prompt drops the typed line and gives a new prompt, as on
// Windows; keys typed right after it all arrive, and the dropped line never
// runs. The prompt's length decides where the typed line meets the row's end
// (Wine's console wraps it onto the next row), so each length is tried: the
// line on one row, ending at the row's end, crossing it, and on a prompt that
// wraps itself. The words come from variables, so that only a command that ran
// prints them (the echo of a typed line shows the variable's name), and an echo
// prints its word on a line of its own, where cmd's complaint about a command
// that lost its first keys would quote it.
TEST(ConptySession, CtrlCAtThePromptDropsTheTypedLine) {
  const u32 prompt_lengths[] = {3, 33, 48, 56, 62, 69, 78, 93, 110, 152};
  SetEnvironmentVariableA("VELTO_T_DROPPED", "dropped");
  SetEnvironmentVariableA("VELTO_T_ALIVE", "alive");
  for (u32 length : prompt_lengths) {
    ConptySession *s = spawn("cmd.exe");
    ASSERT_TRUE(wait_running(s));
    OutputPump pump;
    set_prompt_length(s, length);
    type_text(s, "echo %VELTO_T_ALIVE%-1\r");
    ASSERT_TRUE(pump.until(s, "\nalive-1\r", 15000)) << "prompt " << length << ": " << pump.text;
    type_text(s, "echo %VELTO_T_DROPPED%-2");
    type_text(s, "\x03");  // Ctrl+C, then the next line at once, key by key as typed
    for (const char *key = "echo %VELTO_T_ALIVE%-3\r"; *key; key += 1) conpty_write(s, (const u8 *)key, 1);
    EXPECT_TRUE(pump.until(s, "\nalive-3\r", 15000)) << "prompt " << length << ", a key was lost or the shell ended: " << pump.text;
    type_text(s, "echo %VELTO_T_ALIVE%-4\r");
    EXPECT_TRUE(pump.until(s, "\nalive-4\r", 15000)) << "prompt " << length << ": " << pump.text;
    EXPECT_EQ(pump.plain().find("dropped-2"), std::string::npos) << "prompt " << length << ", the typed line ran: " << pump.text;
    EXPECT_EQ(s->running, 1) << "prompt " << length;
    conpty_close(s);
  }
}

TEST(ConptySession, ResizeBurstQueuesOneWorkItemAndEndsOnTheLastSize) {
  ConptySession *s = spawn("cmd.exe");
  ASSERT_TRUE(wait_running(s));
  for (u32 i = 0; i < 20; i += 1) conpty_resize(s, 60 + i, 20 + i);
  u64 deadline = GetTickCount64() + 5000;
  while ((s->resize_queued || s->resize_active) && GetTickCount64() < deadline) Sleep(2);
  EXPECT_EQ(s->resize_items, 1u);
  EXPECT_EQ(s->applied_cols, 79);
  EXPECT_EQ(s->applied_rows, 39);
  // Clamping, and a resize to the current size does nothing.
  conpty_resize(s, 600, 300);
  EXPECT_EQ(s->requested_cols, 500);
  EXPECT_EQ(s->requested_rows, 250);
  u32 items = s->resize_items;
  conpty_resize(s, 600, 300);
  EXPECT_EQ(s->resize_items, items);
  conpty_close(s);
}

TEST(ConptySession, SecondAsyncCloseReturnsAtOnce) {
  ConptySession *s = spawn("cmd.exe");
  ASSERT_TRUE(wait_running(s));
  HANDLE done = 0, second = (HANDLE)1;
  conpty_close_async(s, &done);
  ASSERT_NE(done, nullptr);
  // The second call must not touch the close under way; it hands out no handle.
  conpty_close_async(s, &second);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(WaitForSingleObject(done, 15000), WAIT_OBJECT_0);
  CloseHandle(done);
}

namespace {

DWORD WINAPI close_on_thread(void *param) {
  conpty_close((ConptySession *)param);
  return 0;
}

}  // namespace

TEST(ConptySession, CloseDuringAnAsyncCloseWaitsAndFreesOnce) {
  ConptySession *s = spawn("cmd.exe");
  ASSERT_TRUE(wait_running(s));
  u32 live = conpty_live_sessions();
  // A resize still in flight holds the close before it frees anything.
  InterlockedIncrement(&s->resize_active);
  HANDLE done = 0;
  conpty_close_async(s, &done);
  ASSERT_NE(done, nullptr);
  HANDLE second = CreateThread(0, 0, close_on_thread, s, 0, 0);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(WaitForSingleObject(second, 300), (DWORD)WAIT_TIMEOUT) << "the second close must wait for the first";
  InterlockedDecrement(&s->resize_active);
  EXPECT_EQ(WaitForSingleObject(second, 15000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(done, 0), WAIT_OBJECT_0) << "it returned only once the session was gone";
  EXPECT_EQ(conpty_live_sessions(), live - 1) << "the record was freed exactly once";
  CloseHandle(second);
  CloseHandle(done);
}

TEST(ConptySession, WinesPowerShellStubIsNeverStarted) {
  WCHAR self[MAX_PATH];
  GetModuleFileNameW(0, self, MAX_PATH);
  EXPECT_FALSE(conpty_file_is_wine_builtin(self)) << "a program built here";
  EXPECT_FALSE(conpty_file_is_wine_builtin(L"C:\\velto-no-such-folder\\x.exe"));
  WCHAR cmd[MAX_PATH];
  ASSERT_NE(conpty_app_path(L"cmd.exe", cmd), nullptr);
  if (!conpty_running_under_wine()) GTEST_SKIP() << "Wine's stub exists only under Wine";
  EXPECT_TRUE(conpty_file_is_wine_builtin(cmd)) << "Wine's own cmd.exe carries the mark";
  // The fallback of a pane without a command is a shell that runs.
  conpty_default_shell_set(str8_empty());
  if (!conpty_has_pwsh()) {
    EXPECT_EQ(std::string((char *)conpty_default_shell().str, conpty_default_shell().size), "cmd.exe");
  }
  // A program the system cannot find is not retried inside the stub: the start fails.
  ConptySession *s = spawn("velto_no_such_program --flag");
  ASSERT_NE(s, nullptr);
  u64 deadline = GetTickCount64() + 15000;
  while (s->starting && GetTickCount64() < deadline) Sleep(5);
  // Retried inside the stub, the start would "succeed" and the stub end at once. Wine answers a
  // missing program with error 2, and once under load with 1359 (internal error): either is a
  // failed start.
  EXPECT_NE(s->error_code, 0);
  EXPECT_NE(std::string(s->error_text).find("CreateProcess failed (error "), std::string::npos) << s->error_text;
  conpty_close(s);
}

TEST(ConptySession, CloseOfABusyShellEndsIt) {
  ConptySession *s = spawn("cmd.exe");
  ASSERT_TRUE(wait_running(s));
  OutputPump pump;
  const char *busy = "cmd.exe /c pause\r";
  type_text(s, busy);
  pump.until(s, "continue", 5000);
  HANDLE process = 0;
  DuplicateHandle(GetCurrentProcess(), s->process, GetCurrentProcess(), &process, SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, 0);
  conpty_close(s);
  EXPECT_EQ(WaitForSingleObject(process, 5000), WAIT_OBJECT_0);
  CloseHandle(process);
}

TEST(ConptySession, TerminalReportsNeverReachWinesConsoleAsKeys) {
  if (!conpty_running_under_wine()) GTEST_SKIP() << "reports are written as they are outside Wine";
  ConptySession *s = spawn("cmd.exe");
  ASSERT_TRUE(wait_running(s));
  OutputPump pump;
  const char *reports[] = {"\x1b[?62;1;6;22c", "\x1b[I", "\x1b[<0;3;3M"};
  for (const char *r : reports) conpty_write_report(s, (const u8 *)r, (u32)strlen(r));
  const char *line = "echo marker7\r";
  type_text(s, line);
  ASSERT_TRUE(until_output(pump, s, "marker7")) << pump.text;
  EXPECT_EQ(pump.text.find("62;1"), std::string::npos) << pump.text;
  EXPECT_EQ(pump.text.find("<0;3"), std::string::npos) << pump.text;
  conpty_close(s);
}

TEST(ConptySession, WorkingFolderFromAFileUrl) {
  ConptySession *s = conpty_spawn_async(0, str8_lit("cmd.exe /c cd"), str8_lit("file://host/C:/windows/system32/"), 80, 24);
  OutputPump pump;
  EXPECT_TRUE(pump.until(s, "C:\\windows\\system32\r")) << pump.text;
  conpty_close(s);
}

TEST(ConptySession, DehydratedShellWakesForAKey) {
  ConptySession *s = spawn("cmd.exe");
  ASSERT_TRUE(wait_running(s));
  OutputPump pump;
  ASSERT_TRUE(pump.until(s, ">")) << pump.text;
  // Only a missing pair of ntdll functions excuses a refused dehydration.
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  if (!GetProcAddress(ntdll, "NtSuspendProcess") || !GetProcAddress(ntdll, "NtResumeProcess")) {
    EXPECT_FALSE(conpty_dehydrate(s));
    conpty_close(s);
    GTEST_SKIP() << "NtSuspendProcess/NtResumeProcess are not available";
  }
  ASSERT_TRUE(conpty_dehydrate(s));
  EXPECT_EQ(s->dehydrated, 1);
  for (int i = 0; i < 100; i += 1) { conpty_dehydrate_poll(s); Sleep(5); }
  const char *line = "echo awake5\r";
  type_text(s, line);
  EXPECT_EQ(s->dehydrated, 0);
  EXPECT_TRUE(until_output(pump, s, "awake5")) << pump.text;
  conpty_close(s);
}

// The writer thread ends after a quiet spell, so an idle session keeps none;
// the next key starts another and reaches the shell.
TEST(ConptySession, WriterEndsWhenIdleAndTheNextKeyStillArrives) {
  ConptySession *s = spawn("cmd.exe");
  ASSERT_TRUE(wait_running(s));
  OutputPump pump;
  ASSERT_TRUE(pump.until(s, ">")) << pump.text;
  const char *first = "echo first6\r";
  type_text(s, first);
  ASSERT_TRUE(until_output(pump, s, "first6")) << pump.text;
  HANDLE writer = s->writer_thread;
  ASSERT_NE(writer, nullptr);
  EXPECT_EQ(WaitForSingleObject(writer, CONPTY_WRITER_IDLE_MS + 5000), WAIT_OBJECT_0) << "the idle writer did not end";
  const char *second = "echo second6\r";
  type_text(s, second);
  EXPECT_TRUE(until_output(pump, s, "second6")) << pump.text;
  conpty_close(s);
}

namespace {

struct LateReader {
  HANDLE pipe;
};

// Sleeps first, so that a cancel issued at once finds no I/O, then blocks on a pipe
// that never gets data.
DWORD WINAPI late_reader_thread(void *param) {
  Sleep(300);
  u8 byte;
  DWORD got = 0;
  ReadFile(((LateReader *)param)->pipe, &byte, 1, &got, 0);
  return 0;
}

DWORD WINAPI join_thread(void *param) { return conpty_join_io_thread((HANDLE)param, 100) ? 0 : 1; }

}  // namespace

TEST(ConptySession, JoinCancelsAReadThatStartsAfterTheFirstCancel) {
  HANDLE read_end = 0, write_end = 0;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, 0, 0));
  LateReader reader = {read_end};
  HANDLE thread = CreateThread(0, 0, late_reader_thread, &reader, 0, 0);
  ASSERT_NE(thread, nullptr);
  HANDLE joiner = CreateThread(0, 0, join_thread, thread, 0, 0);
  ASSERT_NE(joiner, nullptr);
  EXPECT_EQ(WaitForSingleObject(joiner, 10000), WAIT_OBJECT_0) << "the read was never cancelled";
  DWORD code = 1;
  GetExitCodeThread(joiner, &code);
  EXPECT_EQ(code, 0u);
  // Unblock a reader that was left behind before freeing its pipe.
  CloseHandle(write_end);
  WaitForSingleObject(thread, 5000);
  CloseHandle(joiner);
  CloseHandle(thread);
  CloseHandle(read_end);
}

#include "terminal/surface.h"

TEST(ConptySession, ShellOutputReachesTheSurfaceGrid) {
  Arena *arena = arena_alloc();
  Theme theme = {};
  theme_init_builtin(&theme, 0);
  TerminalSurface *surface = surface_create(arena, 80, 24, theme);
  ASSERT_NE(surface, nullptr);
  // The shell stays a second after its echo: Wine's console host can lose the last output of a
  // process that ends at once (seen once on a loaded machine).
  ConptySession *s = spawn("cmd.exe /c \"echo grid-hello & ping -n 2 127.0.0.1 >nul\"");
  // The pump's way: the surface's replies go back to the session.
  surface->vt->write_pty = [](void *context, const u8 *bytes, u64 length) {
    conpty_write_report((ConptySession *)context, bytes, (u32)length);
  };
  surface->vt->write_pty_context = s;
  u8 chunk[65536];
  b32 found = 0;
  u64 deadline = GetTickCount64() + 15000;
  while (!found && GetTickCount64() < deadline) {
    u32 n = conpty_read(s, chunk, sizeof(chunk));
    if (n) surface_feed_conpty(surface, chunk, n);
    String8 tail = surface_tail_text(arena, surface, 24);
    found = std::string((char *)tail.str, tail.size).find("grid-hello") != std::string::npos;
    if (!n) WaitForSingleObject(conpty_wake_event(), 20);
  }
  EXPECT_TRUE(found);
  conpty_close(s);
  surface_destroy(surface);
  arena_destroy(arena);
}

TEST(SurfaceClipboard, BitmapOnTheClipboardBecomesAPngFile) {
  // A 2 x 2 bottom-up 32-bit DIB.
  u8 dib[40 + 16] = {};
  u32 header[10] = {40, 2, 2, 0x00200001u /* planes 1, 32 bits */, 0, 16, 0, 0, 0, 0};
  memcpy(dib, header, 40);
  for (u32 i = 0; i < 4; i += 1) memcpy(dib + 40 + i * 4, &i, 1);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, sizeof(dib));
  memcpy(GlobalLock(memory), dib, sizeof(dib));
  GlobalUnlock(memory);
  ASSERT_TRUE(OpenClipboard(0));
  EmptyClipboard();
  ASSERT_NE(SetClipboardData(CF_DIB, memory), nullptr);
  CloseClipboard();
  Arena *arena = arena_alloc();
  String8 path = {};
  ASSERT_EQ(surface_clipboard_image_to_file(arena, &path), ClipImage_Saved);
  std::string p((char *)path.str, path.size);
  EXPECT_NE(p.find("velto_clip_"), std::string::npos) << p;
  EXPECT_EQ(p.substr(p.size() - 4), ".png");
  String8 bytes = os_file_read_all(arena, path);
  // 2 rows of 1 + 8 bytes in one stored block: zlib 18 + 5 + 6 = 29, file 29 + 57.
  ASSERT_EQ(bytes.size, 86u);
  EXPECT_EQ(memcmp(bytes.str, "\x89PNG\r\n\x1a\n", 8), 0);
  os_file_delete(path);
  arena_destroy(arena);
}
