// Parsing of window command lines. Everything here reads a NUL-terminated line
// of at most 1023 bytes that came over the pipe; it may hold any bytes.
#include "server/guicmd.h"
#include <stdarg.h>
#include <stdio.h>

// Turns one text line into a command word plus a pointer to its arguments, and then turns those
// arguments into directions, options, pane ids, command text or key bytes. guicmd_match comes
// first; the split, spawn, close and send-keys parsers work on the argument text it leaves.
// guicmd_refusal runs the same match and shares the close and leading-digit helpers, so it can
// word an error before a command is carried out. The code keeps no state between calls: results go
// to the caller's buffers or arena, or point into the text passed in.
static b32 guicmd_blank(char c) { return c == ' ' || c == '\t'; }

static char guicmd_lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c + 32) : c; }

// Only `text` is lowered, so `word` must be given in lower case. A `text` that ends early stops
// the loop, because its NUL differs from the next character of `word`.
static b32 guicmd_starts_with(const char *text, const char *word) {
  for (; *word; word += 1, text += 1) {
    if (guicmd_lower(*text) != *word) return 0;
  }
  return 1;
}

// The first row that fits wins, and `args` points into `line`, so the line must outlive the
// result. "helpme now" matches "help", skips "me" and leaves "now" as the arguments. With no match
// the word is GuiCmd_Unknown and `args` is the line without its leading blanks.
GuiCmdMatch guicmd_match(const char *line) {
  // The window's vocabulary in matching order, with whether a word may be
  // followed by arguments (help and ping match as a prefix and ignore the rest).
  struct Entry {
    GuiCmdWord word;
    const char *text;
    b32 prefix_ok;   // help and ping match as a prefix; the others need a separator
    b32 takes_args;
  };
  static const Entry table[] = {
      {GuiCmd_Film, "film", 0, 1},          {GuiCmd_Help, "help", 1, 1},           {GuiCmd_Help, "--help", 1, 1},
      {GuiCmd_Help, "-h", 1, 1},            {GuiCmd_Ping, "ping", 1, 1},           {GuiCmd_Restore, "restore", 0, 0},
      {GuiCmd_Restore, "show", 0, 0},       {GuiCmd_Hide, "hide", 0, 0},           {GuiCmd_Quit, "quit", 0, 0},
      {GuiCmd_Quit, "exit", 0, 0},          {GuiCmd_Split, "split", 0, 1},         {GuiCmd_Focus, "focus", 0, 1},
      {GuiCmd_Close, "close-pane", 0, 1},   {GuiCmd_Close, "close", 0, 1},         {GuiCmd_Zoom, "toggle-zoom", 0, 0},
      {GuiCmd_Zoom, "zoom", 0, 0},          {GuiCmd_Pane, "rename-pane", 0, 1},    {GuiCmd_Pane, "panes", 0, 1},
      {GuiCmd_Pane, "pane", 0, 1},          {GuiCmd_SendKeys, "send-keys", 0, 1},  {GuiCmd_SendKeys, "input", 0, 1},
      {GuiCmd_Workspace, "workspace", 0, 1}, {GuiCmd_Remote, "remote", 0, 1},      {GuiCmd_Status, "status", 0, 0},
      {GuiCmd_Spawn, "spawn", 0, 1},        {GuiCmd_Spawn, "new-tab", 0, 1},       {GuiCmd_Spawn, "tab", 0, 1},
  };
  GuiCmdMatch m = {GuiCmd_Unknown, "", line, 1};
  while (guicmd_blank(*line)) line += 1;
  for (const Entry &e : table) {
    if (!guicmd_starts_with(line, e.text)) continue;
    u64 n = strlen(e.text);
    char after = line[n];
    // The end of the line or a blank must follow the word: "closed" is not "close". This also
    // keeps "close" from claiming "close-pane", since '-' is neither.
    if (!e.prefix_ok && after != 0 && !guicmd_blank(after)) continue;
    const char *args = line + n;
    // A prefix match (help, ping) drops the rest of its word with the arguments.
    while (*args && !guicmd_blank(*args) && e.prefix_ok) args += 1;
    while (guicmd_blank(*args)) args += 1;
    m.word = e.word;
    m.matched = e.text;
    m.args = args;
    m.takes_args = e.takes_args;
    return m;
  }
  m.args = line;
  return m;
}

