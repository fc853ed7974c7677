// A stand-in coding agent for the end-to-end checks, built as claude.exe: it
// shows the working line "esc to interrupt" for a few seconds, then Claude's
// question "Do you want to proceed?" with "enter to confirm", and waits. It turns
// mouse reporting on and logs every input record it reads, so a check can tell
// whether a click's release reached it. VELTO_AGENT_GO, when set, names a file
// whose existence ends the work (a check times the question after detection).
// Like Claude it keeps its conversation in files under USERPROFILE when
// VELTO_AGENT_SESSION_ID names a new conversation or --resume ID an old one:
// .claude\sessions\<pid>.json (pid, sessionId, cwd, startedAt) and the
// conversation .claude\projects\<folder>\<id>.jsonl. VELTO_AGENT_ARGS_LOG, when
// set, names a file that gets one line per start: "args:" and the arguments.
// --go FILE names the file that ends the work in place of VELTO_AGENT_GO (each
// agent of a check its own); --finish ends the work with a summary and a bare
// prompt, as an agent that is done, in place of the question.
//   claude.exe [--resume ID] [--go FILE] [--finish] [INPUT_LOG] [WORK_SECONDS]
//   (INPUT_LOG also from VELTO_AGENT_INPUT_LOG)
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void say(const char *text) {
  DWORD wrote = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, (DWORD)strlen(text), &wrote, 0);
}

static HANDLE input_log = INVALID_HANDLE_VALUE;

static void log_line(const char *line) {
  if (input_log == INVALID_HANDLE_VALUE) return;
  DWORD wrote = 0;
  WriteFile(input_log, line, (DWORD)strlen(line), &wrote, 0);
  FlushFileBuffers(input_log);
}

static DWORD WINAPI read_input(void *) {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  for (;;) {
    INPUT_RECORD records[16];
    DWORD n = 0;
    if (!ReadConsoleInputW(in, records, 16, &n)) {
      char buffer[256];
      if (!ReadFile(in, buffer, sizeof(buffer), &n, 0) || !n) return 0;
      char line[64];
      snprintf(line, sizeof(line), "bytes %lu\n", (unsigned long)n);
      log_line(line);
      continue;
    }
    for (DWORD i = 0; i < n; i += 1) {
      char line[128];
      if (records[i].EventType == MOUSE_EVENT) {
        MOUSE_EVENT_RECORD *m = &records[i].Event.MouseEvent;
        snprintf(line, sizeof(line), "mouse %d %d buttons=%lu flags=%lu\n", m->dwMousePosition.X, m->dwMousePosition.Y,
                 (unsigned long)m->dwButtonState, (unsigned long)m->dwEventFlags);
        log_line(line);
      } else if (records[i].EventType == KEY_EVENT && records[i].Event.KeyEvent.bKeyDown) {
        snprintf(line, sizeof(line), "key %u\n", (unsigned)records[i].Event.KeyEvent.wVirtualKeyCode);
        log_line(line);
      }
    }
  }
}

static void append_line(const char *path, const char *line) {
  HANDLE h = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, 0, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD wrote = 0;
  WriteFile(h, line, (DWORD)strlen(line), &wrote, 0);
  CloseHandle(h);
}

static void write_file(const char *path, const char *text) {
  HANDLE h = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD wrote = 0;
  WriteFile(h, text, (DWORD)strlen(text), &wrote, 0);
  CloseHandle(h);
}

// The conversation's files where Claude keeps them: the session of this process
// and the conversation itself, under the project folder named after the folder.
static void keep_conversation(const char *id) {
  char home[MAX_PATH], cwd[MAX_PATH];
  DWORD h = GetEnvironmentVariableA("USERPROFILE", home, MAX_PATH);
  DWORD c = GetCurrentDirectoryA(MAX_PATH, cwd);
  if (!h || h >= MAX_PATH || !c || c >= MAX_PATH) return;
  char path[3 * MAX_PATH], escaped[2 * MAX_PATH], project[MAX_PATH], text[4 * MAX_PATH];
  size_t e = 0;
  for (size_t i = 0; cwd[i] && e + 2 < sizeof(escaped); i += 1) {
    if (cwd[i] == '\\') escaped[e++] = '\\';
    escaped[e++] = cwd[i];
  }
  escaped[e] = 0;
  for (size_t i = 0;; i += 1) {
    char ch = cwd[i];
    project[i] = (ch == ':' || ch == '\\' || ch == '/') ? '-' : ch;
    if (!ch) break;
  }
  snprintf(path, sizeof(path), "%s\\.claude", home);
  CreateDirectoryA(path, 0);
  snprintf(path, sizeof(path), "%s\\.claude\\sessions", home);
  CreateDirectoryA(path, 0);
  snprintf(path, sizeof(path), "%s\\.claude\\sessions\\%lu.json", home, (unsigned long)GetCurrentProcessId());
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  unsigned long long ms = ((((unsigned long long)ft.dwHighDateTime << 32) | ft.dwLowDateTime) - 116444736000000000ull) / 10000;
  snprintf(text, sizeof(text), "{\"pid\":%lu,\"sessionId\":\"%s\",\"cwd\":\"%s\",\"startedAt\":%llu}",
           (unsigned long)GetCurrentProcessId(), id, escaped, ms);
  write_file(path, text);
  snprintf(path, sizeof(path), "%s\\.claude\\projects", home);
  CreateDirectoryA(path, 0);
  snprintf(path, sizeof(path), "%s\\.claude\\projects\\%s", home, project);
  CreateDirectoryA(path, 0);
  snprintf(path, sizeof(path), "%s\\.claude\\projects\\%s\\%s.jsonl", home, project, id);
  append_line(path, "{\"type\":\"user\"}\n");
}

