// Key bindings: the live table of chords to commands, its default rows, key names
// and keybindings.json.
#pragma once
#include "app_commands.h"
#include "qor_core/win32/window_manager/wm_keycodes.h"
#include "session/file_keep.h"

enum : u32 {
  KEYBIND_CAPACITY = 96,
  KEYBIND_FILE_MAX_BYTES = 524288,
  KeyMod_Ctrl = 1,
  KeyMod_Shift = 2,
  KeyMod_Alt = 4,
};

struct KeyBinding {
  u32 modifiers;
  u32 key;          // KeyCode
  CommandId command;
};

struct KeyBindingTable {
  KeyBinding rows[KEYBIND_CAPACITY];
  u32 count;
};

extern KeyBindingTable keybind_table;
// The default rows: every command's default chords from the command table. Plain
// Ctrl+W is left to the shell (word erase, vim's window prefix).
void keybind_set_defaults(KeyBindingTable *table);
const char *keybind_key_name(u32 key);
u32 keybind_key_from_name(String8 name);
String8 keybind_chord_text(Arena *arena, u32 modifiers, u32 key);
String8 keybind_shortcut_text(Arena *arena, CommandId command);
// First row of the table with exactly these modifiers and key; null when none.
KeyBinding *keybind_find(KeyBindingTable *table, u32 modifiers, u32 key);

// Tab_Close while its key repeats: nothing for the first 120 ms after the press,
// then one close every 100 ms, shrinking to every 50 ms by 0.72 s. `press_us` is 0
// while disarmed; both values live in the workspace.
b32 keybind_tab_close_allowed(u64 *press_us, u64 *last_us, b32 repeat, u64 now_us);

// File text <-> table. Parsing replaces the table only when the text is one
// JSON value and every binding row in it is usable (a known command and key,
// at most KEYBIND_CAPACITY rows); otherwise the table is untouched, 0 is
// returned and the first problem is described in `problem` when given.
String8 keybind_write_text(Arena *arena, KeyBindingTable *table);
b32 keybind_parse_text(String8 text, KeyBindingTable *table, char *problem = 0, u32 problem_capacity = 0);
String8 keybind_file_path(Arena *arena);
// Writes the table to `path` (through a checked temporary file); 0 when it
// could not, with the file and the reason in `problem` ("keybindings.json: ...").
b32 keybind_save_to(String8 path, KeyBindingTable *table, char *problem, u32 problem_capacity);
// What the last keybind_save left: `failed` while keybindings.json does not hold
// the live table, `problem` naming why. The window tells the user once and calls
// keybind_save again with its next save of the settings until one writes.
struct KeybindSaveState {
  b32 failed;
  char problem[160];
};
extern KeybindSaveState keybind_save_state;
// Writes the live table to keybindings.json; a failure is logged once per
// streak and kept in keybind_save_state.
void keybind_save(void);
// Reads keybindings.json at `path` into the table. A missing or empty file
// leaves the table as it is; a file that is refused (too large, unreadable, not
// JSON, or with a row that cannot be used) leaves it too, is logged with its
// reason and kept beside it as "keybindings.json.bad", or ".bad.2" and on beside
// earlier kept copies (`kept_out`, when given, says whether keeping it worked and
// the name). A file another program holds is not refused: it is left as it is,
// `problem` says so and `held_out` is set. 1 when the table was replaced.
b32 keybind_load_from(String8 path, KeyBindingTable *table, char *problem, u32 problem_capacity, FileKeptNote *kept_out = 0,
                      b32 *held_out = 0);
void keybind_load(void);
// Why the last keybind_load refused the file; empty when it did not (for the user, once).
extern char keybind_load_problem[160];
// Whether that file was set aside, and as what (a keep can fail: a full disk).
extern FileKeptNote keybind_load_kept;
// The last keybind_load did not read the file because another program holds
// it: keybind_load_problem says so, and the file is not refused (it is left as
// it is, and the bindings stay as they were).
extern b32 keybind_load_held;