// `word` needs no terminator, because the length is compared before any character is.
// *out_direction is written only on a match, which lets guicmd_parse_split set its default
// beforehand.
b32 guicmd_parse_direction(const char *word, u64 length, u32 *out_direction) {
  static const char *side[] = {"v", "-v", "-r", "-l", "left", "vert", "right", "--left", "--right", "vertical", "--vertical"};
  static const char *stacked[] = {"h", "-h", "-d", "-u", "up", "down", "--up", "horiz", "--down", "horizontal", "--horizontal"};
  for (u32 k = 0; k < 2; k += 1) {
    const char **list = k == 0 ? side : stacked;
    // The bound is the length of both lists; a spelling added to either one needs this number and
    // the other list kept in step.
    for (u32 i = 0; i < 11; i += 1) {
      if (strlen(list[i]) != length) continue;
      b32 same = 1;
      for (u64 j = 0; j < length && same; j += 1) same = guicmd_lower(word[j]) == list[i][j];
      if (same) {
        *out_direction = k == 0 ? GuiCmdDirection_SideBySide : GuiCmdDirection_Stacked;
        return 1;
      }
    }
  }
  return 0;
}

// One accepted spelling of an option. Several rows may give the same option, and
// guicmd_option_word takes the first that matches.
struct GuiCmdOptionRow {
  const char *name;
  GuiCmdOption option;
  b32 equals;  // "--name=value" is the option too
};
// Rows with `equals` 0 match only as a whole word, so "-t=x" is not an option and stays in the
// command.
static const GuiCmdOptionRow guicmd_option_rows[] = {
    {"--dir", GuiCmdOption_Folder, 1},          {"--cwd", GuiCmdOption_Folder, 1}, {"--title", GuiCmdOption_Title, 1},
    {"-t", GuiCmdOption_Title, 0},              {"--close-on-exit", GuiCmdOption_CloseOnExit, 0},
    {"--exit", GuiCmdOption_CloseOnExit, 0},
};

// When an option is returned with *out_has_value 0, its value, if it takes one, is still to be
// read from the next word. "--title=" does count as having a value, an empty one.
GuiCmdOption guicmd_option_word(String8 word, String8 *out_value, b32 *out_has_value) {
  *out_value = str8_empty();
  *out_has_value = 0;
  for (const GuiCmdOptionRow &r : guicmd_option_rows) {
    String8 name = str8_cstring(r.name);
    if (str8_matches(word, name, StringMatchFlag_CaseInsensitive)) return r.option;
    // The size test must come before the index. It also demands '=' right after the name:
    // "--directory" has 'e' there and so is not taken for "--dir".
    if (r.equals && word.size > name.size && word.str[name.size] == '=' &&
        str8_matches(str8_prefix(word, name.size), name, StringMatchFlag_CaseInsensitive)) {
      *out_value = str8_skip(word, name.size + 1);
      *out_has_value = 1;
      return r.option;
    }
  }
  return GuiCmdOption_None;
}

// Cuts the value to capacity - 1 bytes to leave room for the terminator. `capacity` must be at
// least 1, or the subtraction wraps round.
static void guicmd_copy_value(char *out, u64 capacity, String8 value) {
  u64 n = min_of(value.size, capacity - 1);
  memcpy(out, value.str, n);
  out[n] = 0;
}

// Takes the options out of `words` (kept in order otherwise).
static void guicmd_take_options(ArgvWords *words_inout, GuiCmdOptions *out) {
  *out = GuiCmdOptions{};
  ArgvWords words = *words_inout;
  // Kept words are moved down in the same array. `kept` never passes `i`, so a write lands only on
  // a slot that has already been read.
  u64 kept = 0;
  for (u64 i = 0; i < words.count; i += 1) {
    String8 value = str8_empty();
    b32 has_value = 0;
    // A word that begins with a quote is text: "--dir" passes --dir to the program.
    GuiCmdOption option = words.words[i].quoted ? GuiCmdOption_None : guicmd_option_word(words.words[i].text, &value, &has_value);
    // An option that wants a value and has none (the last word) is text.
    if (option != GuiCmdOption_None && option != GuiCmdOption_CloseOnExit && !has_value) {
      // The next word is taken whatever it looks like: in "--dir --title x" the folder becomes
      // "--title" and "x" stays in the command.
      if (i + 1 >= words.count) option = GuiCmdOption_None;
      else value = words.words[++i].text;
    }
    if (option == GuiCmdOption_None) {
      words.words[kept++] = words.words[i];
      continue;
    }
    // The first folder or title wins. A repeated one changes nothing, but it and its value are
    // still removed from the words.
    if (option == GuiCmdOption_Folder && !out->has_folder) {
      guicmd_copy_value(out->folder, sizeof out->folder, value);
      out->has_folder = 1;
    } else if (option == GuiCmdOption_Title && !out->has_title) {
      guicmd_copy_value(out->title, sizeof out->title, value);
      out->has_title = 1;
    } else if (option == GuiCmdOption_CloseOnExit) {
      out->close_on_exit = 1;
    }
  }
  words_inout->count = kept;
}

