/*
 * Checks how an agent is recognised from its command line, window title and screen text, and how
 * its state and a one-line summary are read from the same text. Most tests run a table of inputs
 * through one function and compare with a wanted value, so new behaviour is usually covered by
 * adding a row. Kinds and states are written as plain numbers, so renumbering either enum breaks
 * the tables.
 */
#include "agents/agent_detect.h"
#include <gtest/gtest.h>
#include <string>

static String8 S(const char *s) { return str8_cstring(s); }
// Hands over the string's own buffer, so the string must stay alive while the result is in use.
static String8 S(const std::string &s) { return str8((const u8 *)s.data(), s.size()); }

TEST(AgentDetect, KindFromProgramTitleAndScreen) {
  struct Case { const char *program, *title, *screen; AgentKind want; };
  // Near pairs mark the limits of each rule. muse-bin-7 matches but muse-bin-x does not;
  // "[gemini]" is a whole word but "geminis" is not; cargo counts as a program but not as a title.
  // Code given to node -e is not searched for a name, while the value of --require is skipped to
  // reach the script after it.
  const Case cases[] = {
    {"claude.exe", "", "", 1},
    {"\"C:\\Tools\\Codex.CMD\"", "", "", 3},
    {"muse-bin-7", "", "", 24},
    {"muse-bin-x", "", "", 0},
    {"cursor-agent.js", "", "", 5},
    {"node C:\\npm\\node_modules\\cursor-agent\\dist\\index.js", "", "", 5},
    {"node.exe", "", "", 0},
    {"pwsh", "", "", 0},
    {"node.exe", "Claude Code", "", 1},
    {"pwsh -NoLogo -ExecutionPolicy Bypass -File C:\\bin\\qwen.ps1", "", "", 15},
    {"cmd /c \"call claude --resume x\"", "", "", 1},
    {"cmd.exe /k call codex", "", "", 3},
    {"python -c \"print(1)\"", "", "", 0},
    {"python3 -m kimi", "", "", 12},
    {"node --require ./hook.js ./opencode.mjs", "", "", 7},
    {"node -e \"claude\"", "", "", 0},
    {"bash -lc gemini", "", "", 4},
    {"cargo.exe", "", "", 26},
    {"", "Claude Code", "", 1},
    {"", "geminis", "", 0},
    {"", "[gemini]", "", 4},
    {"", "cargo build", "", 0},
    {"", "\xCF\x80 session", "", 13},
    {"", "Action required", "", 3},
    {"", "", "Welcome to Claude Code v2.1", 1},
    {"", "", "OpenAI Codex (research preview)", 3},
    {"", "", "run: escape interrupt  ctrl+o expand", 13},
    {"", "", "ctrl+o expand", 0},
    {"", "", "hello", 0},
  };
  for (const Case &c : cases) {
    // The inputs are printed on failure because all rows share this line.
    EXPECT_EQ(agent_detect_kind(S(c.program), S(c.title), S(c.screen)), c.want)
      << c.program << " | " << c.title << " | " << c.screen;
  }
}

TEST(AgentDetect, InnerProgramAndTokens) {
  struct Case { const char *program, *line, *want; };
  // Options that take a value swallow the next word: --inspect-port drops 9229, and "--" is passed
  // over to reach agent.js. A wrapper with nothing left to run gives an empty result, while vim,
  // which is no wrapper, gives itself.
  const Case cases[] = {
    {"node", "node --inspect-port 9229 -- agent.js", "agent.js"},
    {"node", "node --loader", ""},
    {"cmd", "cmd /c call", ""},
    {"powershell", "powershell -Command \"& claude --x\"", "claude"},
    {"pwsh", "pwsh -c call codex", "codex"},
    {"sh", "sh -x run.sh", "run.sh"},
    {"vim", "vim README", "vim"},
    {"", "claude --resume abc", "claude"},
    {"node", "", ""},
  };
  for (const Case &c : cases) {
    String8 got = agent_inner_program(S(c.program), S(c.line));
    EXPECT_EQ(std::string((char *)got.str, got.size), c.want) << c.line;
  }
  String8 rest;
  // Leading spaces and the quotes are dropped, but rest starts right after the closing quote and
  // so keeps its space.
  String8 t = cmdline_next_token(S("  \"a b\" c"), &rest);
  EXPECT_EQ(std::string((char *)t.str, t.size), "a b");
  EXPECT_EQ(std::string((char *)rest.str, rest.size), " c");
  // The shell's "&", "." and "call" prefixes are all skipped, along with the doubled space.
  t = cmdline_first_program_word(S("& . call  grok --x"));
  EXPECT_EQ(std::string((char *)t.str, t.size), "grok");
}

