/*
 * Keeps the table that maps chords to commands, and moves it to and from keybindings.json. Loading
 * runs from keybind_load through keybind_load_from, which sorts out missing, held and damaged
 * files, to keybind_parse_text, which builds a separate table and copies it over the caller's only
 * on success. Since a failed load changes no row, the defaults have to be set before loading if
 * they are to stand in. Saving goes the other way through keybind_write_text, using the same key
 * names the reader accepts. The globals below hold the live table and the outcome of the last load
 * and save.
 */
#include "app_keybindings.h"
#include "app_config.h"
#include "session/file_keep.h"
#include "qor_core/base/base_json.h"
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#if defined(_WIN32)
#define KEYBIND_SEP "\\"
#else
#define KEYBIND_SEP "/"
#endif

KeyBindingTable keybind_table;
char keybind_load_problem[160];
FileKeptNote keybind_load_kept;
b32 keybind_load_held;
KeybindSaveState keybind_save_state;

// Short names for the rows below only; they are undefined right after the table so they cannot
// replace identifiers further down.
#define C KeyMod_Ctrl
#define S KeyMod_Shift
#define A KeyMod_Alt
// Chords a loaded file gets when it does not bind them itself.
static const KeyBinding keybind_appended_after_load[] = {
  {A, Key_J, Cmd_Panel_FocusDown},
  {A, Key_K, Cmd_Panel_FocusUp},
  {C | S, Key_Right, Cmd_Session_Next},
  {C | S, Key_Left, Cmd_Session_Prev},
  {C | S, Key_Down, Cmd_Session_Next},
  {C | S, Key_Up, Cmd_Session_Prev},
};
#undef C
#undef S
#undef A

// The default rows are the command table's chords, in table order (a command's
// first chord is its shortcut text).
void keybind_set_defaults(KeyBindingTable *table) {
  // Starts from empty, so calling it again discards loaded bindings. A chord with key 0 is an
  // unused slot, and chords beyond KEYBIND_CAPACITY are dropped.
  table->count = 0;
  for (u32 i = 0; i < command_table_count; i += 1) {
    const CommandRow *row = &command_table[i];
    for (const CommandChord &chord : row->chords) {
      if (chord.key && table->count < KEYBIND_CAPACITY) table->rows[table->count++] = KeyBinding{chord.modifiers, chord.key, row->id};
    }
  }
}

struct KeyNameEntry {
  u32 key;
  const char *name;      // written name; "" when the key is only read
  const char *alias;     // also read, or null
};

static const KeyNameEntry keybind_word_names[] = {
  {Key_Esc, "Esc", "Escape"},
  {Key_Grave, "`", "Tick"},
  {Key_Minus, "-", "Minus"},
  {Key_Equal, "=", "Equal"},
  {Key_Backspace, "Backspace", 0},
  {Key_Tab, "Tab", 0},
  {Key_LeftBracket, "[", "LeftBracket"},
  {Key_RightBracket, "]", "RightBracket"},
  {Key_Backslash, "\\", "Backslash"},
  {Key_Semicolon, ";", 0},
  {Key_Quote, "'", 0},
  {Key_Enter, "Enter", "Return"},
  {Key_Comma, ",", "Comma"},
  {Key_Period, ".", "Period"},
  {Key_Slash, "/", "Slash"},
  {Key_Space, "Space", 0},
  {Key_Insert, "Insert", "Ins"},
  {Key_Home, "Home", 0},
  {Key_PageUp, "PageUp", "PgUp"},
  {Key_Delete, "Delete", "Del"},
  {Key_End, "End", 0},
  {Key_PageDown, "PageDown", "PgDn"},
  {Key_Up, "Up", 0},
  {Key_Left, "Left", 0},
  {Key_Down, "Down", 0},
  {Key_Right, "Right", 0},
};

// The four NULs fill the key codes between P and A, so that a position equals key - Key_Q: A is at
// 14, after ten letters and four fillers.
static const char keybind_letter_keys[] = "QWERTYUIOP\0\0\0\0ASDFGHJKL";   // from Key_Q
// Every function key the reader accepts has a name, so a saved binding reads back.
static const char *keybind_f_names[] = {"F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",  "F9",  "F10", "F11", "F12",
                                        "F13", "F14", "F15", "F16", "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24"};