// Options are found anywhere in the text, not just in front: "v --title build cmd" sets the title
// and returns "v" and "cmd".
ArgvWords guicmd_parse_split_options(Arena *arena, const char *text, GuiCmdOptions *out) {
  ArgvWords words = argv_split(arena, str8_cstring(text));
  guicmd_take_options(&words, out);
  return words;
}

// A lone word is copied just as its text stands; only other counts go through argv_join. With a
// count of 0, `words` is not read here.
String8 guicmd_command_line(Arena *arena, const ArgvWord *words, u64 count) {
  if (count == 1) return str8_copy(arena, words[0].text);
  return argv_join(arena, words, count);
}

// Options are taken out before the direction is looked for, so the direction is the first word
// left over: "--title x down cmd" stacks the panes and runs "cmd". A quoted first word is never a
// direction and stays in the command.
GuiCmdPaneLine guicmd_parse_split(Arena *arena, const char *args) {
  GuiCmdPaneLine line = {};
  line.direction = GuiCmdDirection_SideBySide;
  ArgvWords words = guicmd_parse_split_options(arena, args, &line.options);
  ArgvWord *first = words.words;
  u64 count = words.count;
  // The size limit shuts out no spelling, as the longest, "--horizontal", has 12 characters. When
  // the parse fails, `line.direction` keeps the side-by-side default.
  if (count && !first->quoted && first->text.size < 64 &&
      guicmd_parse_direction((const char *)first->text.str, first->text.size, &line.direction)) {
    first += 1;
    count -= 1;
  }
  line.command = guicmd_command_line(arena, first, count);
  return line;
}

// The silent flag is looked for before the options are taken out, so in "--title x -s" the "-s" is
// left as part of the command. Unlike the option names, the flag is matched with its case.
GuiCmdPaneLine guicmd_parse_spawn(Arena *arena, const char *args) {
  GuiCmdPaneLine line = {};
  ArgvWords words = argv_split(arena, str8_cstring(args));
  // Only as the line's first word: elsewhere it is the program's own argument.
  if (words.count && !words.words[0].quoted &&
      (str8_matches(words.words[0].text, str8_lit("--silent"), 0) || str8_matches(words.words[0].text, str8_lit("-s"), 0))) {
    line.silent = 1;
    words.words += 1;
    words.count -= 1;
  }
  guicmd_take_options(&words, &line.options);
  line.command = guicmd_command_line(arena, words.words, words.count);
  return line;
}

// The upper bound is the largest u32, so an id that passes the range check survives the casts to
// u32 in this code. 0 lies below the range and is no pane id.
const CmdArgNumber guicmd_pane_id_arg = {"pane id", 1, 0xFFFFFFFFu};

// The leading word of decimal digits, when one is followed by more text.
static b32 guicmd_leading_digits(const char *args, String8 *out_word, const char **out_rest) {
  const char *p = args;
  while (*p >= '0' && *p <= '9') p += 1;
  // A blank must follow the digits, and text must follow the blank. "12abc" and a lone "12" are
  // therefore plain text, not ids.
  if (p == args || !guicmd_blank(*p)) return 0;
  const char *rest = p;
  while (guicmd_blank(*rest)) rest += 1;
  if (!*rest) return 0;
  *out_word = str8((const u8 *)args, (u64)(p - args));
  *out_rest = rest;
  return 1;
}

// The range result of the number read is not passed on: a return of 1 says only that digits and
// text were there. The message for an id out of range comes from guicmd_refusal, which has to see
// the line first. The outputs are left alone when 0 is returned.
b32 guicmd_leading_id(const char *args, u32 *out_id, const char **out_rest) {
  String8 word;
  if (!guicmd_leading_digits(args, &word, out_rest)) return 0;
  u64 value = 0;
  cmdarg_number_read(word, guicmd_pane_id_arg.min, guicmd_pane_id_arg.max, &value);
  *out_id = (u32)value;
  return 1;
}

// Returns a view into `text`, not a copy. Line ends are removed only at the back, so " 3 \r\n"
// becomes "3".
static String8 guicmd_trim(const char *text) {
  String8 s = str8_cstring(text);
  while (s.size && guicmd_blank(s.str[0])) s = str8_skip(s, 1);
  while (s.size && (guicmd_blank(s.str[s.size - 1]) || s.str[s.size - 1] == '\n' || s.str[s.size - 1] == '\r')) s.size -= 1;
  return s;
}

