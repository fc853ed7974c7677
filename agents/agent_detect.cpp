// Agent detection: the alias table, the launcher unwrapping of command lines,
// the title and screen phrases, and the classification of an agent's screen.
// Comparisons are ASCII case-insensitive unless a table says exact case.
#include "agents/agent_detect.h"
#include "qor_core/base/base_fuzzy.h"

// Turns three texts of a pane into an agent kind and then into a state. agent_detect_kind asks the
// program, the title and the screen in that order and stops at the first nonzero kind; the program
// path cleans a word to a bare name, looks it up in the alias table and, behind a launcher such as
// bash, parses the command line for the program it starts. agent_classify_state takes that kind
// and weighs the progress report and title spinner before the phrases of the kind. The line tests
// for hints, rules, prompts and questions feed both the numbered-choice check and
// agent_question_summary. The tables are constant and nothing is remembered between calls.
static const u32 CI = StringMatchFlag_CaseInsensitive;

// Only A to Z are shifted; bytes of 128 and above pass unchanged, so UTF-8 characters in a phrase
// must match byte for byte.
static inline u8 ascii_lower(u8 c) { return (c >= 'A' && c <= 'Z') ? (u8)(c + 32) : c; }

// ASCII case-insensitive search. The monitor runs every phrase table over every
// pane's last rows each tick, so the scan stays in this file: the first byte is
// looked for in both cases, the rest compared only there.
static b32 has(String8 text, const char *phrase) {
  u64 n = strlen(phrase);
  // An empty phrase matches any text, even an empty one. This and the size test must precede the
  // subtraction below, which is unsigned and would wrap for a phrase longer than the text.
  if (n == 0) return 1;
  if (n > text.size) return 0;
  const u8 *p = (const u8 *)phrase;
  // For a first byte that is no letter, such as '[', both variables hold the same value and the
  // two tests in the loop become one.
  u8 lo = ascii_lower(p[0]), up = (lo >= 'a' && lo <= 'z') ? (u8)(lo - 32) : lo;
  // The last start at which the phrase still fits: 10 bytes of text and a phrase of 4 give offset
  // 6, so at[k] reads no further than byte 9.
  const u8 *at = text.str, *last = text.str + (text.size - n);
  for (; at <= last; at += 1) {
    if (*at != lo && *at != up) continue;
    u64 k = 1;
    while (k < n && ascii_lower(at[k]) == ascii_lower(p[k])) k += 1;
    if (k == n) return 1;
  }
  return 0;
}
// Case-sensitive search, for symbols and for phrases where case tells them from ordinary words. A
// position from str8_find counts as a hit only when it lies inside the text.
static b32 has_exact(String8 text, const char *phrase) {
  String8 p = str8_cstring(phrase);
  return p.size <= text.size && str8_find(text, 0, p, 0) < text.size;
}
// The size is tested first so that memchr is not handed the pointer of an empty string, which may
// be null.
static b32 has_byte(String8 text, u8 c) { return text.size && memchr(text.str, c, text.size) != 0; }
static b32 same(String8 a, const char *b) { return str8_matches(a, str8_cstring(b), CI); }
static b32 same_exact(String8 a, const char *b) { return str8_matches(a, str8_cstring(b), 0); }
// The length test comes first, so a text shorter than the prefix fails before it is cut.
static b32 begins(String8 a, const char *b) {
  String8 p = str8_cstring(b);
  return a.size >= p.size && str8_matches(str8_prefix(a, p.size), p, CI);
}
// Gives only yes or no, so the order of a phrase table passed here does not matter. The count must
// fit the array, or the loop reads past its end.
static b32 any_of(String8 text, const char *const *phrases, u32 count) {
  for (u32 i = 0; i < count; i += 1) if (has(text, phrases[i])) return 1;
  return 0;
}

// Control bytes count as blanks too, so the carriage return of a CRLF line goes away. Only the
// view shrinks; the bytes under it are not changed.
static String8 trim_blank(String8 s) {
  while (s.size && s.str[0] <= 32) s = str8_skip(s, 1);
  while (s.size && s.str[s.size - 1] <= 32) s.size -= 1;
  return s;
}

//- Names

static const char *const agent_display_names[27] = {
  "Terminal", "Claude", "Antigravity", "Codex", "Gemini", "Cursor", "hrdr", "OpenCode", "Copilot",
  "Devin", "Droid", "Grok", "Kimi", "Pi", "OMP", "Qwen", "Kilo", "Hermes", "Cline", "Amp", "Kiro",
  "Letta", "Maki", "Mastracode", "Muse", "Qodercli", "Build",
};

// The kind is the index into the name table: 3 gives "Codex", 26 gives "Build". A new kind needs
// its name at its own index and a higher bound both here and in the array.
String8 agent_kind_display_name(u32 kind) {
  return str8_cstring(kind < 27 ? agent_display_names[kind] : agent_display_names[0]);
}

