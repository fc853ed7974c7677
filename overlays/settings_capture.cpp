// Hotkey capture: one key press becomes the first binding of a command. Only
// what can be saved and used is taken: keys without a name are ignored like
// modifiers, and a chord without Ctrl or Alt would take its key from every
// terminal, so it is refused unless the key is F1 to F12.
#include "overlays/settings_overlay.h"
#include "overlays/overlay_host.h"

static void capture_remove(KeyBindingTable *table, u32 index) {
  table->rows[index] = table->rows[table->count - 1];
  table->count -= 1;
}

static s32 capture_first_of(KeyBindingTable *table, u32 command) {
  for (u32 i = 0; i < table->count; i += 1) {
    if (table->rows[i].command == command) return (s32)i;
  }
  return -1;
}

static void capture_save(void) {
  if (overlay_host.keybind_save) overlay_host.keybind_save();
}

u32 settings_capture_key(KeyBindingTable *table, u32 command, u32 modifiers, u32 key) {
  if (key == Key_None || key == Key_Shift || key == Key_Ctrl || key == Key_Alt || key >= Key_LeftMouseButton) return Capture_Ignored;
  if (key == Key_Esc) return Capture_Ended;
  if (key == Key_Backspace || key == Key_Delete) {
    s32 i = capture_first_of(table, command);
    if (i >= 0) capture_remove(table, (u32)i);
    capture_save();
    return Capture_Ended;
  }
  if (!keybind_key_name(key)[0]) return Capture_Ignored;
  b32 function_key = key >= Key_F1 && key <= Key_F12;
  if (!(modifiers & (KeyMod_Ctrl | KeyMod_Alt)) && !function_key) return Capture_Refused;
  if (command > 0 && command <= Cmd_LAST) {
    for (u32 i = 0; i < table->count; i += 1) {
      if (table->rows[i].modifiers == modifiers && table->rows[i].key == key) {
        capture_remove(table, i);
        break;
      }
    }
    s32 own = capture_first_of(table, command);
    if (own >= 0) {
      table->rows[own].modifiers = modifiers;
      table->rows[own].key = key;
    } else if (table->count < KEYBIND_CAPACITY) {
      table->rows[table->count++] = KeyBinding{modifiers, key, command};
    }
  }
  capture_save();
  return Capture_Ended;
}
