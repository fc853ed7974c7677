// Whether cmd waits at its own prompt with nothing typed, so that a line Velto
// writes to it (Clear's `cls`) is read as a command of its own and lands in no
// line the user is typing nor in a program's question (`set /p`). Read from what
// Velto knows without waiting: the session's input record, the screen and the
// folder of the program in front.
#pragma once
#include "workspace/workspace.h"

enum PaneLine : u32 {
  PaneLine_Empty = 0,     // its own prompt, drawn after the last input, nothing typed since
  PaneLine_Typed = 1,     // input after the last Enter, or no output read since the last input
  PaneLine_NoPrompt = 2,  // the cursor stands right after no prompt of its own ("X:\...>" after an empty row)
  PaneLine_OtherFolder = 3,  // the prompt names a folder that is not the program's own
  PaneLine_Unknown = 4,   // no local running session, no screen, or the program's folder unread
};

// What the focused pane's line holds; only PaneLine_Empty says cmd may be
// given a line. May read the program's folder from its process (a few system
// calls; never waits for a process table).
PaneLine pane_prompt_line(Arena *arena, Pane *pane);
// The run log's words for each answer ("nothing typed", "a line is typed", ...).
const char *pane_prompt_line_text(PaneLine line);