// One row shape for three kinds of table, each matched differently: aliases as a whole program
// name or a whole title word, markers and screen phrases as text found anywhere.
struct AgentAlias {
  const char *name;
  AgentKind kind;
};

// Order matters for titles: the first row that is a word of the title wins.
static const AgentAlias agent_aliases[] = {
  {"pi", 13}, {"pi-coding-agent", 13},
  {"claude", 1}, {"claude-code", 1}, {"claude-cli", 1},
  {"codex", 3}, {"codex-cli", 3},
  {"gemini", 4}, {"gemini-cli", 4}, {"gemini cli", 4},
  {"cursor", 5}, {"cursor-agent", 5}, {"cursor-cli", 5},
  {"devin", 9}, {"devin-cli", 9}, {"devin cli", 9},
  {"agy", 2}, {"antigravity", 2}, {"antigravity-cli", 2},
  {"cline", 18}, {".cline", 18}, {"cline-cli", 18},
  {"omp", 14},
  {"mastracode", 23}, {"mastra-code", 23}, {"mastra code", 23},
  {"opencode", 7}, {"opencode2", 7}, {"open-code", 7},
  {"copilot", 8}, {"github-copilot", 8}, {"ghcs", 8}, {"gh-copilot", 8},
  {"kimi", 12}, {"kimi-code", 12}, {"kimi code", 12},
  {"kiro", 20}, {"kiro-cli", 20},
  {"droid", 10},
  {"amp", 19}, {"amp-local", 19},
  {"grok", 11}, {"grok-build", 11},
  {"hermes", 17}, {"hermes-agent", 17},
  {"kilo", 16}, {"kilo-code", 16}, {"kilo code", 16},
  {"qodercli", 25}, {"qoderclicn", 25}, {"qoder", 25}, {"qodercn", 25},
  {"qwen", 15}, {"qwen-code", 15}, {"qwen code", 15},
  {"letta", 21}, {"letta-code", 21}, {"letta code", 21},
  {"maki", 22},
  {"muse", 24}, {"muse-code", 24}, {"muse-cli", 24},
  {"hrdr", 6}, {"herder", 6},
  {"cargo", 26}, {"cmake", 26}, {"ninja", 26}, {"cl", 26}, {"gcc", 26}, {"g++", 26}, {"npm", 26},
  {"pnpm", 26}, {"pytest", 26}, {"make", 26}, {"msbuild", 26},
};
// Breaks the build when a row is added or dropped without changing the number here, so an edit of
// the table has to be deliberate.
static_assert(sizeof(agent_aliases) / sizeof(agent_aliases[0]) == 75, "the alias table has 75 rows");

// Reduces a program word to the bare name the alias table holds: blanks and quotes go first, then
// the folders, then one script or executable suffix. A quoted "codex.EXE" becomes codex. The
// result can be empty, so callers test its size.
String8 agent_program_clean(String8 text) {
  auto junk = [](u8 c) { return c < 33 || c == '"' || c == '\''; };
  while (text.size && junk(text.str[0])) text = str8_skip(text, 1);
  while (text.size && junk(text.str[text.size - 1])) text.size -= 1;
  if (!text.size) return text;
  text = agent_path_leaf(text);
  static const char *const suffixes[] = {".exe", ".cmd", ".bat", ".ps1", ".mjs", ".cjs", ".js"};
  for (const char *suffix : suffixes) {
    String8 s = str8_cstring(suffix);
    // The tail of the name is compared in any case; the size test keeps the unsigned subtraction
    // from wrapping. The loop stops after one suffix, so cli.js.cmd becomes cli.js and not cli.
    if (text.size >= s.size && str8_matches(str8_skip(text, text.size - s.size), s, CI)) {
      text.size -= s.size;
      break;
    }
  }
  return text;
}

// Matches the whole cleaned name, so a longer word that merely contains an alias gives 0. Nonzero
// kinds are what callers take as found.
AgentKind agent_kind_from_name(String8 text) {
  String8 name = agent_program_clean(text);
  if (!name.size) return 0;
  // The prefix is 9 bytes long, so index 9 is the first byte behind it and must be a digit:
  // "muse-bin-2" passes with exactly 10 bytes. The size test makes that read valid.
  if (name.size >= 10 && begins(name, "muse-bin-") && name.str[9] >= '0' && name.str[9] <= '9') return 24;
  for (const AgentAlias &a : agent_aliases) {
    if (same(name, a.name)) return a.kind;
  }
  return 0;
}

// True for programs that run something else, whose own name says nothing about the agent.
// Versioned names such as python3 or python3.11 pass through the prefix test, since they are
// longer than the 6 bytes of "python".
b32 agent_program_is_launcher(String8 text) {
  String8 name = agent_program_clean(text);
  if (same(name, "python") || (begins(name, "python") && name.size > 6)) return 1;
  static const char *const launchers[] = {"node", "bun", "deno", "cmd", "powershell", "pwsh", "sh", "bash", "zsh", "fish", "tmux", "wsl"};
  for (const char *l : launchers) if (same(name, l)) return 1;
  return 0;
}

