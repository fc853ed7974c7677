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

//- Where a program is found

static b32 spawn_is_separator(u8 c) { return c == '\\' || c == '/'; }

static u8 spawn_lower(u8 c) { return c >= 'A' && c <= 'Z' ? (u8)(c + 32) : c; }

// The next ';'-separated entry of `list` from *at, blanks and one pair of quotes taken off.
static String8 spawn_list_next(String8 list, u64 *at) {
  u64 start = *at;
  u64 end = start;
  while (end < list.size && list.str[end] != ';') end += 1;
  *at = end < list.size ? end + 1 : end;
  String8 item = str8(list.str + start, end - start);
  while (item.size && (item.str[0] == ' ' || item.str[0] == '\t')) item = str8_skip(item, 1);
  while (item.size && (item.str[item.size - 1] == ' ' || item.str[item.size - 1] == '\t')) item.size -= 1;
  if (item.size >= 2 && item.str[0] == '"' && item.str[item.size - 1] == '"') item = str8(item.str + 1, item.size - 2);
  return item;
}

// `name` below `base`: "." and ".\" at its start say the same folder.
static String8 spawn_join(Arena *arena, String8 base, String8 name) {
  while (name.size >= 2 && name.str[0] == '.' && spawn_is_separator(name.str[1])) name = str8_skip(name, 2);
  if (str8_matches(name, str8_lit("."), 0)) name = str8_empty();
  if (!base.size) return name;
  b32 separated = spawn_is_separator(base.str[base.size - 1]);
  return str8_printf(arena, "%.*s%s%.*s", str8_varg(base), separated || !name.size ? "" : "\\", str8_varg(name));
}

// The root of `base`: "C:" or "\\server\share"; empty when it has none.
static String8 spawn_root(String8 base) {
  if (base.size >= 2 && base.str[1] == ':') return str8_prefix(base, 2);
  if (base.size >= 2 && spawn_is_separator(base.str[0]) && spawn_is_separator(base.str[1])) {
    u64 i = 2, parts = 0;
    for (; i < base.size; i += 1) {
      if (spawn_is_separator(base.str[i]) && ++parts == 2) break;
    }
    return str8_prefix(base, i);
  }
  return str8_empty();
}

// A name with a folder in it, as a program started in `base` sees it.
static String8 spawn_resolve(Arena *arena, String8 base, String8 name) {
  b32 drive = name.size >= 2 && name.str[1] == ':';
  if (drive && name.size >= 3 && spawn_is_separator(name.str[2])) return name;             // C:\x
  if (name.size >= 2 && spawn_is_separator(name.str[0]) && spawn_is_separator(name.str[1])) return name;  // \\server\x
  if (name.size && spawn_is_separator(name.str[0])) {
    return str8_printf(arena, "%.*s%.*s", str8_varg(spawn_root(base)), str8_varg(name));  // \x: on the folder's drive
  }
  if (drive) {
    // C:x is below the current folder of drive C: the pane's when it is on C:, else C:'s root.
    String8 rest = str8_skip(name, 2);
    if (base.size >= 2 && base.str[1] == ':' && spawn_lower(base.str[0]) == spawn_lower(name.str[0])) return spawn_join(arena, base, rest);
    return spawn_join(arena, str8_printf(arena, "%c:\\", name.str[0]), rest);
  }
  return spawn_join(arena, base, name);
}

static b32 spawn_leaf_has_extension(String8 path) {
  for (u64 i = path.size; i > 0; i -= 1) {
    u8 c = path.str[i - 1];
    if (spawn_is_separator(c) || c == ':') return 0;
    if (c == '.') return i < path.size;
  }
  return 0;
}

struct SpawnProbe {
  Arena *arena;
  const SpawnLookup *lookup;
  SpawnFileQuery *is_file;
  void *user;
  String8 found;
};

static b32 spawn_try(SpawnProbe *p, String8 candidate) {
  if (!candidate.size || !p->is_file(p->user, candidate)) return 0;
  p->found = candidate;
  return 1;
}

// cmd's tries of one path: as it is when its leaf has an extension, then with each of PATHEXT.
static b32 spawn_try_cmd(SpawnProbe *p, String8 path) {
  if (spawn_leaf_has_extension(path) && spawn_try(p, path)) return 1;
  String8 exts = p->lookup->pathext.size ? p->lookup->pathext : str8_lit(".COM;.EXE;.BAT;.CMD");
  for (u64 at = 0; at < exts.size;) {
    String8 ext = spawn_list_next(exts, &at);
    if (ext.size && spawn_try(p, str8_printf(p->arena, "%.*s%.*s", str8_varg(path), str8_varg(ext)))) return 1;
  }
  return 0;
}

// The process launch's tries: as it is, and with ".exe" when the leaf has no extension.
static b32 spawn_try_direct(SpawnProbe *p, String8 path) {
  if (spawn_try(p, path)) return 1;
  return !spawn_leaf_has_extension(path) && spawn_try(p, str8_printf(p->arena, "%.*s.exe", str8_varg(path)));
}

static b32 spawn_try_folders(SpawnProbe *p, String8 folders, String8 name, b32 direct) {
  for (u64 at = 0; at < folders.size;) {
    String8 folder = spawn_list_next(folders, &at);
    if (!folder.size) continue;
    String8 path = spawn_join(p->arena, folder, name);
    if (direct ? spawn_try_direct(p, path) : spawn_try_cmd(p, path)) return 1;
  }
  return 0;
}

b32 spawn_program_lookup(Arena *arena, const SpawnLookup *lookup, SpawnFileQuery *is_file, void *user, String8 *out_path) {
  if (out_path) *out_path = str8_empty();
  String8 name = lookup->program;
  if (!name.size) return 1;
  SpawnProbe p = {arena, lookup, is_file, user, str8_empty()};
  b32 has_folder = 0;
  for (u64 i = 0; i < name.size; i += 1) has_folder |= spawn_is_separator(name.str[i]) || name.str[i] == ':';
  b32 found = 0;
  if (has_folder) {
    found = spawn_try_cmd(&p, spawn_resolve(arena, lookup->folder, name));
    if (!found && lookup->direct) found = spawn_try_direct(&p, spawn_resolve(arena, lookup->launch_cwd, name));
  } else {
    found = (lookup->folder.size && spawn_try_cmd(&p, spawn_join(arena, lookup->folder, name))) ||
            spawn_try_folders(&p, lookup->path, name, 0);
    if (!found && lookup->direct) {
      found = spawn_try_folders(&p, lookup->launch_folders, name, 1) || spawn_try_folders(&p, lookup->path, name, 1);
    }
  }
  if (found && out_path) *out_path = p.found;
  return found;
}

String8 spawn_program_missing(Arena *arena, String8 program) {
  return str8_printf(arena, "program not found: %.*s (looked in the pane's folder and PATH)", (int)min_of(program.size, (u64)300),
                     program.str);
}