static const char *keybind_digit_names[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
// The same layout as keybind_letter_keys; the empty strings mark codes in the gap that are no
// letter.
static const char *keybind_letter_names[] = {
  "Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "", "", "", "", "A", "S", "D", "F", "G", "H", "J", "K", "L",
};
static const char *keybind_bottom_names[] = {"Z", "X", "C", "V", "B", "N", "M"};

const char *keybind_key_name(u32 key) {
  if (key >= Key_F1 && key <= Key_F24) return keybind_f_names[key - Key_F1];
  if (key >= Key_0 && key <= Key_9) return keybind_digit_names[key - Key_0];
  // A code in the gap has an empty name and falls through to the word names instead of being
  // returned as a letter.
  if (key >= Key_Q && key <= Key_L && keybind_letter_names[key - Key_Q][0]) return keybind_letter_names[key - Key_Q];
  if (key >= Key_Z && key <= Key_M) return keybind_bottom_names[key - Key_Z];
  for (const KeyNameEntry &e : keybind_word_names) {
    if (e.key == key) return e.name;
  }
  return "";
}

// Tells names compared without regard to case from single characters, which must match exactly.
static b32 keybind_is_word(const char *name) { return strlen(name) > 1; }

// Tries word names, punctuation, function keys, then digits and letters; 0 means no such key. A
// lone "F" is too short for the function key branch and ends up as the letter.
u32 keybind_key_from_name(String8 name) {
  if (name.size == 0) return 0;
  // Word names and aliases, ASCII case-insensitive, whole name.
  for (const KeyNameEntry &e : keybind_word_names) {
    if (keybind_is_word(e.name) && str8_matches(name, str8_cstring(e.name), StringMatchFlag_CaseInsensitive)) return e.key;
    if (e.alias && str8_matches(name, str8_cstring(e.alias), StringMatchFlag_CaseInsensitive)) return e.key;
  }
  // One-character punctuation, exactly.
  if (name.size == 1) {
    for (const KeyNameEntry &e : keybind_word_names) {
      if (!keybind_is_word(e.name) && e.name[0] == (char)name.str[0]) return e.key;
    }
  }
  // F<n>: leading blanks and a sign accepted, reading stops at the first non-digit.
  if (name.size >= 2 && (name.str[0] == 'F' || name.str[0] == 'f')) {
    // strtol needs a terminated string, so the part after the F is copied, at most 31 bytes of it.
    // "F12" gives Key_F1 + 11; "F25" is out of range and ends at the final return 0.
    char digits[32];
    u64 n = min_of(name.size - 1, (u64)sizeof(digits) - 1);
    memcpy(digits, name.str + 1, n);
    digits[n] = 0;
    char *end = 0;
    long value = strtol(digits, &end, 10);
    if (end != digits && value >= 1 && value <= 24) return Key_F1 + (u32)(value - 1);
  }
  if (name.size == 1) {
    u8 ch = name.str[0];
    if (ch >= '0' && ch <= '9') return Key_0 + (ch - '0');
    if (ch >= 'a' && ch <= 'z') ch -= 32;
    if (ch >= 'A' && ch <= 'Z') {
      // The terminator is left out of the search, and the filler NULs cannot match because `ch` is
      // a letter here. 'A' is found at 14 and gives Key_Q + 14.
      for (u32 i = 0; i < sizeof(keybind_letter_keys) - 1; i += 1) {
        if ((u8)keybind_letter_keys[i] == ch) return Key_Q + i;
      }
      for (u32 i = 0; i < array_count(keybind_bottom_names); i += 1) {
        if ((u8)keybind_bottom_names[i][0] == ch) return Key_Z + i;
      }
    }
  }
  return 0;
}

// Modifiers come out as Ctrl, Alt, Shift whatever their bit order, for example "Ctrl+Shift+Right".
// A key without a name gives empty text, not a dangling "Ctrl+".
String8 keybind_chord_text(Arena *arena, u32 modifiers, u32 key) {
  const char *name = keybind_key_name(key);
  if (!name[0]) return str8_empty();
  return str8_printf(arena, "%s%s%s%s", (modifiers & KeyMod_Ctrl) ? "Ctrl+" : "", (modifiers & KeyMod_Alt) ? "Alt+" : "",
                     (modifiers & KeyMod_Shift) ? "Shift+" : "", name);
}

String8 keybind_shortcut_text(Arena *arena, CommandId command) {
  for (u32 i = 0; i < keybind_table.count; i += 1) {
    KeyBinding *row = &keybind_table.rows[i];
    // The first row of the command decides, even if its key has no text, so row order chooses
    // which of several chords is shown.
    if (row->command == command) return row->key ? keybind_chord_text(arena, row->modifiers, row->key) : str8_empty();
  }
  return str8_empty();
}

KeyBinding *keybind_find(KeyBindingTable *table, u32 modifiers, u32 key) {
  for (u32 i = 0; i < table->count; i += 1) {
    // Modifiers must be equal, not merely included: Ctrl+Shift+Right does not find a row for
    // Ctrl+Right. Of duplicate chords the earlier row wins.
    if (table->rows[i].modifiers == modifiers && table->rows[i].key == key) return &table->rows[i];
  }
  return 0;
}

String8 keybind_write_text(Arena *arena, KeyBindingTable *table) {
  // The result's arena is named as a conflict so that the scratch arena is a different one;
  // otherwise ending the scope would release the returned text too.
  Arena *conflicts[1] = {arena};
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(conflicts, 1));
  String8Chain lines = {};
  str8_chain_append(scope.arena, &lines, str8_lit("{\n  \"bindings\": [\n"));
  u32 written = 0;
  for (u32 i = 0; i < table->count; i += 1) {
    KeyBinding *row = &table->rows[i];
    const char *command = cmd_name(row->command);
    const char *key = keybind_key_name(row->key);
    // Rows without a written name are left out, since the reader would refuse the whole file over
    // them. The comma therefore depends on `written`, not on `i`.
    if (!command[0] || !key[0]) continue;
    String8 key_text = json_escape(scope.arena, str8_cstring(key));   // the Backslash key reads back
    String8 line = str8_printf(scope.arena, "%s    { \"command\": \"%s\", \"ctrl\": %s, \"alt\": %s, \"shift\": %s, \"key\": \"%S\" }",
                               written ? ",\n" : "", command, (row->modifiers & KeyMod_Ctrl) ? "true" : "false",
                               (row->modifiers & KeyMod_Alt) ? "true" : "false", (row->modifiers & KeyMod_Shift) ? "true" : "false",
                               &key_text);
    str8_chain_append(scope.arena, &lines, line);
    written += 1;
  }
  str8_chain_append(scope.arena, &lines, written ? str8_lit("\n  ]\n}\n") : str8_lit("  ]\n}\n"));
  String8 text = str8_chain_join(arena, &lines, 0);
  arena_scope_end(scope);
  return text;
}