// Looks for package names anywhere in the text. This finds agents started through a script whose
// file name is neutral: lib/qwen-code/cli.js gives 15, while its leaf cli is no alias. The first
// matching row wins.
AgentKind agent_kind_from_markers(String8 text) {
  static const AgentAlias markers[] = {
    {"pi-coding-agent", 13}, {"kimi-code", 12}, {"qwen-code", 15}, {"mastracode", 23}, {"letta-code", 21}, {"cursor-agent", 5},
  };
  for (const AgentAlias &m : markers) if (has(text, m.name)) return m.kind;
  return 0;
}

//- Command lines

String8 cmdline_next_token(String8 line, String8 *rest) {
  // Splits off one token without any escape handling. The line is passed by value, so a caller may
  // give the same variable as line and as rest to walk along a command line.
  u64 i = 0;
  while (i < line.size && line.str[i] <= 32) i += 1;
  if (i == line.size) {
    if (rest) *rest = str8_empty();
    return str8_empty();
  }
  u8 c = line.str[i];
  // A quote opens a quoted token only at its start; one inside a word is an ordinary byte. Thus "a
  // b" c yields a b without quotes, and what follows the closing quote is the rest.
  if (c == '"' || c == '\'') {
    u64 start = i + 1, end = start;
    while (end < line.size && line.str[end] != c) end += 1;
    // The closing quote is skipped along with the token. With no closing quote the token runs to
    // the end of the line and the rest is empty.
    if (rest) *rest = str8_skip(line, end < line.size ? end + 1 : end);
    return str8_substr(line, start, end);
  }
  u64 end = i;
  while (end < line.size && line.str[end] > 32) end += 1;
  if (rest) *rest = str8_skip(line, end);
  return str8_substr(line, i, end);
}

// A token that held only blanks inside quotes still counts as a token.
static b32 cmdline_has_token(String8 line) {
  // Loops ask this instead of testing the token's size, because a pair of quotes with nothing
  // between gives an empty token although more may follow. Any byte above 32 counts, and each
  // token read consumes at least one, so those loops end.
  for (u64 i = 0; i < line.size; i += 1) if (line.str[i] > 32) return 1;
  return 0;
}

String8 cmdline_first_program_word(String8 line) {
  String8 rest = line;
  while (cmdline_has_token(rest)) {
    String8 token = cmdline_next_token(rest, &rest);
    // Shell words that only introduce a command are passed over: "call npm run" yields npm, and a
    // PowerShell line starting with & yields the path behind it.
    if (same_exact(token, "&") || same_exact(token, ".") || same(token, "call")) continue;
    return token;
  }
  return str8_empty();
}

static b32 token_in(String8 token, const char *const *list, u32 count, u32 flags) {
  for (u32 i = 0; i < count; i += 1) if (str8_matches(token, str8_cstring(list[i]), flags)) return 1;
  return 0;
}
// The list must be a real array in scope; with a pointer the sizeof division would give a wrong
// count.
#define TOKEN_IN(token, list, flags) token_in(token, list, (u32)(sizeof(list) / sizeof(list[0])), flags)

// Finds the script among the options: --require ./a.js cli.js --x gives cli.js. The result is
// empty when there is no script to name.
static String8 inner_node(String8 rest) {
  static const char *const inline_code[] = {"-e", "--eval", "-p", "--print"};
  static const char *const with_value[] = {"-r", "--require", "--loader", "--import", "--experimental-loader", "--inspect-port"};
  while (cmdline_has_token(rest)) {
    String8 t = cmdline_next_token(rest, &rest);
    // After a bare -- the next token is taken as it stands, even if it starts with a dash.
    if (same_exact(t, "--")) return cmdline_next_token(rest, 0);
    // The code is given inline, so no script file exists and the token behind the option must not
    // be mistaken for one.
    if (TOKEN_IN(t, inline_code, 0)) return str8_empty();
    // These options take their value from the next token, which has to be consumed too; otherwise
    // ./a.js in the example above would be returned as the script. A form like --loader=x is one
    // token and falls to the dash test below.
    if (TOKEN_IN(t, with_value, 0)) {
      if (!cmdline_has_token(rest)) return str8_empty();
      cmdline_next_token(rest, &rest);
      continue;
    }
    if (t.size && t.str[0] == '-') continue;
    return t;
  }
  return str8_empty();
}

