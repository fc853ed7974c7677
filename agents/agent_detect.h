// Which coding agent a pane runs and what it is doing, from the program in
// front (a name or a whole command line), the terminal's title and the last
// rows of its screen. Pure text analysis: no state, no system calls.
#pragma once
#include "qor_core/base/base_inc.h"

enum AgentKindValue : u32 {
  AgentKind_None = 0,
  AgentKind_Claude = 1,
  AgentKind_Antigravity = 2,
  AgentKind_Codex = 3,
  AgentKind_Gemini = 4,
  AgentKind_Cursor = 5,
  AgentKind_Hrdr = 6,
  AgentKind_OpenCode = 7,
  AgentKind_Copilot = 8,
  AgentKind_Devin = 9,
  AgentKind_Droid = 10,
  AgentKind_Grok = 11,
  AgentKind_Kimi = 12,
  AgentKind_Pi = 13,
  AgentKind_Omp = 14,
  AgentKind_Qwen = 15,
  AgentKind_Kilo = 16,
  AgentKind_Hermes = 17,
  AgentKind_Cline = 18,
  AgentKind_Amp = 19,
  AgentKind_Kiro = 20,
  AgentKind_Letta = 21,
  AgentKind_Maki = 22,
  AgentKind_Mastracode = 23,
  AgentKind_Muse = 24,
  AgentKind_Qodercli = 25,
  AgentKind_Build = 26,
};
typedef u32 AgentKind;

// Raw states of agent_classify_state; the monitor adds 3 (finished).
enum AgentStateValue : u32 {
  AgentState_Idle = 0,
  AgentState_Working = 1,
  AgentState_NeedsAttention = 2,
  AgentState_Finished = 3,
};
typedef u32 AgentState;

// Static text, never empty ("Terminal" for 0 and unknown values).
String8 agent_kind_display_name(u32 kind);
AgentKind agent_detect_kind(String8 program, String8 title, String8 screen);
// progress_state: the terminal's last progress report state (1 set, 3 indeterminate, ...).
AgentState agent_classify_state(AgentKind kind, String8 title, String8 screen, u8 progress_value, u8 progress_state);
// One line for an alert body, on the arena, or empty.
String8 agent_question_summary(Arena *arena, String8 screen);

// The steps, exposed for tests.
String8 agent_program_clean(String8 text);
AgentKind agent_kind_from_name(String8 text);
b32 agent_program_is_launcher(String8 text);
AgentKind agent_kind_from_markers(String8 text);
// The first token of a command line; *rest gets what follows it.
String8 cmdline_next_token(String8 line, String8 *rest);
String8 cmdline_first_program_word(String8 line);
String8 agent_inner_program(String8 program, String8 command_line);
b32 agent_title_has_word(String8 title, String8 word);
b32 agent_line_is_hint(String8 line);
b32 agent_line_is_rule(String8 line);
b32 agent_line_is_question(String8 line);
// A line of prompt characters only (">", "$ ", "❯", a bordered "│ > │"): never an alert's summary.
b32 agent_line_is_prompt(String8 line);
