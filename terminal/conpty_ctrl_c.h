// What Ctrl+C does under Wine, where the byte itself would kill the whole
// console: end the programs in front of the shell, drop the line typed at its
// prompt, or (a tree that cannot be read) hand the console the event. Right
// after a line went in the answer may not be known yet (the console host has
// not taken the bytes, or the shell works on the line and may be starting its
// program), so the writer thread looks again every few milliseconds while this
// answers Wait; every wait is for something still pending and has a ceiling.
// Pure logic, tested natively; the writer thread gathers the facts.
#pragma once
#include "qor_core/base/base_types.h"

enum : u32 {
  CONPTY_CTRL_C_TAKE_MS = 2000,    // the longest Ctrl+C waits for the console host to take the bytes before it
  CONPTY_CTRL_C_START_MS = 1000,   // the longest it waits, after a line went in, for its program to show
};

// What the shell's process tree shows, seen now.
enum ConptyCtrlCTree : u32 {
  ConptyCtrlCTree_Unknown = 0,      // the tree cannot be read
  ConptyCtrlCTree_ShellsOnly = 1,   // only the shell (and shells, console hosts) runs
  ConptyCtrlCTree_Programs = 2,     // programs run in front of the shell
};

// One look at the session. A fact is 1 (yes), 0 (no) or -1 (cannot be told:
// the shim did not answer in time).
struct ConptyCtrlCFacts {
  u32 tree;            // ConptyCtrlCTree
  i32 pipe_unread;     // bytes written before the Ctrl+C that the console host has not taken
  i32 keys_unread;     // key presses the console holds that nothing has read
  i32 shell_reading;   // a read of the console waits: the shell is at its prompt
};

// Kept by the writer across the looks of one Ctrl+C.
struct ConptyCtrlCWait {
  u64 ctrl_c_us;       // when the writer came to the Ctrl+C
  u64 line_us;         // when a line last went in (an Enter written, or input seen taken); 0 for never
  b32 input_unread;    // the last look saw input not yet read
};

enum ConptyCtrlCStep : u32 {
  ConptyCtrlCStep_Wait = 0,          // look again in a moment
  ConptyCtrlCStep_DropLine = 1,      // the shell is at its prompt (or will not read soon): drop the typed line
  ConptyCtrlCStep_EndPrograms = 2,   // end the programs in front
  ConptyCtrlCStep_RaiseEvent = 3,    // the tree cannot be read: the console gets the control event
};

// A new wait for a Ctrl+C that came at now_us; enter_us is when an Enter was
// last written to the console (0 for never).
ConptyCtrlCWait conpty_ctrl_c_begin(u64 now_us, u64 enter_us);
// The step for what is seen at now_us. Input seen unread at an earlier look
// and read now counts as a line that went in; a look that cannot tell changes
// nothing. Never Wait once CONPTY_CTRL_C_TAKE_MS + CONPTY_CTRL_C_START_MS have
// passed since the Ctrl+C.
ConptyCtrlCStep conpty_ctrl_c_step(ConptyCtrlCWait *wait, ConptyCtrlCFacts facts, u64 now_us);
