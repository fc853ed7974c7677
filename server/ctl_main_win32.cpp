// The controller and the console under Windows: attaching a window-subsystem
// executable to the console of the shell that started it, the colour rule,
// the console width, and ctl_main with its window and daemon paths.
#include "server/ctl.h"
#include "server/ctl_face.h"
#include "server/uipipe.h"
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#define CTL_DAEMON_PIPE_NAME "\\\\.\\pipe\\Velto.SessionServer.v1"

static b32 ctl_attached;

static b32 ctl_handle_redirected(DWORD which) {
  HANDLE h = GetStdHandle(which);
  if (!h || h == INVALID_HANDLE_VALUE) return 0;
  DWORD type = GetFileType(h);
  return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
}

static void ctl_rebind(FILE *stream, DWORD which) {
  HANDLE h = GetStdHandle(which);
  int fd = _open_osfhandle((intptr_t)h, _O_TEXT);
  if (fd < 0) return;
  if (_dup2(fd, _fileno(stream)) == 0) setvbuf(stream, 0, _IONBF, 0);
}

void ctl_console_attach(void) {
  b32 out_redirected = ctl_handle_redirected(STD_OUTPUT_HANDLE);
  b32 err_redirected = ctl_handle_redirected(STD_ERROR_HANDLE);
  if (!out_redirected || !err_redirected) {
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
      ctl_attached = 1;
      if (!out_redirected) freopen("CONOUT$", "w", stdout);
      if (!err_redirected) freopen("CONOUT$", "w", stderr);
      freopen("CONIN$", "r", stdin);
      // The shell has already printed its prompt on the cursor's line: clear it.
      HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
      CONSOLE_SCREEN_BUFFER_INFO info;
      if (!out_redirected && GetConsoleScreenBufferInfo(out, &info) && info.dwCursorPosition.X != 0) {
        COORD start = {0, info.dwCursorPosition.Y};
        DWORD done = 0;
        FillConsoleOutputCharacterW(out, L' ', (DWORD)info.dwSize.X, start, &done);
        FillConsoleOutputAttribute(out, info.wAttributes, (DWORD)info.dwSize.X, start, &done);
        SetConsoleCursorPosition(out, start);
      }
    }
  }
  if (out_redirected) ctl_rebind(stdout, STD_OUTPUT_HANDLE);
  if (err_redirected) ctl_rebind(stderr, STD_ERROR_HANDLE);
}

void ctl_console_detach(void) {
  if (!ctl_attached) return;
  fflush(stdout);
  fflush(stderr);
  // An Enter key makes the shell print a fresh prompt below the output.
  INPUT_RECORD keys[2] = {};
  for (u32 i = 0; i < 2; i += 1) {
    keys[i].EventType = KEY_EVENT;
    keys[i].Event.KeyEvent.bKeyDown = i == 0;
    keys[i].Event.KeyEvent.wRepeatCount = 1;
    keys[i].Event.KeyEvent.wVirtualKeyCode = VK_RETURN;
    keys[i].Event.KeyEvent.uChar.UnicodeChar = L'\r';
  }
  DWORD written = 0;
  WriteConsoleInputW(GetStdHandle(STD_INPUT_HANDLE), keys, 2, &written);
  FreeConsole();
  ctl_attached = 0;
}

// The console's own answer decides: colour and marks only when it took VT
// processing and UTF-8 output and renders them (an older console refuses the
// flag; Wine's takes both and still shows the escapes and the marks' bytes raw).
static b32 ctl_color_enabled_on(DWORD which);

// Whether the console really renders what the controller writes: a console
// may accept the VT flag and the UTF-8 code page and still show the escapes
// and the marks' bytes as text (Wine's does). A reset sequence and one mark
// are written at the cursor: rendered, they advance it by exactly one cell.
// The cells written are blanked and the cursor put back either way.
static b32 ctl_console_renders_vt(HANDLE out) {
  CONSOLE_SCREEN_BUFFER_INFO before, after;
  if (!GetConsoleScreenBufferInfo(out, &before)) return 0;
  COORD at = before.dwCursorPosition;
  if (at.X + 16 >= before.dwSize.X) return 0;   // no room on the line to try without wrapping
  static const char probe[] = "\x1b[0m\xE2\x9C\x93";
  DWORD written = 0;
  b32 ok = WriteFile(out, probe, sizeof(probe) - 1, &written, 0) && GetConsoleScreenBufferInfo(out, &after);
  b32 same_line = ok && after.dwCursorPosition.Y == at.Y;
  DWORD cells = same_line && after.dwCursorPosition.X > at.X ? (DWORD)(after.dwCursorPosition.X - at.X) : 0;
  if (cells) {
    DWORD done = 0;
    FillConsoleOutputCharacterW(out, L' ', cells, at, &done);
    FillConsoleOutputAttribute(out, before.wAttributes, cells, at, &done);
  }
  SetConsoleCursorPosition(out, at);
  return same_line && cells == 1;
}

b32 ctl_color_enabled(void) { return ctl_color_enabled_on(STD_OUTPUT_HANDLE); }