// Ignores everything up to /c or /k, since only the text behind one of them is a command. Without
// either the result is empty.
static String8 inner_cmd(String8 rest) {
  while (cmdline_has_token(rest)) {
    String8 t = cmdline_next_token(rest, &rest);
    if (same(t, "/c") || same(t, "/k")) {
      // The command may be one quoted token, so its first word is taken: /c "claude --x" gives
      // claude. Unquoted, /c call claude makes the next token just "call", which yields nothing,
      // and the second search over the whole rest then finds claude.
      String8 word = cmdline_first_program_word(cmdline_next_token(rest, 0));
      return word.size ? word : cmdline_first_program_word(rest);
    }
  }
  return str8_empty();
}

static String8 inner_powershell(String8 rest) {
  static const char *const file[] = {"-file", "-f", "/file"};
  static const char *const command[] = {"-command", "-c", "/command", "/c"};
  static const char *const with_value[] = {"-executionpolicy", "-configurationname", "-outputformat", "-version", "-windowstyle",
                                           "-workingdirectory"};
  while (cmdline_has_token(rest)) {
    String8 t = cmdline_next_token(rest, &rest);
    // A script file is returned whole, because its path may contain blanks. Command text, in the
    // branch below, is split again to get its first program word.
    if (TOKEN_IN(t, file, CI)) return cmdline_next_token(rest, 0);
    if (TOKEN_IN(t, command, CI)) {
      String8 word = cmdline_first_program_word(cmdline_next_token(rest, 0));
      return word.size ? word : cmdline_first_program_word(rest);
    }
    // The value has to be skipped with its option: in -ExecutionPolicy Bypass -File x.ps1 the word
    // Bypass would otherwise be returned as the program.
    if (TOKEN_IN(t, with_value, CI)) {
      if (!cmdline_has_token(rest)) return str8_empty();
      cmdline_next_token(rest, &rest);
      continue;
    }
    // Options may start with a slash here as well as a dash, so neither form can be taken for the
    // script.
    if (t.size && (t.str[0] == '-' || t.str[0] == '/')) continue;
    return t;
  }
  return str8_empty();
}

static String8 inner_posix_shell(String8 rest) {
  while (cmdline_has_token(rest)) {
    String8 t = cmdline_next_token(rest, &rest);
    // The command string is one token holding a whole line, so it is split again: -lc "codex --x"
    // gives codex. Other dash options are passed over, and the first plain token is the script.
    if (same_exact(t, "-c") || same_exact(t, "-lc")) return cmdline_first_program_word(cmdline_next_token(rest, 0));
    if (!t.size || t.str[0] != '-') return t;
  }
  return str8_empty();
}

static String8 inner_python(String8 rest) {
  while (cmdline_has_token(rest)) {
    String8 t = cmdline_next_token(rest, &rest);
    // The module name stands in for the program: -m pytest tests gives pytest, which the alias
    // table knows. Inline code after -c has no name, so it ends the search with nothing.
    if (same_exact(t, "-m")) return cmdline_next_token(rest, 0);
    if (same_exact(t, "-c")) return str8_empty();
    if (!t.size || t.str[0] != '-') return t;
  }
  return str8_empty();
}

static b32 has_blank(String8 s) {
  for (u64 i = 0; i < s.size; i += 1) if (s.str[i] == ' ' || s.str[i] == '\t') return 1;
  return 0;
}

// Returns the program that a launcher's command line starts, or the line's own first token when
// the program has no parser below. The choice of parser depends on the cleaned program name.
String8 agent_inner_program(String8 program, String8 command_line) {
  String8 program_name = program;
  if (!command_line.size) {
    // Without a separate command line the program text may itself be one. A single word has no
    // arguments to look into, so nothing can be unwrapped.
    if (!has_blank(program)) return str8_empty();
    command_line = program;
    program_name = cmdline_next_token(program, 0);
  }
  if (!cmdline_has_token(command_line)) return str8_empty();
  String8 after_first = str8_empty();
  String8 first = cmdline_next_token(command_line, &after_first);
  if (!program_name.size) program_name = first;
  String8 n = agent_program_clean(program_name);
  // The line may or may not repeat the program. For node and "node cli.js" the search starts
  // behind node; for node and "cli.js --x" the first token differs, so the whole line is searched.
  String8 rest = str8_matches(agent_program_clean(first), n, CI) ? after_first : command_line;
  if (same(n, "node") || same(n, "bun")) return inner_node(rest);
  if (same(n, "cmd")) return inner_cmd(rest);
  if (same(n, "powershell") || same(n, "pwsh")) return inner_powershell(rest);
  if (same(n, "sh") || same(n, "bash") || same(n, "zsh") || same(n, "fish")) return inner_posix_shell(rest);
  if (same(n, "python") || (begins(n, "python") && n.size >= 7)) return inner_python(rest);
  return first;
}

//- Titles

static b32 title_bound_before(u8 c) {
  // Opening brackets bound a word only in front and closing ones only behind. Letters, digits and
  // bytes of 128 and above are no bounds, so a symbol directly attached to a name hides it.
  return c < 33 || c == '"' || c == '\'' || c == '|' || c == '(' || c == '-' || c == '.' || c == '/' || c == ':' || c == '[' ||
         c == '\\' || c == '_';
}
static b32 title_bound_after(u8 c) {
  return c < 33 || c == '"' || c == '\'' || c == '|' || c == ')' || c == '-' || c == '.' || c == '/' || c == ':' || c == '\\' ||
         c == ']' || c == '_';
}

