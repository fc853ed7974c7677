// A split or spawn whose program was looked for on a worker: what the window
// does once the lookup ends. Never opened after its controller was told it was
// given up; never opened while a question is open (the window must not change
// in the question's loop), but answered then with what the lookup found.
#include <gtest/gtest.h>
#include "server/guicmd.h"
#include <string>

// The rows fix which fact wins when several hold. A controller no longer waiting means Drop
// whether or not the program was found, a closed workspace beats an open question, and the
// question holds back only a lookup that opens a pane.
TEST(GuiCmdLookup, StepOfAFinishedOrRunningLookup) {
  // One bit for each fact, so a row names just the facts that hold and the rest stay false.
  enum : u32 { Done = 1, Found = 2, Pane = 4, Ws = 8, Asking = 16, Promised = 32, Waiting = 64 };
  const struct {
    u32 bits;
    GuiCmdLookupStep want;
    const char *why;
  } cases[] = {
      {Pane | Ws | Waiting, GuiCmdLookupStep_Wait, "still looking"},
      {Pane | Ws | Asking | Waiting, GuiCmdLookupStep_Wait, "still looking while asking"},
      {Done | Found | Pane | Ws | Waiting, GuiCmdLookupStep_Open, "found in the frame"},
      {Done | Found | Ws | Asking | Waiting, GuiCmdLookupStep_Open, "a silent process starts even while asking"},
      {Done | Found | Pane | Ws | Asking | Waiting, GuiCmdLookupStep_Promise, "found while asking: answered, opened later"},
      {Done | Found | Pane | Ws | Asking | Promised | Waiting, GuiCmdLookupStep_Wait, "promised: waits for the answer"},
      {Done | Found | Pane | Ws | Promised | Waiting, GuiCmdLookupStep_Open, "promised: opens once answered"},
      {Done | Found | Pane | Promised | Waiting, GuiCmdLookupStep_Gone, "promised, its workspace closed meanwhile"},
      {Done | Pane | Ws | Waiting, GuiCmdLookupStep_NotFound, "not found"},
      {Done | Pane | Ws | Asking | Waiting, GuiCmdLookupStep_NotFound, "not found while asking: answered at once"},
      {Done | Found | Pane | Waiting, GuiCmdLookupStep_Gone, "workspace closed"},
      {Done | Found | Pane | Asking | Waiting, GuiCmdLookupStep_Gone, "workspace closed, asking"},
      {Done | Found | Pane | Ws, GuiCmdLookupStep_Drop, "its controller was told it was given up"},
      {Done | Found | Pane | Ws | Asking, GuiCmdLookupStep_Drop, "given up, then found while asking"},
      {Done | Found | Ws, GuiCmdLookupStep_Drop, "a silent process given up does not start"},
      {Done | Pane | Ws, GuiCmdLookupStep_Drop, "given up and not found: nobody to tell"},
  };
  for (const auto &c : cases) {
    GuiCmdLookupState s = {};
    // For example, 1 + 2 + 4 + 8 + 16 + 64 = 95 is found while asking and gives Promise. Adding
    // Promised makes 127, which waits, and once the question closes 127 - 16 = 111 opens the pane.
    s.done = (c.bits & Done) != 0;
    s.found = (c.bits & Found) != 0;
    s.opens_pane = (c.bits & Pane) != 0;
    s.workspace_there = (c.bits & Ws) != 0;
    s.question_open = (c.bits & Asking) != 0;
    s.promised = (c.bits & Promised) != 0;
    s.client_waiting = (c.bits & Waiting) != 0;
    EXPECT_EQ(guicmd_lookup_step(&s), c.want) << c.why;
  }
}

TEST(GuiCmdLookup, PromiseNamesTheProgramWhatOpensAndTheQuestion) {
  char reply[GUICMD_REPLY_CAPACITY];
  // The question has two lines but the reply is a single line, so only the text before the line
  // break may appear in it. The command word also picks the noun: spawn opens a tab, split a pane.
  guicmd_lookup_promise_reply(reply, sizeof reply, "spawn", str8_lit("tool.exe"),
                              str8_lit("The layout could not be saved\nsessions.bin: access denied"));
  EXPECT_STREQ(reply, "OK spawn: tool.exe was found; the tab opens once the window's question (\"The layout could not be "
                      "saved\") is answered, unless Velto quits then\n");
  // Without a question text the parentheses and quotes must go as well, rather than stand empty.
  guicmd_lookup_promise_reply(reply, sizeof reply, "split", str8_lit("tool.bat"), str8_empty());
  EXPECT_STREQ(reply, "OK split: tool.bat was found; the pane opens once the window's question is answered, unless Velto "
                      "quits then\n");
}