TEST(AgentDetect, Classification) {
  struct Case { AgentKind kind; const char *title, *screen; u8 progress_state; AgentState want; };
  // State 2 is attention, 1 is working and 0 is neither. Kind 0 ignores screen text that makes
  // kind 1 working, yet still follows the progress state. A question needs numbered choices under
  // it to count as attention.
  const Case cases[] = {
    {1, "", "esc to interrupt\nenter to select", 0, 2},         // attention before working
    {1, "", "esc to interrupt", 0, 1},
    {1, "", "", 0, 0},
    {1, "[ ! ] claude", "", 0, 2},                              // title rules come before the empty screen
    {3, "Action Required", "", 0, 2},
    {0, "", "", 1, 1},
    {0, "", "", 3, 1},
    {0, "", "esc to interrupt", 0, 0},
    {26, "", "", 0, 1},
    {4, "", "", 3, 1},
    {4, "\xE2\xA0\x8B claude", "", 0, 1},                        // braille spinner
    {4, "\xE2\xA0", "", 0, 0},                                   // the pair ends the title
    {1, "", "Which file should I edit?\n> 1. main.c\n  2. util.c\nenter to choose", 0, 2},
    {1, "", "Which file should I edit?\nnothing numbered", 0, 0},
    {13, "", "\xE2\x94\x80\xE2\x94\x80 Working", 0, 1},
    {13, "", "\xE2\x94\x80\xE2\x94\x80 WORKING", 0, 0},          // exact case
    {9, "", "Ask Devin to build", 0, 2},
    {7, "", "thinking...", 0, 1},
    {2, "", "task list", 0, 1},
  };
  for (const Case &c : cases) {
    // The fourth argument stays 0 throughout, so only the kind, title, screen and progress state
    // vary.
    EXPECT_EQ(agent_classify_state(c.kind, S(c.title), S(c.screen), 0, c.progress_state), c.want)
      << c.kind << " | " << c.title << " | " << c.screen;
  }
}

TEST(AgentDetect, LinesAndSummary) {
  EXPECT_TRUE(agent_line_is_hint(S("? for shortcuts")));
  EXPECT_TRUE(agent_line_is_hint(S("esc to cancel")));
  // One extra character at the end stops the line from being a hint.
  EXPECT_FALSE(agent_line_is_hint(S("esc to cancel?")));
  EXPECT_TRUE(agent_line_is_rule(S("\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80\xE2\x94\x80 ab")));
  EXPECT_FALSE(agent_line_is_rule(S("---- abc")));
  EXPECT_TRUE(agent_line_is_rule(S("   ")));
  EXPECT_TRUE(agent_line_is_question(S("Do you want to proceed?")));
  // A question mark counts only at the end of the line and after some text, which keeps code and
  // git status output from passing as questions.
  EXPECT_FALSE(agent_line_is_question(S("x = a ? b : c")));
  EXPECT_FALSE(agent_line_is_question(S("if (a == b?)")));
  EXPECT_FALSE(agent_line_is_question(S("?? untracked.txt")));

  Arena *arena = arena_alloc();
  struct Case { std::string screen, want; };
  // The names give the final lengths once "?" is added. 85 characters pass unchanged; 86 are cut
  // to 82 plus "...", which is 85 again.
  std::string l85(84, 'a'), l86(85, 'a');
  l85 += "?";
  l86 += "?";
  // A question wins over the choices and hints below it. Without one, the last line that is not a
  // hint, rule or bare prompt is used, and a prompt followed by text is kept whole.
  const Case cases[] = {
    {"Edit main.c\nDo you want to proceed?\n\xE2\x9D\xAF 1. Yes\nesc to cancel", "Do you want to proceed?"},
    {"Running tool\nenter to confirm\n? for shortcuts", "enter to confirm"},
    {"done\n? for shortcuts", "done"},
    {"? for shortcuts\n----------", ""},
    // A bare prompt is no summary: the line above it, or nothing (the caller's text then stands).
    {"All tests pass.\n>", "All tests pass."},
    {"Refactored the parser\n\xE2\x9D\xAF \n? for shortcuts", "Refactored the parser"},
    {">", ""},
    {"$ ", ""},
    {"\xE2\x94\x82 > \xE2\x94\x82", ""},
    {"\xE2\x80\xBA\n\xC2\xBB\n%", ""},
    {"> fix the bug in main.c", "> fix the bug in main.c"},
    {l85, l85},
    {l86, std::string(82, 'a') + "..."},
  };
  for (const Case &c : cases) {
    String8 got = agent_question_summary(arena, S(c.screen));
    EXPECT_EQ(std::string((char *)got.str, got.size), c.want) << c.screen;
  }
  // Destroyed only after the loop, since the summaries may live in the arena.
  arena_destroy(arena);
}

TEST(AgentDetect, DisplayNames) {
  // Reads up to the terminating zero instead of using the size, so display names must be
  // zero-terminated.
  EXPECT_EQ(std::string((char *)agent_kind_display_name(1).str), "Claude");
  EXPECT_EQ(std::string((char *)agent_kind_display_name(26).str), "Build");
  EXPECT_EQ(std::string((char *)agent_kind_display_name(27).str), "Terminal");
}