b32 agent_title_has_word(String8 title, String8 word) {
  // An empty word would match at every position, and a word longer than the title cannot fit.
  if (!word.size || word.size > title.size) return 0;
  for (u64 at = 0; at + word.size <= title.size; at += 1) {
    if (!str8_matches(str8_substr(title, at, at + word.size), word, CI)) continue;
    b32 before = at == 0 || title_bound_before(title.str[at - 1]);
    b32 after = at + word.size == title.size || title_bound_after(title.str[at + word.size]);
    // A hit without bounds does not end the search: in "pipeline pi" the first pi fails at the
    // following p, and the second one counts.
    if (before && after) return 1;
  }
  return 0;
}

//- Detection

static AgentKind detect_from_program(String8 program) {
  // A bare launcher name skips the direct lookup and goes straight to unwrapping. Otherwise the
  // first word is tried as a name, then the whole text for markers. For "cmd /c claude" both give
  // 0, and the inner program claude gives 1.
  if (!agent_program_is_launcher(program)) {
    String8 head = program;
    for (u64 i = 0; i < program.size; i += 1) {
      if (program.str[i] == ' ' || program.str[i] == '\t') {
        head = str8_prefix(program, i);
        break;
      }
    }
    if (AgentKind k = agent_kind_from_name(head)) return k;
    if (AgentKind k = agent_kind_from_markers(program)) return k;
  }
  String8 inner = agent_inner_program(program, str8_empty());
  if (inner.size) {
    // Markers come first because the inner program can be a path whose folder names the agent and
    // whose file name does not.
    if (AgentKind k = agent_kind_from_markers(inner)) return k;
    if (AgentKind k = agent_kind_from_name(inner)) return k;
  }
  return 0;
}

static AgentKind detect_from_title(String8 title) {
  // The special symbols and phrases are tested before the alias words, so a title holding one of
  // them gets its kind from here, whatever names it also contains.
  if (has_exact(title, "\xCF\x80")) return 13;
  if (has(title, "Action Required")) return 3;
  if (has_exact(title, "[ ! ]")) return 3;
  for (const AgentAlias &a : agent_aliases) {
    String8 name = str8_cstring(a.name);
    // Build tools are recognised from the program only. Their names are everyday words: a title
    // such as "make it faster" would otherwise turn the pane into a Build pane.
    if (name.size <= 1 || a.kind == 26) continue;
    if (agent_title_has_word(title, name)) return a.kind;
  }
  return 0;
}

static AgentKind detect_from_screen(String8 screen) {
  if (has(screen, "pi v") || has(screen, "pi-coding-agent")) return 13;
  // The interrupt hint alone is not enough; one of the other key hints has to be on the same
  // screen.
  if (has(screen, "escape interrupt") && (has(screen, "ctrl+o") || has(screen, "ctrl+c/ctrl+d"))) return 13;
  static const AgentAlias phrases[] = {
    {"Claude Code (preview)", 1}, {"Claude Code v", 1}, {"OpenAI Codex", 3}, {"Codex CLI", 3}, {"Usage of agy", 2},
    {"opencode", 7}, {"GitHub Copilot CLI", 8}, {"copilot-cli", 8}, {"Ask Devin to build", 9},
    {"guide devin while it works", 9}, {"Grok Build", 11}, {"Cline needs permission", 18},
    {"Cline is asking a question", 18}, {"Hermes Agent", 17}, {"hermes needs your", 17}, {"Qwen Code", 15},
  };
  // With several phrases on the screen the earliest row of the table wins, not the topmost text.
  for (const AgentAlias &p : phrases) if (has(screen, p.name)) return p.kind;
  return 0;
}

// The sources go from the most to the least direct: the running program, then the title, then
// screen text, which can merely mention an agent. Each is asked only if the ones before gave 0.
AgentKind agent_detect_kind(String8 program, String8 title, String8 screen) {
  if (program.size) {
    if (AgentKind k = detect_from_program(program)) return k;
  }
  if (title.size) {
    if (AgentKind k = detect_from_title(title)) return k;
  }
  if (screen.size) return detect_from_screen(screen);
  return 0;
}

//- Lines of a screen

b32 agent_line_is_hint(String8 line) {
  // An empty line counts as a hint, so the callers that skip hints skip blank lines with the same
  // test.
  if (!line.size) return 1;
  static const char *const hints[] = {"for shortcuts", "for help", "tab to add notes", "esc to interrupt", "escape interrupt",
                                      "ctrl+o more", "full startup help"};
  // The counts here and in the return below are written by hand and must follow the tables when a
  // phrase is added or removed.
  if (any_of(line, hints, 7)) return 1;
  // With a question mark in it, such a line may be the question itself, as in "Proceed? (esc to
  // cancel)", and must stay available to the question test.
  if (has(line, "esc to cancel") && !has_byte(line, '?')) return 1;
  static const char *const footers[] = {"Tip:", "weekly limit", "/status for a breakdown", "desktop app"};
  return any_of(line, footers, 4);
}