// Empty or blank arguments mean the focused pane, whose id is handed back unchecked. On failure
// *out_pane_id stays 0, which is outside the id range, and *out_cause is for the caller to show.
b32 guicmd_close_target(Arena *arena, const char *args, u32 focused_pane_id, u32 *out_pane_id, String8 *out_cause) {
  String8 text = guicmd_trim(args);
  *out_cause = str8_empty();
  *out_pane_id = 0;
  if (!text.size) {
    *out_pane_id = focused_pane_id;
    return 1;
  }
  u64 id = 0;
  if (!cmdarg_read(arena, &guicmd_pane_id_arg, text, &id, out_cause)) return 0;
  *out_pane_id = (u32)id;
  return 1;
}

// The word `args` begins with, when it is `word` followed by the end or a blank; *out_rest after it and its blanks.
static b32 guicmd_sub_word(const char *args, const char *word, const char **out_rest) {
  u64 n = strlen(word);
  // Once the prefix has matched, `args` holds at least `n` characters before its end, so reading
  // args[n] stays within the text.
  if (!guicmd_starts_with(args, word) || (args[n] && !guicmd_blank(args[n]))) return 0;
  const char *rest = args + n;
  while (guicmd_blank(*rest)) rest += 1;
  *out_rest = rest;
  return 1;
}

// An empty result means no objection. Unknown words give that too, so the caller must tell them
// apart with guicmd_match. The messages name the spelling from the table: "EXIT now" gives "ERR
// exit takes no arguments (got 'now')".
String8 guicmd_refusal(Arena *arena, const char *line) {
  GuiCmdMatch m = guicmd_match(line);
  String8 args = guicmd_trim(m.args);
  if (m.word == GuiCmd_Unknown) return str8_empty();
  if (!m.takes_args && args.size) {
    return str8_printf(arena, "ERR %s takes no arguments (got '%.*s')\n", m.matched, (int)min_of(args.size, (u64)40), args.str);
  }
  // The sub-commands that take no arguments, and those whose first argument is a pane id.
  struct Sub {
    GuiCmdWord word;
    const char *family, *sub;
    b32 takes_args;
  };
  static const Sub subs[] = {
      {GuiCmd_Pane, "pane", "list", 0},       {GuiCmd_Workspace, "workspace", "list", 0},
      {GuiCmd_Workspace, "workspace", "next", 0}, {GuiCmd_Workspace, "workspace", "prev", 0},
      {GuiCmd_Remote, "remote", "list", 0},
  };
  const char *rest = 0;
  for (const Sub &s : subs) {
    if (m.word != s.word || !guicmd_sub_word(m.args, s.sub, &rest)) continue;
    String8 extra = guicmd_trim(rest);
    if (!s.takes_args && extra.size) {
      return str8_printf(arena, "ERR %s %s takes no arguments (got '%.*s')\n", s.family, s.sub,
                         (int)min_of(extra.size, (u64)40), extra.str);
    }
  }
  // Null here means the line closes nothing and the id check below is skipped. An empty string is
  // different: it is a close of the focused pane, and it passes.
  const char *close_args = m.word == GuiCmd_Close ? m.args : 0;
  const char *close_word = m.matched;
  // The arguments of "rename-pane" are left out of this test because "close" there can be the new
  // name.
  if (m.word == GuiCmd_Pane && strcmp(m.matched, "rename-pane") != 0 && guicmd_sub_word(m.args, "close", &rest)) {
    close_args = rest;
    close_word = "pane close";
  }
  if (close_args) {
    u32 id = 0;
    String8 cause;
    // The 1 merely stands in for a focused pane. Only success or the cause matters here, and the
    // id that was read is dropped.
    if (!guicmd_close_target(arena, close_args, 1, &id, &cause)) return str8_printf(arena, "ERR %s: %.*s\n", close_word, str8_varg(cause));
  }
  // A leading pane id names the pane the text goes to: one out of range is refused, never sent elsewhere.
  const char *id_args = m.word == GuiCmd_SendKeys || strcmp(m.matched, "rename-pane") == 0 ? m.args : 0;
  const char *id_word = m.matched;
  if (m.word == GuiCmd_Pane && guicmd_sub_word(m.args, "rename", &rest)) {
    id_args = rest;
    id_word = "pane rename";
  }
  String8 digits;
  u64 id = 0;
  String8 cause;
  // Refuses only when digits with text after them fail the range: "send-keys 0 ls" is an error
  // because ids start at 1, while "send-keys 12" passes as text.
  if (id_args && guicmd_leading_digits(id_args, &digits, &rest) &&
      !cmdarg_read(arena, &guicmd_pane_id_arg, digits, &id, &cause)) {
    return str8_printf(arena, "ERR %s: %.*s\n", id_word, str8_varg(cause));
  }
  return str8_empty();
}

