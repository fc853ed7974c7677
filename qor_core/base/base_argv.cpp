// Writing and reading the words of a command line (base_argv.h).
#include "base_argv.h"

static b32 argv_blank(u8 c) { return c == ' ' || c == '\t'; }

static b32 argv_needs_quotes(String8 arg) {
  if (arg.size == 0 || arg.str[0] == '\'') return 1;
  for (u64 i = 0; i < arg.size; i += 1) {
    u8 c = arg.str[i];
    // Line ends too: the window pipe drops them from the end of a line.
    if (argv_blank(c) || c == '"' || c == '\n' || c == '\r' || c == '\v') return 1;
  }
  return 0;
}

String8 argv_quote_always(Arena *arena, String8 arg) {
  u8 *out = push_array_no_zero(arena, u8, arg.size * 2 + 2);
  u64 n = 0;
  out[n++] = '"';
  u64 backslashes = 0;
  for (u64 i = 0; i < arg.size; i += 1) {
    u8 c = arg.str[i];
    if (c == '\\') {
      backslashes += 1;
      continue;
    }
    u64 copies = c == '"' ? backslashes * 2 + 1 : backslashes;
    for (u64 k = 0; k < copies; k += 1) out[n++] = '\\';
    out[n++] = c;
    backslashes = 0;
  }
  for (u64 k = 0; k < backslashes * 2; k += 1) out[n++] = '\\';
  out[n++] = '"';
  return str8(out, n);
}

String8 argv_quote(Arena *arena, String8 arg) {
  if (!argv_needs_quotes(arg)) return str8_copy(arena, arg);
  return argv_quote_always(arena, arg);
}

void argv_quote_append(Arena *arena, String8Chain *out, String8 arg) { str8_chain_append(arena, out, argv_quote(arena, arg)); }

ArgvWords argv_split(Arena *arena, String8 line) {
  // A word is never longer than the line, and there are at most size/2+1 words.
  ArgvWords result = {};
  result.words = push_array(arena, ArgvWord, line.size / 2 + 1);
  u64 i = 0;
  for (;;) {
    while (i < line.size && argv_blank(line.str[i])) i += 1;
    if (i >= line.size) break;
    u8 *text = push_array_no_zero(arena, u8, line.size - i + 1);
    u64 n = 0;
    b32 quoted = line.str[i] == '"' || line.str[i] == '\'';
    u8 open = 0;   // the quote of the stretch we are in, or 0
    if (line.str[i] == '\'') {
      open = '\'';
      i += 1;
    }
    while (i < line.size) {
      u8 c = line.str[i];
      if (!open && argv_blank(c)) break;
      if (c == '\\') {
        u64 run = 0;
        while (i + run < line.size && line.str[i + run] == '\\') run += 1;
        u8 after = i + run < line.size ? line.str[i + run] : 0;
        // Inside single quotes a backslash escapes a quote that does not end
        // the word: 'C:\my src\' keeps its trailing backslash.
        b32 ends_word = i + run + 1 >= line.size || argv_blank(line.str[i + run + 1]);
        b32 escapes = after == '"' ? open != '\'' : (after == '\'' && open == '\'' && !ends_word);
        if (!escapes) {
          for (u64 k = 0; k < run; k += 1) text[n++] = '\\';
          i += run;
          continue;
        }
        for (u64 k = 0; k < run / 2; k += 1) text[n++] = '\\';
        i += run;
        if (run % 2) {
          text[n++] = after;
          i += 1;
        }
        continue;
      }
      if (c == '"' && open != '\'') {
        open = open ? 0 : '"';
        i += 1;
        continue;
      }
      if (c == '\'' && open == '\'') {
        open = 0;
        i += 1;
        continue;
      }
      text[n++] = c;
      i += 1;
    }
    text[n] = 0;
    result.words[result.count++] = ArgvWord{str8(text, n), quoted};
  }
  return result;
}

String8 argv_join(Arena *arena, const ArgvWord *words, u64 count) {
  String8Chain chain = {};
  for (u64 i = 0; i < count; i += 1) {
    if (i) str8_chain_append(arena, &chain, str8_lit(" "));
    argv_quote_append(arena, &chain, words[i].text);
  }
  return str8_chain_join(arena, &chain, 0);
}
