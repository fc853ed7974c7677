// A stand-in coding agent for the end-to-end checks, built as claude.exe: it
// shows the working line "esc to interrupt" for a few seconds, then Claude's
// question "Do you want to proceed?" with "enter to confirm", and waits. It turns
// mouse reporting on and logs every input record it reads, so a check can tell
// whether a click's release reached it. VELTO_AGENT_GO, when set, names a file
// whose existence ends the work (a check times the question after detection).
//   claude.exe [INPUT_LOG] [WORK_SECONDS]   (INPUT_LOG also from VELTO_AGENT_INPUT_LOG)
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

int main(int argc, char **argv) {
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
  // With VELTO_AGENT_GO naming a file, the work lasts at least WORK_SECONDS and
  // until that file exists (at most a minute), so a check can time the question.
  char go[MAX_PATH];
  DWORD go_n = GetEnvironmentVariableA("VELTO_AGENT_GO", go, MAX_PATH);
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
  say("Edit file src/a.txt\r\n\r\nDo you want to proceed?\r\n> 1. Yes\r\n  2. No\r\n\r\nenter to confirm\r\n");
  log_line("asked\n");
  Sleep(INFINITE);
  return 0;
}