// "3 ls" gives pane 3 and "ls", without the blanks between them; "3" alone goes to the focused
// pane as text. *out_text points into `args`, with its escapes not yet decoded.
void guicmd_send_keys_target(const char *args, u32 focused_pane_id, u32 *out_pane_id, const char **out_text) {
  u32 named = 0;
  const char *after_id = 0;
  if (guicmd_leading_id(args, &named, &after_id)) {
    *out_pane_id = named;
    *out_text = after_id;
    return;
  }
  *out_pane_id = focused_pane_id;
  *out_text = args;
}

static int guicmd_hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = guicmd_lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The result has no terminator and may hold zero bytes, so the returned count is its only length.
// Both empty text and a bad escape return 0; *bad is null for the first and points at the
// backslash for the second. Text beyond the limit is dropped without setting *bad.
u32 guicmd_decode_keys(const char *text, u8 *out, u32 capacity, const char **bad) {
  u32 limit = min_of(capacity, (u32)GUICMD_KEYS_MAX);
  u32 n = 0;
  if (bad) *bad = 0;
  // Each pass that does not return writes exactly one byte, so testing `n` once per pass is enough
  // to protect `out`.
  for (const char *p = text; *p && n < limit;) {
    if (*p != '\\') {
      out[n++] = (u8)*p++;
      continue;
    }
    // A backslash at the end or \x without two hexadecimal digits sends nothing:
    // the caller meant some byte and none would be the one.
    const char *escape = p;
    char c = p[1];
    if (c == 0) {
      if (bad) *bad = escape;
      return 0;
    }
    p += 2;
    switch (c) {
      case 'n':
      // Both \n and \r send 13, the carriage return, and not a line feed.
      case 'r': out[n++] = 13; break;
      case 't': out[n++] = 9; break;
      case 'e': out[n++] = 27; break;
      case '0': out[n++] = 0; break;
      case '\\': out[n++] = '\\'; break;
      case 'x': {
        int hi = p[0] ? guicmd_hex(p[0]) : -1;
        // The second digit is read only when the first was valid, which keeps the read from
        // passing the end of the text.
        int lo = hi >= 0 && p[1] ? guicmd_hex(p[1]) : -1;
        if (hi < 0 || lo < 0) {
          if (bad) *bad = escape;
          return 0;
        }
        // For "\x1b" the digits are 1 and 11, giving 1 * 16 + 11 = 27, the same byte as \e.
        out[n++] = (u8)(hi * 16 + lo);
        p += 2;
        break;
      }
      // Any other character stands for itself, so "\q" sends "q". Escape letters keep their case:
      // "\N" sends "N".
      default: out[n++] = (u8)c; break;
    }
  }
  return n;
}

// A caller that wants no reply may pass null or a capacity of 0. A longer message is cut to fit
// and still terminated.
void guicmd_reply(char *reply, u32 capacity, const char *fmt, ...) {
  if (!reply || capacity == 0) return;
  va_list args;
  va_start(args, fmt);
  vsnprintf(reply, capacity, fmt, args);
  va_end(args);
}

// Expects the pointer that guicmd_decode_keys put in *bad, with its text still alive. A NUL right
// after the backslash marks the escape that was cut off by the end of the text.
void guicmd_reply_bad_escape(char *reply, u32 capacity, const char *bad) {
  if (!bad || !bad[0] || !bad[1]) {
    guicmd_reply(reply, capacity, "ERR bad escape '\\' at the end of the text to send (\\\\ sends a backslash)\n");
    return;
  }
  // The escape as written: the backslash, the x and the two characters after it
  // that were not hexadecimal digits (unprintable bytes shown as '?').
  char shown[5] = {};
  u32 n = 0;
  // At most 4 of the 5 zeroed bytes are filled, so `shown` stays terminated. Text that ends early
  // just shows less, such as "\x4".
  for (const char *p = bad; *p && n < 4; p += 1) shown[n++] = (*p >= 0x20 && *p < 0x7f) ? *p : '?';
  guicmd_reply(reply, capacity, "ERR bad escape '%s' in the text to send (\\x takes two hexadecimal digits)\n", shown);
}
