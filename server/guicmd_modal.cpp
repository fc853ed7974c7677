// The window's commands while it waits for the user's answer to a question of
// its own: a modal dialog runs its own message loop and no frame, so nothing
// that reads or changes the window's state can run until the answer comes.
#include "server/guicmd.h"

void guicmd_pong(char *reply, u32 capacity, u32 pid, u64 frame) {
  guicmd_reply(reply, capacity, "PONG Velto v2 GUI ready (pid=%lu, frame=%llu)\n", (unsigned long)pid,
               (unsigned long long)frame);
}

String8 guicmd_question_shown(String8 question) {
  u64 shown = 0;
  while (shown < question.size && question.str[shown] != '\n' && question.str[shown] != '\r') shown += 1;
  if (shown > GUICMD_QUESTION_SHOWN_MAX) {
    shown = GUICMD_QUESTION_SHOWN_MAX;
    while (shown > 0 && (question.str[shown] & 0xC0) == 0x80) shown -= 1;
  }
  return str8_prefix(question, shown);
}

void guicmd_modal_reply(const char *line, String8 question, u32 pid, u64 frame, char *reply, u32 capacity) {
  if (!reply || capacity == 0) return;
  // Ping needs nothing of the window: it says the window runs (its frame count stands still meanwhile).
  if (guicmd_match(line ? line : "").word == GuiCmd_Ping) {
    guicmd_pong(reply, capacity, pid, frame);
    return;
  }
  // The question's first line; a long one is cut between characters, never the reply's end.
  String8 line1 = guicmd_question_shown(question);
  u64 shown = line1.size;
  if (shown) {
    guicmd_reply(reply, capacity, "ERR the window is asking a question (\"%.*s\"): answer it in the window first\n", (int)shown,
                 (const char *)question.str);
  } else {
    guicmd_reply(reply, capacity, "ERR the window is asking a question: answer it in the window first\n");
  }
}
