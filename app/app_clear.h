// What "Clear Terminal Screen" does to a pane: the form feed (Ctrl+L) goes only
// to a program that clears its screen on it; cmd, which would keep it in its
// line, gets `cls` when it waits at its own prompt with nothing typed; anything
// else is cleared in Velto's view only, with nothing written to the program.
#pragma once
#include "qor_core/base/base_inc.h"

enum AppClearAction : u32 {
  AppClear_ViewOnly = 0,   // Velto clears its scrollback and the rows above the cursor
  AppClear_FormFeed = 1,   // 0x0C to the program, Velto clears its scrollback
  AppClear_Cls = 2,        // "cls" and Enter to cmd, Velto clears its scrollback
};

// `program`: the program in front (a file name or path, with or without ".exe",
// any case); `cmd_line_empty`: cmd waits at its own prompt with nothing typed or
// sent since it was drawn (pane_prompt_line).
AppClearAction app_clear_action(String8 program, b32 cmd_line_empty);
