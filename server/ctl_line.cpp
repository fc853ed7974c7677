// The one line the controller sends to the window: the arguments written with
// the quoting rule the window reads them back by (argv_quote_append and
// argv_split), the folder options made absolute against the controller's own
// folder, and that folder added for the commands that open a pane.
#include "server/ctl.h"
#include "server/guicmd.h"

static b32 ctl_opens_pane(const char *word) {
  return strcmp(word, "split") == 0 || strcmp(word, "spawn") == 0 || strcmp(word, "tab") == 0 || strcmp(word, "new-tab") == 0;
}

String8 ctl_folder_absolute(Arena *arena, String8 folder, String8 cwd) {
  if (!folder.size || !cwd.size) return folder;
  u8 c = folder.str[0];
  // Rooted, a drive, a file URL, the home folder or an environment variable
  // stand on their own; everything else is below the controller's folder.
  b32 absolute = c == '\\' || c == '/' || c == '~' || c == '%' || (folder.size >= 2 && folder.str[1] == ':') ||
                 str8_find(folder, 0, str8_lit("://"), 0) < folder.size;
  if (absolute) return folder;
  b32 separated = cwd.str[cwd.size - 1] == '\\' || cwd.str[cwd.size - 1] == '/';
  return str8_printf(arena, "%.*s%s%.*s", str8_varg(cwd), separated ? "" : "\\", str8_varg(folder));
}

String8 ctl_window_line(Arena *arena, u64 argc, char **argv, String8 cwd) {
  String8Chain line = {};
  b32 opens_pane = argc >= 2 && ctl_opens_pane(argv[1]);
  b32 has_folder = 0;
  for (u64 i = 1; i < argc; i += 1) {
    if (i > 1) str8_chain_append(arena, &line, str8_lit(" "));
    String8 arg = str8_cstring(argv[i]);
    String8 value;
    b32 inline_value = 0;
    GuiCmdOption option = opens_pane && i >= 2 ? guicmd_option_word(arg, &value, &inline_value) : GuiCmdOption_None;
    // The window takes an option's value from the next word: read the same
    // way here, so a title that looks like --dir stays a title.
    b32 takes_next = (option == GuiCmdOption_Folder || option == GuiCmdOption_Title) && !inline_value && i + 1 < argc;
    if (inline_value) {
      // "--dir=" stays unquoted so the window sees the option; its value is quoted.
      str8_chain_append(arena, &line, str8_prefix(arg, arg.size - value.size));
      if (option == GuiCmdOption_Folder) {
        has_folder = 1;
        value = ctl_folder_absolute(arena, value, cwd);
      }
      argv_quote_append(arena, &line, value);
      continue;
    }
    if ((option == GuiCmdOption_Folder || option == GuiCmdOption_Title) && !takes_next) {
      // A last option without its value is the program's word: quoted, the
      // window keeps it as text even with --cwd after it.
      str8_chain_append(arena, &line, str8_printf(arena, "\"%.*s\"", str8_varg(arg)));
      continue;
    }
    argv_quote_append(arena, &line, arg);
    // "-d" is left to the window (a direction of split); it names no folder
    // there, but the line has always gone without the controller's for it.
    if (opens_pane && i >= 2 && str8_matches(arg, str8_lit("-d"), 0)) has_folder = 1;
    if (takes_next) {
      i += 1;
      String8 next = str8_cstring(argv[i]);
      if (option == GuiCmdOption_Folder) {
        has_folder = 1;
        next = ctl_folder_absolute(arena, next, cwd);
      }
      str8_chain_append(arena, &line, str8_lit(" "));
      argv_quote_append(arena, &line, next);
    }
  }
  if (opens_pane && cwd.size && !has_folder) {
    str8_chain_append(arena, &line, str8_lit(" --cwd "));
    argv_quote_append(arena, &line, cwd);
  }
  if (line.total_size > CTL_LINE_MAX) return str8_empty();
  return str8_chain_join(arena, &line, 0);
}
