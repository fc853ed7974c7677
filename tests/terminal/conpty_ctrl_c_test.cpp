// Ctrl+C under Wine: what the writer does for what it sees of the session.
#include <gtest/gtest.h>
#include <vector>
#include "terminal/conpty_ctrl_c.h"

namespace {

const u64 T0 = 50000000;   // when the Ctrl+C came, in microseconds
const i64 NEVER = -1;      // no Enter was ever written

u64 ms(u64 n) { return n * 1000; }

ConptyCtrlCFacts facts(u32 tree, i32 pipe_unread, i32 keys_unread, i32 shell_reading) {
  return {tree, pipe_unread, keys_unread, shell_reading};
}

const char *step_name(ConptyCtrlCStep step) {
  switch (step) {
    case ConptyCtrlCStep_Wait: return "wait";
    case ConptyCtrlCStep_DropLine: return "drop the line";
    case ConptyCtrlCStep_EndPrograms: return "end the programs";
    case ConptyCtrlCStep_RaiseEvent: return "raise the event";
  }
  return "?";
}

}  // namespace

// One look, taken `at_ms` after the Ctrl+C, an Enter written `enter_ms` before
// the Ctrl+C.
TEST(ConptyCtrlC, OneLookDecides) {
  enum : u32 { Unknown = ConptyCtrlCTree_Unknown, Shell = ConptyCtrlCTree_ShellsOnly, Programs = ConptyCtrlCTree_Programs };
  struct Case {
    const char *name;
    i64 enter_ms;
    u64 at_ms;
    ConptyCtrlCFacts seen;
    ConptyCtrlCStep want;
  } cases[] = {
      {"a program in front is ended at once, keys waiting or not", 20, 0, facts(Programs, 1, 1, 0), ConptyCtrlCStep_EndPrograms},
      {"a tree that cannot be read gets the event", 20, 0, facts(Unknown, 0, 0, 1), ConptyCtrlCStep_RaiseEvent},
      {"idle prompt, no line for long: the line goes at once", NEVER, 0, facts(Shell, 0, 0, 1), ConptyCtrlCStep_DropLine},
      {"'cd' went in 100 ms ago and the shell reads again: at once", 100, 0, facts(Shell, 0, 0, 1), ConptyCtrlCStep_DropLine},
      {"an empty Enter 3 ms ago, the shell reads again: at once", 3, 0, facts(Shell, 0, 0, 1), ConptyCtrlCStep_DropLine},
      {"a line went in and the shell works on it: its program may be starting", 100, 0, facts(Shell, 0, 0, 0), ConptyCtrlCStep_Wait},
      {"the shell worked on a line longer than a program takes to show", 100, 950, facts(Shell, 0, 0, 0), ConptyCtrlCStep_DropLine},
      {"the shell busy with no line lately (its own long command)", NEVER, 0, facts(Shell, 0, 0, 0), ConptyCtrlCStep_DropLine},
      {"bytes the console host has not taken yet", NEVER, 500, facts(Shell, 1, 0, 0), ConptyCtrlCStep_Wait},
      {"bytes not taken, shell at its prompt: they are its next line", 5, 10, facts(Shell, 1, 0, 1), ConptyCtrlCStep_Wait},
      {"bytes still not taken at the ceiling", NEVER, 2000, facts(Shell, 1, 0, 0), ConptyCtrlCStep_DropLine},
      {"a line typed ahead of the shell's own loop, a moment ago", 50, 100, facts(Shell, 0, 1, 0), ConptyCtrlCStep_Wait},
      {"a line typed ahead of the shell's own loop, past the ceiling", 50, 1000, facts(Shell, 0, 1, 0), ConptyCtrlCStep_DropLine},
      {"the shim cannot tell, a line went in lately: wait as for a program", 100, 0, facts(Shell, 0, -1, -1), ConptyCtrlCStep_Wait},
      {"the shim cannot tell, past the ceiling", 100, 950, facts(Shell, 0, -1, -1), ConptyCtrlCStep_DropLine},
      {"the shim cannot tell, no line lately", NEVER, 0, facts(Shell, 0, -1, -1), ConptyCtrlCStep_DropLine},
  };
  for (const Case &c : cases) {
    ConptyCtrlCWait wait = conpty_ctrl_c_begin(T0, c.enter_ms == NEVER ? 0 : T0 - ms((u64)c.enter_ms));
    ConptyCtrlCStep got = conpty_ctrl_c_step(&wait, c.seen, T0 + ms(c.at_ms));
    EXPECT_EQ(got, c.want) << c.name << ": got '" << step_name(got) << "', want '" << step_name(c.want) << "'";
  }
}