// The text is bounded by `end` rather than by a NUL, so a match must fit entirely before it.
static const u8 *keybind_find_text(const u8 *from, const u8 *end, const char *needle) {
  u64 n = strlen(needle);
  for (const u8 *p = from; p + n <= end; p += 1) {
    if (memcmp(p, needle, n) == 0) return p;
  }
  return 0;
}

// The text between the next two quotes after `from`, both before `end`; `\"` and
// `\\` are unescaped into `out`. Returns 0 when there is no such value.
static b32 keybind_quoted_value(const u8 *from, const u8 *end, char *out, u64 capacity) {
  const u8 *q = keybind_find_text(from, end, "\"");
  if (!q) return 0;
  u64 n = 0;
  for (const u8 *p = q + 1; p < end; p += 1) {
    if (*p == '"') {
      out[n] = 0;
      return 1;
    }
    u8 ch = *p;
    // Only these two escapes are undone; in any other, the backslash is copied as an ordinary
    // character.
    if (ch == '\\' && p + 1 < end && (p[1] == '"' || p[1] == '\\')) ch = *++p;
    // A value too long for `out` fails instead of being cut, since a shortened name could match
    // another one. One byte stays reserved for the NUL, so a 64-byte buffer takes 63 characters.
    if (n + 1 >= capacity) return 0;
    out[n++] = (char)ch;
  }
  return 0;
}

