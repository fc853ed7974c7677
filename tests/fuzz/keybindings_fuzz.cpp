// keybindings_fuzz: libFuzzer target for the reading of keybindings.json.
//
// Input: the file's bytes. Checks, trapping on a failure:
//   - a refused text leaves the table exactly as it was;
//   - a taken text gives at most KEYBIND_CAPACITY rows, each with a command and
//     a key that have names (so every row can be written back);
//   - what is taken, written and read again gives the same rows.
// Build and run with scripts/fuzz.sh.
#include <stddef.h>
#include <stdint.h>
#include "app/app_keybindings.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Arena *arena = fuzz_arena();
  if (size > KEYBIND_FILE_MAX_BYTES) return 0;
  ArenaScope scope = arena_scope_begin(arena);
  static KeyBindingTable table, before, back;
  keybind_set_defaults(&table);
  before = table;
  char problem[160];
  b32 taken = keybind_parse_text(str8((const u8 *)data, size), &table, problem, sizeof(problem));
  if (!taken) {
    fuzz_check(memcmp(&table, &before, sizeof(table)) == 0);
  } else {
    fuzz_check(table.count >= 1 && table.count <= KEYBIND_CAPACITY);
    for (u32 i = 0; i < table.count; i += 1) {
      fuzz_check(cmd_name(table.rows[i].command)[0] != 0);
      fuzz_check(keybind_key_name(table.rows[i].key)[0] != 0);
    }
    String8 text = keybind_write_text(arena, &table);
    back = {};
    fuzz_check(keybind_parse_text(text, &back, 0, 0));
    fuzz_check(back.count == table.count);
    for (u32 i = 0; i < table.count; i += 1) {
      fuzz_check(back.rows[i].modifiers == table.rows[i].modifiers && back.rows[i].key == table.rows[i].key &&
                 back.rows[i].command == table.rows[i].command);
    }
  }
  arena_scope_end(scope);
  return 0;
}