// Looks in a row: input seen unread and then read is a line that went in, and
// its program is waited for, not longer than a program takes to show.
TEST(ConptyCtrlC, InputReadDuringTheWaitIsALine) {
  const ConptyCtrlCFacts typed = facts(ConptyCtrlCTree_ShellsOnly, 0, 1, 0);
  const ConptyCtrlCFacts taken_busy = facts(ConptyCtrlCTree_ShellsOnly, 0, 0, 0);
  const ConptyCtrlCFacts prompt = facts(ConptyCtrlCTree_ShellsOnly, 0, 0, 1);
  const ConptyCtrlCFacts started = facts(ConptyCtrlCTree_Programs, 0, 0, 0);
  struct Look {
    u64 at_ms;
    ConptyCtrlCFacts seen;
    ConptyCtrlCStep want;
  };
  struct Case {
    const char *name;
    Look looks[3];
  } cases[] = {
      {"taken late, then its program shows",
       {{0, typed, ConptyCtrlCStep_Wait}, {900, taken_busy, ConptyCtrlCStep_Wait}, {1500, started, ConptyCtrlCStep_EndPrograms}}},
      {"taken late, then the shell reads again (it started nothing)",
       {{0, typed, ConptyCtrlCStep_Wait}, {900, taken_busy, ConptyCtrlCStep_Wait}, {920, prompt, ConptyCtrlCStep_DropLine}}},
      {"taken late, and nothing shows",
       {{0, typed, ConptyCtrlCStep_Wait}, {900, taken_busy, ConptyCtrlCStep_Wait}, {1900, taken_busy, ConptyCtrlCStep_DropLine}}},
  };
  for (const Case &c : cases) {
    ConptyCtrlCWait wait = conpty_ctrl_c_begin(T0, T0 - ms(10));
    for (const Look &look : c.looks) {
      ConptyCtrlCStep got = conpty_ctrl_c_step(&wait, look.seen, T0 + ms(look.at_ms));
      EXPECT_EQ(got, look.want) << c.name << " at " << look.at_ms << " ms: got '" << step_name(got) << "'";
    }
  }
}

// Whatever the session shows, looked at every 10 ms, Ctrl+C acts within the
// two ceilings: a hung console or shim never holds it (nor the keys after it),
// nor do looks that change back and forth (keys typed and read again and
// again, answers that come and go).
TEST(ConptyCtrlC, EveryWaitEnds) {
  std::vector<ConptyCtrlCFacts> seen;
  for (i32 pipe = -1; pipe <= 1; pipe += 1) {
    for (i32 keys = -1; keys <= 1; keys += 1) {
      for (i32 reading = -1; reading <= 1; reading += 1) seen.push_back(facts(ConptyCtrlCTree_ShellsOnly, pipe, keys, reading));
    }
  }
  const u64 ceiling_ms = CONPTY_CTRL_C_TAKE_MS + CONPTY_CTRL_C_START_MS;
  for (const ConptyCtrlCFacts &even : seen) {
    for (const ConptyCtrlCFacts &odd : seen) {
      ConptyCtrlCWait wait = conpty_ctrl_c_begin(T0, T0);
      u64 at = 0;
      for (u32 look = 0; at <= ceiling_ms; look += 1, at += 10) {
        if (conpty_ctrl_c_step(&wait, look % 2 ? odd : even, T0 + ms(at)) != ConptyCtrlCStep_Wait) break;
      }
      EXPECT_LE(at, ceiling_ms) << "pipe " << even.pipe_unread << "/" << odd.pipe_unread << ", keys " << even.keys_unread << "/"
                                << odd.keys_unread << ", reading " << even.shell_reading << "/" << odd.shell_reading << " still waits";
    }
  }
}