// A missing flag counts as off, as does any value that does not begin with "true".
static b32 keybind_flag(const u8 *from, const u8 *end, const char *key) {
  const u8 *at = keybind_find_text(from, end, key);
  if (!at) return 0;
  const u8 *p = at + strlen(key);
  while (p < end && (*p == ' ' || *p == '\t')) p += 1;
  return p + 4 <= end && memcmp(p, "true", 4) == 0;
}

static void keybind_problem(char *problem, u32 capacity, const char *fmt, ...) {
  // An already filled buffer is left alone, so callers must clear it before the first report, as
  // keybind_parse_text does.
  if (!problem || !capacity || problem[0]) return;   // the first problem is the one named
  va_list args;
  va_start(args, fmt);
  fmt_vsnprintf(problem, (int)capacity, fmt, args);
  va_end(args);
}

b32 keybind_parse_text(String8 text, KeyBindingTable *table, char *problem, u32 problem_capacity) {
  if (problem && problem_capacity) problem[0] = 0;
  // Rows collect here so that every early return leaves the caller's table as it was.
  KeyBindingTable kept = {};
  // A file that is not one JSON value was cut short or damaged: nothing of it is used.
  {
    ArenaScope scratch = scratch_begin(0, 0);
    // The JSON tree serves only as a check of the whole text; the rows are then found by searching
    // the text itself. After scratch_end the root is compared with null but not followed.
    JsonRead read = json_read(scratch.arena, text, KEYBIND_FILE_MAX_BYTES, 0);
    if (!read.root) keybind_problem(problem, problem_capacity, "not JSON: %s at byte %llu", read.error, (unsigned long long)read.error_offset);
    scratch_end(scratch);
    if (!read.root) return 0;
  }
  const u8 *p = text.str, *end = text.str + text.size;
  const char *tag = "\"command\":";
  u32 rows = 0, unusable = 0;
  for (;;) {
    // A row runs from its "command" tag to the next closing brace. The modifiers and key are
    // searched for between the two, so they have to follow the command, as keybind_write_text puts
    // them.
    const u8 *at = keybind_find_text(p, end, tag);
    if (!at) break;
    const u8 *object_end = keybind_find_text(at, end, "}");
    if (!object_end) break;
    const u8 *after = at + strlen(tag);
    rows += 1;
    char command[128], key[64];
    if (!keybind_quoted_value(after, object_end, command, sizeof(command))) {
      keybind_problem(problem, problem_capacity, "row %u: no command name", rows);
      unusable += 1;
      // Moves past this tag so the search cannot find it again; the scan goes on in order to count
      // the remaining rows.
      p = after;
      continue;
    }
    u32 modifiers = 0;
    if (keybind_flag(after, object_end, "\"ctrl\":")) modifiers |= KeyMod_Ctrl;
    if (keybind_flag(after, object_end, "\"alt\":")) modifiers |= KeyMod_Alt;
    if (keybind_flag(after, object_end, "\"shift\":")) modifiers |= KeyMod_Shift;
    u32 keycode = 0;
    const u8 *key_at = keybind_find_text(after, object_end, "\"key\":");
    // The 6 is the length of the "key": tag with its quotes and colon, so the search starts at the
    // value.
    b32 has_key = key_at && keybind_quoted_value(key_at + 6, object_end, key, sizeof(key));
    if (has_key) keycode = keybind_key_from_name(str8_cstring(key));
    CommandId id = cmd_from_name(str8_cstring(command));
    // The order matters: `key` holds text only when `has_key` is set, so that test must come
    // before the message that prints it.
    if (!id) keybind_problem(problem, problem_capacity, "row %u: unknown command \"%s\"", rows, command);
    else if (!has_key) keybind_problem(problem, problem_capacity, "row %u: no key", rows);
    else if (!keycode) keybind_problem(problem, problem_capacity, "row %u: unknown key \"%s\"", rows, key);
    else if (kept.count >= KEYBIND_CAPACITY) keybind_problem(problem, problem_capacity, "more than %u rows", (u32)KEYBIND_CAPACITY);
    if (id && keycode && kept.count < KEYBIND_CAPACITY) kept.rows[kept.count++] = KeyBinding{modifiers, keycode, id};
    else unusable += 1;
    p = object_end + 1;
  }
  // A row that cannot be used refuses the whole file: half a table would leave
  // the user's other chords running the defaults without a word.
  if (unusable) return 0;
  // No row was found and no problem was reported; keybind_load_from supplies its own reason for
  // this case.
  if (kept.count == 0) return 0;
  for (const KeyBinding &row : keybind_appended_after_load) {
    // Runs after the file's rows are in, so a user's own binding of the chord stays. A file that
    // binds Alt+J keeps that row and can still gain Alt+K.
    if (kept.count < KEYBIND_CAPACITY && !keybind_find(&kept, row.modifiers, row.key)) kept.rows[kept.count++] = row;
  }
  *table = kept;
  return 1;
}