static b32 ctl_color_enabled_on(DWORD which) {
  if (GetEnvironmentVariableW(L"NO_COLOR", 0, 0) > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND) {
    // GetEnvironmentVariableW answers 1 for an empty value that exists.
    WCHAR probe[2];
    SetLastError(0);
    GetEnvironmentVariableW(L"NO_COLOR", probe, 2);
    if (GetLastError() != ERROR_ENVVAR_NOT_FOUND) return 0;
  }
  WCHAR term[16];
  DWORD n = GetEnvironmentVariableW(L"TERM", term, 16);
  if (n > 0 && n < 16 && wcscmp(term, L"dumb") == 0) return 0;
  HANDLE out = GetStdHandle(which);
  if (GetFileType(out) != FILE_TYPE_CHAR) return 0;
  DWORD mode = 0;
  if (!GetConsoleMode(out, &mode)) return 0;
  if (!(mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) && !SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) return 0;
  if (!GetConsoleMode(out, &mode) || !(mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING)) return 0;
  return GetConsoleOutputCP() == CP_UTF8 && ctl_console_renders_vt(out);
}

static u32 ctl_width_now(Arena *arena) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  b32 console = GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info);
  s32 visible = console ? info.srWindow.Right - info.srWindow.Left + 1 : 0;
  s32 buffer = console ? info.dwSize.X : 0;
  return ctl_console_width(console, visible, buffer, os_get_env(arena, "COLUMNS"));
}

void ctl_print_help(const char *program_path) {
  Arena *scratch = tctx_scratch_pick(0, 0);
  ArenaScope scope = arena_scope_begin(scratch);
  CtlPalette palette;
  ctl_palette_init(&palette, ctl_color_enabled());
  String8 help = ctl_format_help(scratch, str8_cstring(program_path), ctl_width_now(scratch), &palette);
  fwrite(help.str, 1, help.size, stdout);
  fflush(stdout);
  arena_scope_end(scope);
}

