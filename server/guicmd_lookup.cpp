// What becomes of a split or spawn whose program was looked for on a worker,
// once the lookup ends: in the frame, or in a question's loop, where the
// window must not change and only a silent process may start.
#include "server/guicmd.h"

GuiCmdLookupStep guicmd_lookup_step(const GuiCmdLookupState *s) {
  if (!s->done) return GuiCmdLookupStep_Wait;
  // Answered already that it opens once the question is answered.
  if (s->promised && s->question_open) return GuiCmdLookupStep_Wait;
  // Its controller was told it was given up: nothing may open now.
  if (!s->client_waiting) return GuiCmdLookupStep_Drop;
  if (!s->found) return GuiCmdLookupStep_NotFound;
  if (s->opens_pane && !s->workspace_there) return GuiCmdLookupStep_Gone;
  if (s->opens_pane && s->question_open) return GuiCmdLookupStep_Promise;
  return GuiCmdLookupStep_Open;
}

void guicmd_lookup_promise_reply(char *reply, u32 capacity, const char *what, String8 program, String8 question) {
  String8 shown = guicmd_question_shown(question);
  const char *made = strcmp(what, "split") == 0 ? "the pane" : "the tab";
  if (shown.size) {
    guicmd_reply(reply, capacity, "OK %s: %.*s was found; %s opens once the window's question (\"%.*s\") is answered, unless Velto quits then\n",
                 what, str8_varg(program), made, str8_varg(shown));
  } else {
    guicmd_reply(reply, capacity, "OK %s: %.*s was found; %s opens once the window's question is answered, unless Velto quits then\n",
                 what, str8_varg(program), made);
  }
}