b32 agent_line_is_rule(String8 line) {
  u32 decoration = 0, text = 0;
  for (u64 i = 0; i < line.size;) {
    u8 c = line.str[i];
    if (c <= 32) {
      i += 1;
      continue;
    }
    // Three UTF-8 bytes for U+2500 to U+25FF, the box-drawing, block and shape characters, count
    // as one decoration. Other characters beyond ASCII add one to text for each of their bytes.
    if (c == 0xE2 && i + 3 <= line.size && line.str[i + 1] >= 0x94 && line.str[i + 1] <= 0x97) {
      decoration += 1;
      i += 3;
      continue;
    }
    if (c == '#' || c == '*' || c == '-' || c == '/' || c == '=' || c == '_' || c == '~') decoration += 1;
    else text += 1;
    i += 1;
  }
  // Blank lines and pure decoration are rules whatever their length. With text, five decorations
  // and at most two text bytes are needed: "----- ab" is a rule, "--- ab" is not.
  if (text == 0) return 1;
  return decoration >= 5 && text < 3;
}

b32 agent_line_is_prompt(String8 line) {
  // Prompt characters: > $ # % and the arrows agents draw (❯ › » →); with blanks and box-drawing borders.
  static const char *const marks[] = {"\xE2\x9D\xAF", "\xE2\x80\xBA", "\xC2\xBB", "\xE2\x86\x92"};
  u32 prompt = 0;
  for (u64 i = 0; i < line.size;) {
    u8 c = line.str[i];
    if (c <= 32) {
      i += 1;
    } else if (c == '>' || c == '$' || c == '#' || c == '%') {
      prompt += 1;
      i += 1;
    } else if (c == 0xE2 && i + 3 <= line.size && line.str[i + 1] >= 0x94 && line.str[i + 1] <= 0x97) {
      // Borders are passed over without counting, so a line of borders alone is not a prompt.
      i += 3;
    } else {
      u64 n = 0;
      for (const char *m : marks) {
        u64 k = strlen(m);
        // The length is checked before the bytes are compared, so a mark cut off at the end of the
        // line is not read past it.
        if (i + k <= line.size && memcmp(line.str + i, m, k) == 0) n = k;
      }
      // The first byte that is no blank, border or prompt mark settles it: "> hello" is not a bare
      // prompt.
      if (!n) return 0;
      prompt += 1;
      i += n;
    }
  }
  return prompt > 0;
}

b32 agent_line_is_question(String8 line) {
  if (agent_line_is_hint(line) || agent_line_is_rule(line)) return 0;
  b32 mark = has_byte(line, '?');
  // Either an ordinary question mark or the opening one of Spanish is required. The tests after
  // this weed out lines where the mark belongs to program code or a help footer.
  if (!mark && !has_exact(line, "\xC2\xBF")) return 0;
  if (has(line, "for shortcuts") || has(line, "for help") || has_byte(line, ';')) return 0;
  if (mark) {
    u64 q = (u64)((u8 *)memchr(line.str, '?', line.size) - line.str);
    // An assignment in front of the first question mark looks like a conditional expression, as in
    // "x = a ? b". Behind the mark it does no harm: "Proceed? mode = fast" stays a question.
    if (has_exact(str8_prefix(line, q), " = ")) return 0;
  }
  static const char *const code[] = {"==", "!=", "->", " : "};
  for (const char *c : code) if (has_exact(line, c)) return 0;
  if (has(line, "Find Text")) return 0;
  return !has_exact(line, "?? ");
}

//- Classification

static b32 title_has_spinner(String8 title) {
  if (title.size <= 2) return 0;
  for (u64 i = 0; i + 2 < title.size; i += 1) {
    // These two bytes begin the UTF-8 form of U+2800 to U+283F, braille patterns that terminal
    // spinners draw. The loop bound makes sure the third byte of the character is there.
    if (title.str[i] == 0xE2 && title.str[i + 1] == 0xA0) return 1;
  }
  return 0;
}

// The numbered-choice prompt of Claude: a question line above "1." choices with an "enter to" hint.
static b32 claude_numbered_choice(String8 screen) {
  // Tests over the whole screen come first; lines are split only when a question mark, a choice
  // and the "enter to" hint are all present.
  if (!has_byte(screen, '?') && !has_exact(screen, "\xC2\xBF")) return 0;
  if (!(has_exact(screen, "> 1") || has_exact(screen, "1.")) || !has(screen, "enter to")) return 0;
  String8 rest = screen;
  while (rest.size) {
    u8 *nl = (u8 *)memchr(rest.str, '\n', rest.size);
    u64 n = nl ? (u64)(nl - rest.str) : rest.size;
    if (agent_line_is_question(trim_blank(str8_prefix(rest, n)))) return 1;
    // Steps over the newline as well. A last line without one is consumed whole, which ends the
    // loop.
    rest = str8_skip(rest, nl ? n + 1 : n);
  }
  return 0;
}