String8 keybind_file_path(Arena *arena) {
  Arena *conflicts[1] = {arena};
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(conflicts, 1));
  String8 appdata = os_get_env(scope.arena, "APPDATA");
  // Without APPDATA the path starts at the current directory. The path is built in the caller's
  // arena, while the variable's text lives in scratch and goes with the scope.
  String8 path = str8_printf(arena, "%.*s" KEYBIND_SEP "Velto" KEYBIND_SEP "keybindings.json",
                             str8_varg(appdata.size ? appdata : str8_lit(".")));
  arena_scope_end(scope);
  return path;
}

b32 keybind_save_to(String8 path, KeyBindingTable *table, char *problem, u32 problem_capacity) {
  if (problem && problem_capacity) problem[0] = 0;
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  String8 file = str8_copy(scope.arena, path);
  os_make_parent_directories((const char *)file.str);
  b32 ok = os_file_write_replace(file, keybind_write_text(scope.arena, table));
  // Read straight after the write, before another system call can replace the error code.
  u32 error = ok ? 0 : os_last_error();
  if (!ok && problem && problem_capacity) {
    fmt_snprintf(problem, (int)problem_capacity, "keybindings.json: %s", file_notice_write_reason(file, error));
  }
  arena_scope_end(scope);
  return ok;
}

void keybind_save(void) {
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  KeybindSaveState *state = &keybind_save_state;
  b32 was_failing = state->failed;
  // keybind_save_to clears the problem text first, so a successful save also removes the reason of
  // an earlier failure.
  state->failed = !keybind_save_to(keybind_file_path(scope.arena), &keybind_table, state->problem, sizeof(state->problem));
  // One line when saving starts to fail and one when it works again, however
  // often the window tries in between.
  if (state->failed && !was_failing) log_printf("[keybind] key bindings not saved: %s; tried again with the settings\n", state->problem);
  if (!state->failed && was_failing) log_printf("[keybind] key bindings saved after failing\n");
  arena_scope_end(scope);
}

// Keeps a refused file as "keybindings.json.bad" (or the first free ".bad.<n>"), as config.json is kept.
static FileKeptNote keybind_keep_bad(String8 path, String8 bytes, b32 whole) {
  ArenaScope scratch = scratch_begin(0, 0);
  // The bytes are handed over only when the caller has read the file's text, as after a failed
  // parse. For a folder, an empty file or one over the limit there are none to give.
  FileKept kept = file_keep_refused(scratch.arena, path, FileKeepNaming_Bad, whole ? bytes : str8_empty(), "[keybind]");
  // Taken before scratch_end, because `kept` was made with the scratch arena and the note is what
  // outlives it.
  FileKeptNote note = file_kept_note(&kept);
  scratch_end(scratch);
  return note;
}

