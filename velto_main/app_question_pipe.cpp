// The window pipe while the window asks a question of its own. A modal dialog
// runs its own message loop until the user answers, and no frame runs meanwhile,
// so the pipe's queue would wait there and every request time out. A thread
// timer, whose callback any modal loop dispatches on this (the UI) thread,
// answers the queued requests instead: ping as always, every other command
// refused with the question (server/guicmd.h, guicmd_modal_reply); and a split
// or spawn whose program lookup ends meanwhile is answered with what it found.
#include "velto_main/app_state.h"
#include "velto_main/app_services.h"
#include "server/guicmd.h"
#include "server/uipipe.h"
#include <windows.h>
#include <stdio.h>

enum : u32 { APP_QUESTION_PIPE_TICK_MS = 100 };

static char app_question_text[1024];
static UINT_PTR app_question_timer;
static b32 app_question_shown;

static void app_question_pipe_execute(const char *line, char *reply, u32 capacity) {
  AppState *app = app_state;
  guicmd_modal_reply(line, str8_cstring(app_question_text), (u32)GetCurrentProcessId(), app ? app->frame_counter : 0, reply,
                     capacity);
  // The word only: a line may carry a secret (an invitation's token).
  const char *word = guicmd_match(line).matched;
  log_printf("[uipipe] '%s' answered while a question is open: %.*s\n", word ? word : "?",
             (int)strcspn(reply, "\n"), reply);
}

static VOID CALLBACK app_question_pipe_tick(HWND, UINT, UINT_PTR, DWORD) {
  uipipe_drain_requests_with(app_question_pipe_execute);
  guicmd_lookups_pump(str8_cstring(app_question_text));
}

b32 app_question_open(void) { return app_question_shown; }

void app_question_begin(String8 question) {
  // Kept whole up to the buffer (cut between characters); the reply shows its first line.
  u64 n = min_of(question.size, (u64)sizeof(app_question_text) - 1);
  while (n < question.size && n > 0 && (question.str[n] & 0xC0) == 0x80) n -= 1;
  memcpy(app_question_text, question.str, n);
  app_question_text[n] = 0;
  app_question_shown = 1;
  if (!app_question_timer) app_question_timer = SetTimer(0, 0, APP_QUESTION_PIPE_TICK_MS, app_question_pipe_tick);
  if (!app_question_timer) log_printf("[uipipe] no timer for the question (error %lu): requests wait for its answer\n", GetLastError());
}

void app_question_end(void) {
  if (app_question_timer) KillTimer(0, app_question_timer);
  app_question_timer = 0;
  app_question_text[0] = 0;
  app_question_shown = 0;
}