int main(int argc, char **argv) {
  // --resume ID comes first; the other arguments follow it.
  const char *resumed = 0;
  char args_line[1024] = "args:";
  for (int i = 1; i < argc; i += 1) {
    size_t used = strlen(args_line);
    snprintf(args_line + used, sizeof(args_line) - used, " %s", argv[i]);
  }
  const char *go_arg = 0;
  BOOL finish = FALSE;
  for (;;) {
    if (argc > 2 && strcmp(argv[1], "--resume") == 0) {
      resumed = argv[2];
    } else if (argc > 2 && strcmp(argv[1], "--go") == 0) {
      go_arg = argv[2];
    } else if (argc > 1 && strcmp(argv[1], "--finish") == 0) {
      finish = TRUE;
      argv += 1;
      argc -= 1;
      continue;
    } else {
      break;
    }
    argv += 2;
    argc -= 2;
  }
  char args_log[MAX_PATH];
  DWORD args_n = GetEnvironmentVariableA("VELTO_AGENT_ARGS_LOG", args_log, MAX_PATH);
  if (args_n && args_n < MAX_PATH) {
    size_t used = strlen(args_line);
    snprintf(args_line + used, sizeof(args_line) - used, "\n");
    append_line(args_log, args_line);
  }
  char new_id[128];
  DWORD id_n = GetEnvironmentVariableA("VELTO_AGENT_SESSION_ID", new_id, sizeof(new_id));
  if (resumed) keep_conversation(resumed);
  else if (id_n && id_n < sizeof(new_id)) keep_conversation(new_id);

  char from_env[MAX_PATH];
  DWORD n = GetEnvironmentVariableA("VELTO_AGENT_INPUT_LOG", from_env, MAX_PATH);
  const char *log_path = argc > 1 ? argv[1] : (n && n < MAX_PATH ? from_env : 0);
  if (log_path) input_log = CreateFileA(log_path, GENERIC_WRITE, FILE_SHARE_READ, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
  int work = argc > 2 ? atoi(argv[2]) : 5;
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  GetConsoleMode(in, &mode);
  SetConsoleMode(in, (mode | ENABLE_MOUSE_INPUT | ENABLE_EXTENDED_FLAGS) & ~(DWORD)ENABLE_QUICK_EDIT_MODE);
  CreateThread(0, 0, read_input, 0, 0, 0);
  say("\x1b[?1000h\x1b[2J\x1b[H");
  say("Claude Code stand-in\r\n\r\n");
  if (resumed) {
    say("Resumed conversation ");
    say(resumed);
    say("\r\n\r\n");
  }
  // With VELTO_AGENT_GO naming a file, the work lasts at least WORK_SECONDS and
  // until that file exists (at most a minute), so a check can time the question.
  char go[MAX_PATH];
  DWORD go_n = GetEnvironmentVariableA("VELTO_AGENT_GO", go, MAX_PATH);
  if (go_arg) go_n = (DWORD)snprintf(go, sizeof(go), "%s", go_arg);
  BOOL wait_go = go_n && go_n < MAX_PATH;
  for (int i = 0; i < 120; i += 1) {
    BOOL worked = i >= work * 2;
    if (worked && (!wait_go || GetFileAttributesA(go) != INVALID_FILE_ATTRIBUTES)) break;
    char line[96];
    snprintf(line, sizeof(line), "\r* Editing files... %d s (esc to interrupt)   ", i / 2);
    say(line);
    Sleep(500);
  }
  say("\x1b[2J\x1b[H");
  if (finish) {
    say("Done.\r\n\r\n> ");
    log_line("finished\n");
    Sleep(INFINITE);
  }
  say("Edit file src/a.txt\r\n\r\nDo you want to proceed?\r\n> 1. Yes\r\n  2. No\r\n\r\nenter to confirm\r\n");
  log_line("asked\n");
  Sleep(INFINITE);
  return 0;
}