#define COUNT(a) (u32)(sizeof(a) / sizeof(a[0]))

// The first rule that applies decides: progress report, missing agent, build tool, spinner, and
// only then the phrases of the kind. A reported progress therefore gives Working even with a
// question on the screen.
AgentState agent_classify_state(AgentKind kind, String8 title, String8 screen, u8 progress_value, u8 progress_state) {
  (void)progress_value;
  if (progress_state == 1) return 1;
  // A pane without an agent can only be Working through its progress report; its text is not
  // looked at.
  if (kind == 0) return progress_state == 3 ? 1 : 0;
  // A build tool counts as working for as long as it is detected, so its end shows when the kind
  // changes.
  if (kind == 26) return 1;
  if (progress_state == 3) return 1;
  if (title_has_spinner(title)) return 1;
  switch (kind) {
  case 1: {
    // The title is judged before the test for an empty screen, so a waiting agent is noticed even
    // when no screen text is available.
    if (has_exact(title, "[ ! ]")) return 2;
    static const char *const t2[] = {"Action Required", "Attention Required", "Needs Attention", "Permission"};
    if (any_of(title, t2, COUNT(t2))) return 2;
    if (!screen.size) return 0;
    static const char *const s2[] = {
      "[y/n]", "[Y/n]", "(y/N)", "(Y/n)", "[yes/no]", "do you want to proceed?", "do you want to continue",
      "do you want to allow this connection?", "press enter to confirm", "enter to confirm", "enter to select",
      "enter to submit", "allow command?", "waiting for permission", "requesting permission", "allow execution",
      "Question 1/", "unanswered", "(Recommended)", "continue with this model", "continue with model", "select a model",
      "choose a model", "which model", "apply this change?", "run a dynamic workflow?"};
    // Waiting phrases are tested before working ones, because a question often carries a hint from
    // the second list: "Do you want to proceed?" beside "esc to cancel" must give 2 and not 1.
    if (any_of(screen, s2, COUNT(s2))) return 2;
    if (claude_numbered_choice(screen)) return 2;
    static const char *const s1[] = {"esc to interrupt", "esc to stop", "esc to cancel", "waiting for background agents to finish", "/btw"};
    return any_of(screen, s1, COUNT(s1)) ? 1 : 0;
  }
  case 3: {
    if (has_exact(title, "[ ! ]") || has(title, "Action Required")) return 2;
    if (!screen.size) return 0;
    static const char *const s2[] = {"enter to confirm", "allow command?", "[y/n]", "press enter to confirm or esc to cancel"};
    if (any_of(screen, s2, COUNT(s2))) return 2;
    return has(screen, "esc to interrupt") ? 1 : 0;
  }
  default: break;
  }
  // The remaining kinds are judged by screen text alone, so an empty screen means idle. Their
  // cases keep the same order, attention before work.
  if (!screen.size) return 0;
  switch (kind) {
  case 2: {
    static const char *const s2[] = {"requesting permission for:", "press enter to confirm proposed edit", "do you want to proceed?",
                                     "tab amend", "edit command", "enter to confirm", "[y/n]"};
    static const char *const s1[] = {"task", "esc to interrupt"};
    return any_of(screen, s2, COUNT(s2)) ? 2 : any_of(screen, s1, COUNT(s1)) ? 1 : 0;
  }
  case 8: {
    static const char *const s2[] = {"approve once", "allow once", "yes, allow once", "yes, proceed", "[y/n]"};
    static const char *const s1[] = {"esc to interrupt", "running tools"};
    return any_of(screen, s2, COUNT(s2)) ? 2 : any_of(screen, s1, COUNT(s1)) ? 1 : 0;
  }
  // The invitation to enter a task counts as waiting for the user and is tested before the phrase
  // shown during work.
  case 9: return has(screen, "Ask Devin to build") ? 2 : has(screen, "guide devin while it works") ? 1 : 0;
  case 10: {
    static const char *const s2[] = {"requests your input", "[y/n]"};
    static const char *const s1[] = {"Analyzing tree", "esc to stop"};
    return any_of(screen, s2, COUNT(s2)) ? 2 : any_of(screen, s1, COUNT(s1)) ? 1 : 0;
  }
  case 11: {
    static const char *const s1[] = {"Grok Build", "esc to interrupt"};
    return has(screen, "[y/n]") ? 2 : any_of(screen, s1, COUNT(s1)) ? 1 : 0;
  }
  case 12: {
    static const char *const s2[] = {"do you want to continue", "[y/n]"};
    return any_of(screen, s2, COUNT(s2)) ? 2 : has(screen, "esc to interrupt") ? 1 : 0;
  }
  case 13: {
    static const char *const s2[] = {"[y/n]", "do you want to proceed?", "press enter to confirm"};
    if (any_of(screen, s2, COUNT(s2))) return 2;
    if (has(screen, "Working...")) return 1;
    static const char *const exact[] = {"\xE2\x94\x80\xE2\x94\x80 Working", "Working \xE2\x94\x80\xE2\x94\x80", "-- Working", "Working --"};
    // These forms need the dashes or line characters beside the word and its exact case, so
    // "working" in ordinary output does not count.
    for (const char *e : exact) if (has_exact(screen, e)) return 1;
    return has(screen, "escape interrupt") || has(screen, "esc to interrupt") ? 1 : 0;
  }
  case 15: {
    static const char *const s2[] = {"waiting for user confirmation", "[y/n]"};
    return any_of(screen, s2, COUNT(s2)) ? 2 : has(screen, "esc to interrupt") ? 1 : 0;
  }
  case 17: {
    static const char *const s2[] = {"hermes needs your", "execute command?", "use this tool?", "[y/n]"};
    return any_of(screen, s2, COUNT(s2)) ? 2 : has(screen, "esc to interrupt") ? 1 : 0;
  }
  case 18: {
    static const char *const s2[] = {"Cline needs permission", "Approve tool call?", "Cline is asking a question", "[y/n]"};
    return any_of(screen, s2, COUNT(s2)) ? 2 : has(screen, "esc to interrupt") ? 1 : 0;
  }
  // Kinds without phrases of their own share this set. A new kind must be added here or get its
  // own case, or it falls to the default and stays idle.
  case 4: case 5: case 6: case 7: case 14: case 16: case 19: case 20: case 21: case 22: case 23: case 24: case 25: {
    static const char *const s2[] = {"[y/n]", "do you want to proceed?", "press enter to confirm", "allow command?"};
    static const char *const s1[] = {"esc to interrupt", "working...", "thinking..."};
    return any_of(screen, s2, COUNT(s2)) ? 2 : any_of(screen, s1, COUNT(s1)) ? 1 : 0;
  }
  default: return 0;
  }
}