b32 ctl_exe_name_contains(const char *word) {
  WCHAR exe[MAX_PATH];
  DWORD n = GetModuleFileNameW(0, exe, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 0;
  char utf8[MAX_PATH * 3];
  if (!WideCharToMultiByte(CP_UTF8, 0, exe, -1, utf8, sizeof(utf8), 0, 0)) return 0;
  return ctl_path_leaf_contains(str8_cstring(utf8), word);
}

CtlFace ctl_face_of_process(int argc, char **argv) {
  WCHAR exe[MAX_PATH];
  DWORD n = GetModuleFileNameW(0, exe, MAX_PATH);
  char utf8[MAX_PATH * 3] = "";
  if (n > 0 && n < MAX_PATH) WideCharToMultiByte(CP_UTF8, 0, exe, -1, utf8, sizeof(utf8), 0, 0);
  return ctl_face_pick(str8_cstring(utf8), (u64)argc, argv);
}

//- The daemon's control pipe

static b32 ctl_pipe_write(void *user, const u8 *bytes, u64 size) {
  HANDLE pipe = (HANDLE)user;
  while (size > 0) {
    DWORD chunk = (DWORD)min_of(size, (u64)1 << 20), written = 0;
    if (!WriteFile(pipe, bytes, chunk, &written, 0) || written == 0) return 0;
    bytes += written;
    size -= written;
  }
  return 1;
}

static b32 ctl_pipe_read(void *user, u8 *bytes, u64 size) {
  HANDLE pipe = (HANDLE)user;
  while (size > 0) {
    DWORD chunk = (DWORD)min_of(size, (u64)1 << 20), got = 0;
    if (!ReadFile(pipe, bytes, chunk, &got, 0) || got == 0) return 0;
    bytes += got;
    size -= got;
  }
  return 1;
}

// A daemon whose every instance is taken drops a client that sends nothing for
// 5 s, so a busy pipe is waited for longer than that before giving up.
static HANDLE ctl_daemon_open(DWORD *error) {
  *error = 0;
  u64 busy_since = 0;
  for (u32 attempt = 0; attempt < 50 || (*error == ERROR_PIPE_BUSY && GetTickCount64() - busy_since < 8000); attempt += 1) {
    HANDLE pipe = CreateFileW(L"\\\\.\\pipe\\Velto.SessionServer.v1", GENERIC_READ | GENERIC_WRITE, 0, 0, OPEN_EXISTING, 0, 0);
    if (pipe != INVALID_HANDLE_VALUE) {
      ULONG pid = 0;
      if (GetNamedPipeServerProcessId(pipe, &pid) && uipipe_process_is_same_user(pid)) return pipe;
      CloseHandle(pipe);
      *error = ERROR_ACCESS_DENIED;
      return INVALID_HANDLE_VALUE;
    }
    *error = GetLastError();
    if (*error != ERROR_FILE_NOT_FOUND && *error != ERROR_PIPE_BUSY) break;
    if (*error == ERROR_PIPE_BUSY && !busy_since) busy_since = GetTickCount64();
    WaitNamedPipeW(L"\\\\.\\pipe\\Velto.SessionServer.v1", 10);
    Sleep(10);
  }
  return INVALID_HANDLE_VALUE;
}

static int ctl_run_daemon(Arena *arena, int argc, char **argv, CtlOutput *o) {
  const CtlPalette *p = o->err_palette;
  // A bad line is the user's to mend whether or not the daemon runs.
  if (int refused = ctl_daemon_refusal(arena, (u64)argc, argv, o)) return refused;
  DWORD error = 0;
  HANDLE pipe = ctl_daemon_open(&error);
  if (pipe == INVALID_HANDLE_VALUE && error == ERROR_PIPE_BUSY) {
    // It runs, but every instance of its pipe stayed taken.
    fprintf(stderr, "%serror:%s veltod daemon busy (pipe: %s%s%s, error %lu)\n", p->error, p->reset, p->argument,
            CTL_DAEMON_PIPE_NAME, p->reset, (unsigned long)error);
    return 1;
  }
  if (pipe == INVALID_HANDLE_VALUE) {
    if (error == ERROR_FILE_NOT_FOUND) {
      // No pipe at all: no daemon runs. The release ships velto.exe only, which
      // runs the daemon when given the word.
      fprintf(stderr, "%serror:%s the session daemon (veltod) is not running; start it with %s`velto daemon`%s\n",
              p->error, p->reset, p->command, p->reset);
    } else {
      fprintf(stderr, "%serror:%s veltod daemon is not running (pipe: %s%s%s, error %lu)\n", p->error, p->reset, p->argument,
              CTL_DAEMON_PIPE_NAME, p->reset, (unsigned long)error);
    }
    return 1;
  }
  CtlDaemonPipe daemon = {pipe, ctl_pipe_write, ctl_pipe_read};
  int code = ctl_daemon_command(&daemon, arena, (u64)argc, argv, o);
  CloseHandle(pipe);
  return code;
}

int ctl_main(int argc, char **argv) {
  // UTF-8 output first: the colour rule reads the code page back.
  SetConsoleOutputCP(CP_UTF8);
  Arena *arena = tctx_scratch_pick(0, 0);
  ArenaScope scope = arena_scope_begin(arena);
  CtlPalette palette, err_palette;
  ctl_palette_init(&palette, ctl_color_enabled());
  ctl_palette_init(&err_palette, ctl_color_enabled_on(STD_ERROR_HANDLE));
  const char *program = argc >= 1 && argv[0] ? argv[0] : "velto";
  CtlOutput output = {stdout, stderr, &palette, program, &err_palette};
  const CtlPalette *p = &palette;
  const CtlPalette *e = &err_palette;
  int code = 0;
  const char *word = argc >= 2 ? argv[1] : 0;
  switch (ctl_route((u64)argc, argv)) {
    case CtlRoute_Help: ctl_print_help(program); break;
    case CtlRoute_Version:
      printf("%sVelto%s %s%s%s (DirectX 11 & ConPTY)\n", p->title, p->reset, p->argument, VELTO_VERSION_TEXT, p->reset);
      break;
    case CtlRoute_Unknown: {
      String8 text = ctl_format_unknown_command(arena, word, e);
      fwrite(text.str, 1, text.size, stderr);
      code = 2;
    } break;
    case CtlRoute_Daemon: code = ctl_run_daemon(arena, argc, argv, &output); break;
    case CtlRoute_Window: {
      String8 line = ctl_window_line(arena, (u64)argc, argv, os_current_directory(arena));
      if (line.size == 0) {
        fprintf(stderr, "%serror:%s command line longer than 1023 bytes\n", e->error, e->reset);
        code = 2;
        break;
      }
      char *reply = push_array(arena, char, CTL_WINDOW_REPLY_CAPACITY);
      b32 answered = uipipe_send_request((const char *)line.str, reply, CTL_WINDOW_REPLY_CAPACITY);
      if (answered && !reply[0]) {
        // A window that is going away may take the line and answer nothing: not an OK.
        fprintf(stderr, "%serror:%s the Velto window gave no reply (it may be closing)\n", e->error, e->reset);
        code = 1;
      } else if (answered) {
        String8 text = ctl_format_reply(arena, str8_cstring(reply), p);
        fwrite(text.str, 1, text.size, stdout);
        code = strncmp(reply, "ERR", 3) == 0 ? 1 : 0;
      } else if (strcmp(word, "spawn") == 0 && argc >= 3) {
        code = ctl_run_daemon(arena, argc, argv, &output);
      } else {
        fprintf(stderr, "%serror:%s could not connect to Velto window via %s%s%s\n", e->error, e->reset, e->argument,
                UIPIPE_DEFAULT_NAME, e->reset);
        fprintf(stderr, "%sinfo:%s ensure Velto is running. For headless daemon commands, use: %s%s list%s\n", e->muted,
                e->reset, e->command, program, e->reset);
        code = 1;
      }
    } break;
  }
  fflush(stdout);
  fflush(stderr);
  arena_scope_end(scope);
  return code;
}
