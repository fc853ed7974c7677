// The one line the controller sends to the window: the arguments joined and
// quoted so that the window's parser gives each back whole, and the folder the
// controller runs in for the commands that open a pane.
#include "server/ctl.h"

void ctl_append_argument(String8Chain *line, Arena *arena, String8 arg) {
  b32 quoted = arg.size == 0;
  for (u64 i = 0; i < arg.size; i += 1) {
    if (arg.str[i] == ' ' || arg.str[i] == '\t') quoted = 1;
  }
  // Backslashes count only before a quote: there they are doubled, so that
  // `C:\a b\` quoted reads back with its last backslash, and a quote inside
  // the argument is escaped with one more.
  u8 *out = push_array_no_zero(arena, u8, arg.size * 2 + 3);
  u64 n = 0;
  if (quoted) out[n++] = '"';
  for (u64 i = 0; i < arg.size;) {
    u64 run = 0;
    while (i + run < arg.size && arg.str[i + run] == '\\') run += 1;
    b32 before_quote = i + run < arg.size && arg.str[i + run] == '"';
    b32 before_end = i + run == arg.size && quoted;
    u64 copies = (before_quote || before_end) ? run * 2 : run;
    for (u64 k = 0; k < copies; k += 1) out[n++] = '\\';
    i += run;
    if (i >= arg.size) break;
    if (arg.str[i] == '"') out[n++] = '\\';
    out[n++] = arg.str[i];
    i += 1;
  }
  if (quoted) out[n++] = '"';
  str8_chain_append(arena, line, str8(out, n));
}

static b32 ctl_opens_pane(const char *word) {
  return strcmp(word, "split") == 0 || strcmp(word, "spawn") == 0 || strcmp(word, "tab") == 0 || strcmp(word, "new-tab") == 0;
}

static b32 ctl_names_folder(const char *arg) {
  return strcmp(arg, "--dir") == 0 || strncmp(arg, "--dir=", 6) == 0 || strcmp(arg, "--cwd") == 0 ||
         strncmp(arg, "--cwd=", 6) == 0 || strcmp(arg, "-d") == 0;
}

String8 ctl_window_line(Arena *arena, u64 argc, char **argv, String8 cwd) {
  String8Chain line = {};
  for (u64 i = 1; i < argc; i += 1) {
    if (i > 1) str8_chain_append(arena, &line, str8_lit(" "));
    ctl_append_argument(&line, arena, str8_cstring(argv[i]));
  }
  if (argc >= 2 && ctl_opens_pane(argv[1]) && cwd.size) {
    b32 has_folder = 0;
    for (u64 i = 2; i < argc; i += 1) has_folder |= ctl_names_folder(argv[i]);
    if (!has_folder) {
      str8_chain_append(arena, &line, str8_lit(" --cwd "));
      ctl_append_argument(&line, arena, cwd);
    }
  }
  if (line.total_size > CTL_LINE_MAX) return str8_empty();
  return str8_chain_join(arena, &line, 0);
}