//- Question summary

String8 agent_question_summary(Arena *arena, String8 screen) {
  enum { KEEP = 16 };
  String8 lines[KEEP];
  u32 count = 0;
  String8 rest = screen;
  // Keeps the first 16 lines that are not blank, so the caller should pass only the last rows of a
  // screen. Blank lines take no slot.
  while (rest.size && count < KEEP) {
    u8 *nl = (u8 *)memchr(rest.str, '\n', rest.size);
    u64 n = nl ? (u64)(nl - rest.str) : rest.size;
    String8 line = trim_blank(str8_prefix(rest, n));
    if (line.size) lines[count++] = line;
    rest = str8_skip(rest, nl ? n + 1 : n);
  }
  static const char *const phrases[] = {
    "continue with this model", "continue with model", "select a model", "choose a model", "which model",
    "do you want to proceed?", "do you want to continue", "enter to confirm", "waiting for permission",
    "requesting permission", "allow execution", "permission to run", "hook failed", "[y/n]", "[Y/n]", "(y/N)", "(Y/n)",
    "question 1/", "question "};
  String8 pick = str8_empty();
  // Walks upwards, so the question nearest the bottom wins. The index is i - 1 because an unsigned
  // i cannot go below 0 to end the loop. The later passes do nothing once pick is filled.
  for (u32 i = count; i > 0 && !pick.size; i -= 1) if (agent_line_is_question(lines[i - 1])) pick = lines[i - 1];
  // A bare prompt says nothing about the work: the caller's own text stands instead.
  for (u32 i = count; i > 0 && !pick.size; i -= 1) {
    String8 l = lines[i - 1];
    // Second choice: a line with a known waiting phrase but no question form. The last pass drops
    // the phrase condition and takes the lowest line of ordinary text.
    if (!agent_line_is_hint(l) && !agent_line_is_rule(l) && !agent_line_is_prompt(l) && any_of(l, phrases, COUNT(phrases))) pick = l;
  }
  for (u32 i = count; i > 0 && !pick.size; i -= 1) {
    String8 l = lines[i - 1];
    if (!agent_line_is_hint(l) && !agent_line_is_rule(l) && !agent_line_is_prompt(l)) pick = l;
  }
  if (!pick.size) return str8_empty();
  // Sizes are in bytes: 86 or more are cut to 82, and the three dots bring the result to 85. The
  // precision is needed because a slice of the screen has no terminating zero.
  if (pick.size > 85) return str8_printf(arena, "%.*s...", 82, (char *)pick.str);
  return str8_copy(arena, pick);
}