b32 keybind_load_from(String8 path, KeyBindingTable *table, char *problem, u32 problem_capacity, FileKeptNote *kept_out,
                      b32 *held_out) {
  if (problem && problem_capacity) problem[0] = 0;
  if (held_out) *held_out = 0;
  ArenaScope scratch = scratch_begin(0, 0);
  PathProperties props = os_path_properties(path);
  b32 loaded = 0;
  FileKeptNote kept = {};
  char reason[160] = {};
  // An empty file still has times, so any nonzero property counts as existing; with size alone it
  // would pass for a missing one.
  b32 exists = (props.size || props.modified || props.created) && !(props.flags & PathFlag_Directory);
  if (props.flags & PathFlag_Directory) {
    // A folder would stop every save of the bindings: set aside like a damaged file.
    snprintf(reason, sizeof(reason), "a folder, not a file");
    kept = keybind_keep_bad(path, str8_empty(), 0);
  } else if (!exists) {
    // missing: the table stays as it is
  } else if (props.size == 0) {
    // Every file this program writes holds rows: an empty one was cut short.
    snprintf(reason, sizeof(reason), "empty");
    kept = keybind_keep_bad(path, str8_empty(), 0);
  } else if (props.size > KEYBIND_FILE_MAX_BYTES) {
    snprintf(reason, sizeof(reason), "larger than %u bytes", (u32)KEYBIND_FILE_MAX_BYTES);
    kept = keybind_keep_bad(path, str8_empty(), 0);
  } else {
    // Asks for one byte over the limit, so a file that grew after its size was read is noticed
    // below instead of being parsed cut off.
    String8 text = os_file_read_at_most(scratch.arena, path, KEYBIND_FILE_MAX_BYTES + 1);
    // A short read alone proves nothing: the error is asked whether another program holds the
    // file, and null sends the text on to the normal checks.
    const char *held = text.size < props.size ? file_notice_hold_reason(os_last_error()) : 0;
    if (held) {
      // Not damaged: neither kept aside nor refused.
      log_printf("[keybind] keybindings.json not read: %s; it is left as it is and the key bindings stay as they were\n", held);
      if (problem && problem_capacity) snprintf(problem, problem_capacity, "%s", held);
      if (kept_out) *kept_out = kept;
      if (held_out) *held_out = 1;
      scratch_end(scratch);
      return 0;
    }
    if (text.size == 0 || text.size > KEYBIND_FILE_MAX_BYTES) {
      snprintf(reason, sizeof(reason), "could not be read");
    } else {
      loaded = keybind_parse_text(text, table, reason, sizeof(reason));
      // Parsing can fail without naming a problem when there are no rows; the reason must not stay
      // empty, because the report below depends on it.
      if (!loaded && !reason[0]) snprintf(reason, sizeof(reason), "no binding rows");
      if (!loaded) kept = keybind_keep_bad(path, text, 1);
    }
  }
  if (kept_out) *kept_out = kept;
  // The reason is empty after a successful load and for a missing file, so neither is logged or
  // reported as a problem.
  if (reason[0]) {
    // "kept as" only when the file really was set aside.
    log_printf("[keybind] keybindings.json refused (%s); the key bindings stay as they were%s%s\n", reason,
               kept.kept ? "; kept as " : "", kept.name);
    if (problem && problem_capacity) snprintf(problem, problem_capacity, "%s", reason);
  }
  scratch_end(scratch);
  return loaded;
}

void keybind_load(void) {
  ArenaScope scope = arena_scope_begin(tctx_scratch_pick(0, 0));
  // Works on the live table directly; a failed load leaves its rows in force and records why in
  // the globals.
  keybind_load_from(keybind_file_path(scope.arena), &keybind_table, keybind_load_problem, sizeof(keybind_load_problem),
                    &keybind_load_kept, &keybind_load_held);
  arena_scope_end(scope);
}

b32 keybind_tab_close_allowed(u64 *press_us, u64 *last_us, b32 repeat, u64 now_us) {
  // A fresh press is allowed at once and starts the timing. A clock value of 0 is stored as 1,
  // since 0 means disarmed.
  if (!repeat) {
    *press_us = now_us ? now_us : 1;
    *last_us = now_us;
    return 1;
  }
  // Refuses repeats while disarmed. It also catches a clock that went backwards, where the
  // unsigned subtractions below would wrap to huge intervals.
  if (!*press_us || now_us < *last_us || now_us < *press_us) return 0;
  u64 since_press = now_us - *press_us;
  if (since_press < 120000) return 0;
  // `t` goes from 0 at 120 ms to 1 at 720 ms. At 420 ms it is 0.5, so the interval is 75 ms; the
  // clamp then holds it at 50 ms however long the key stays down.
  f32 t = (f32)(since_press - 120000) / 600000.0f;
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  f32 interval = 100000.0f - 50000.0f * t;
  // A refused repeat leaves `last_us` alone, so frequent key repeats do not push the next close
  // back.
  if ((f32)(now_us - *last_us) < interval) return 0;
  *last_us = now_us;
  return 1;
}
