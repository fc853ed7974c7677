// Ctrl+C under Wine: the choice between waiting, dropping the line and ending
// the programs in front.
#include "terminal/conpty_ctrl_c.h"

ConptyCtrlCWait conpty_ctrl_c_begin(u64 now_us, u64 enter_us) {
  ConptyCtrlCWait wait = {};
  wait.ctrl_c_us = now_us;
  wait.line_us = enter_us;
  return wait;
}

static b32 conpty_ctrl_c_within(u64 since_us, u64 now_us, u32 ms) {
  return since_us && now_us >= since_us && now_us - since_us < (u64)ms * 1000;
}

ConptyCtrlCStep conpty_ctrl_c_step(ConptyCtrlCWait *wait, ConptyCtrlCFacts facts, u64 now_us) {
  // A look that cannot tell leaves what the last one saw.
  b32 unread = facts.pipe_unread == 1 || facts.keys_unread == 1;
  b32 read = facts.pipe_unread != 1 && facts.keys_unread == 0;
  if (wait->input_unread && read) wait->line_us = now_us;
  if (unread || read) wait->input_unread = unread;
  // Programs in front are ended at once, whatever keys wait for them.
  if (facts.tree == ConptyCtrlCTree_Programs) return ConptyCtrlCStep_EndPrograms;
  if (facts.tree != ConptyCtrlCTree_ShellsOnly) return ConptyCtrlCStep_RaiseEvent;
  // However the looks change, the keys after the Ctrl+C are not held longer.
  if (!conpty_ctrl_c_within(wait->ctrl_c_us, now_us, CONPTY_CTRL_C_TAKE_MS + CONPTY_CTRL_C_START_MS)) {
    return ConptyCtrlCStep_DropLine;
  }
  // Bytes the console host has not taken may be a line that starts a program.
  if (facts.pipe_unread == 1 && conpty_ctrl_c_within(wait->ctrl_c_us, now_us, CONPTY_CTRL_C_TAKE_MS)) return ConptyCtrlCStep_Wait;
  // A shell that reads its console again has done with the line before: what
  // it started has ended, or it started nothing.
  if (facts.shell_reading == 1) return ConptyCtrlCStep_DropLine;
  // The shell works on a line that went in lately: its program may be starting.
  // Keys typed ahead wait for the same: the shell reads them only once it is done.
  if (conpty_ctrl_c_within(wait->line_us, now_us, CONPTY_CTRL_C_START_MS)) return ConptyCtrlCStep_Wait;
  // Busy with its own work (a long built-in command): the keys queue behind it.
  return ConptyCtrlCStep_DropLine;
}
