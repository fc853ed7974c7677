// Which word of a pane's command is a program to look for.
#include "server/spawn_program.h"

// cmd.exe's internal commands: found by the shell, never on PATH.
static const char *spawn_cmd_internal[] = {
    "assoc", "break", "call",  "cd",    "chdir", "cls",    "color",    "copy",  "date",  "del",   "dir",   "dpath",
    "echo",  "endlocal", "erase", "exit", "for", "ftype",  "goto",     "if",    "md",    "mkdir", "mklink", "move",
    "path",  "pause", "popd",  "prompt", "pushd", "rd",    "rem",      "ren",   "rename", "rmdir", "set",  "setlocal",
    "shift", "start", "time",  "title", "type",  "ver",    "verify",   "vol",
};

static b32 spawn_is_letter(u8 c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

String8 spawn_program_word(Arena *arena, String8 command) {
  ArgvWords words = argv_split(arena, command);
  if (!words.count) return str8_empty();
  String8 word = words.words[0].text;
  if (!word.size) return str8_empty();
  for (u64 i = 0; i < word.size; i += 1) {
    if (strchr("%!^&|<>()@", word.str[i]) && !words.words[0].quoted) return str8_empty();
    if (strchr("%!", word.str[i])) return str8_empty();   // expanded by the shell even between quotes
  }
  // A drive switch ("D:").
  if (word.size == 2 && spawn_is_letter(word.str[0]) && word.str[1] == ':') return str8_empty();
  if (!words.words[0].quoted) {
    // "echo." and "cd\" are cmd's own: its name ends at the first character that is not a letter.
    u64 letters = 0;
    while (letters < word.size && spawn_is_letter(word.str[letters])) letters += 1;
    u8 after = letters < word.size ? word.str[letters] : 0;
    b32 ends_name = after == 0 || !((after >= '0' && after <= '9') || after == '_' || after == '-');
    for (const char *name : spawn_cmd_internal) {
      if (ends_name && str8_matches(str8_prefix(word, letters), str8_cstring(name), StringMatchFlag_CaseInsensitive)) {
        return str8_empty();
      }
    }
  }
  return word;
}
