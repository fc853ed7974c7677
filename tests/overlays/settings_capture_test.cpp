// Hotkey capture on the key-binding table.
#include <gtest/gtest.h>
#include "overlay_fakes.h"

namespace {

// Feeds single key presses to settings_capture_key and checks what comes back, what the binding
// table holds afterwards and how many saves the fake host counted. A press can be ignored, refused
// or end the capture, and ending it does not imply a save: Escape ends with none. Each run starts
// with fakes_install, because the save counts are expected to start from zero.
TEST(SettingsCapture, TakesReplacesRemovesAndRefuses) {
  struct Case {
    const char *name;
    u32 command, modifiers, key;
    u32 result;
    b32 saved;
  } cases[] = {
    {"modifier alone", 17, KeyMod_Ctrl, Key_Ctrl, Capture_Ignored, 0},
    {"mouse button", 17, 0, Key_LeftMouseButton, Capture_Ignored, 0},
    {"key without a name", 17, KeyMod_Ctrl, Key_Pause, Capture_Ignored, 0},
    {"ctrl f13 (written back like F1 to F12)", 17, KeyMod_Ctrl, Key_F13, Capture_Ended, 1},
    {"numpad key", 17, KeyMod_Ctrl, Key_Num5, Capture_Ignored, 0},
    {"plain letter", 17, 0, Key_A, Capture_Refused, 0},
    {"shift letter", 17, KeyMod_Shift, Key_A, Capture_Refused, 0},
    {"escape", 17, 0, Key_Esc, Capture_Ended, 0},
    {"plain function key", 17, 0, Key_F7, Capture_Ended, 1},
    {"ctrl alt x", 17, KeyMod_Ctrl | KeyMod_Alt, Key_X, Capture_Ended, 1},
  };
  for (const Case &c : cases) {
    fakes_install();
    KeyBindingTable table;
    keybind_set_defaults(&table);
    u32 before = table.count;
    EXPECT_EQ(settings_capture_key(&table, c.command, c.modifiers, c.key), c.result) << c.name;
    EXPECT_EQ(ofake.keybind_saves, c.saved ? 1u : 0u) << c.name;
    if (!c.saved) {
      EXPECT_EQ(table.count, before) << c.name;
    }
  }
}

TEST(SettingsCapture, AChordTakenFromAnotherCommandMovesAndBackspaceRemoves) {
  fakes_install();
  KeyBindingTable table;
  keybind_set_defaults(&table);
  // The chord of Split Down (18) given to Split Right (17).
  KeyBinding *down = 0;
  for (u32 i = 0; i < table.count; i += 1) {
    if (table.rows[i].command == 18) down = &table.rows[i];
  }
  ASSERT_NE(down, nullptr);
  // Copied by value: down points into table.rows, which the capture below rewrites.
  KeyBinding chord = *down;
  u32 before = table.count;
  settings_capture_key(&table, 17, chord.modifiers, chord.key);
  // Command 18 loses its row and 17 ends up holding the chord, a net loss of one row.
  EXPECT_EQ(table.count, before - 1);
  u32 on_chord = 0, of_17 = 0;
  for (u32 i = 0; i < table.count; i += 1) {
    if (table.rows[i].modifiers == chord.modifiers && table.rows[i].key == chord.key) on_chord += 1;
    if (table.rows[i].command == 17) of_17 += 1;
    EXPECT_NE(table.rows[i].command, 18u);
  }
  EXPECT_EQ(on_chord, 1u);
  EXPECT_EQ(keybind_find(&table, chord.modifiers, chord.key)->command, 17u);
  EXPECT_EQ(settings_capture_key(&table, 17, 0, Key_Backspace), (u32)Capture_Ended);
  EXPECT_EQ(keybind_find(&table, chord.modifiers, chord.key), nullptr);
  // One save for taking the chord and one for removing it with Backspace.
  EXPECT_EQ(ofake.keybind_saves, 2u);
}

TEST(SettingsCapture, FullTableKeepsEverythingButStillSaves) {
  fakes_install();
  KeyBindingTable table = {};
  // No filler row has command 20 or the chord Ctrl+Alt+Y, so the capture finds nothing to replace
  // and no free place. The keys cycle through twelve from Key_F1, so i = 12 gives Key_F1 again.
  for (u32 i = 0; i < KEYBIND_CAPACITY; i += 1) table.rows[i] = KeyBinding{KeyMod_Ctrl | KeyMod_Alt | KeyMod_Shift, Key_F1 + (i % 12), 2};
  table.count = KEYBIND_CAPACITY;
  // Capture_Ended comes back even though the binding was not stored.
  EXPECT_EQ(settings_capture_key(&table, 20, KeyMod_Ctrl | KeyMod_Alt, Key_Y), (u32)Capture_Ended);
  EXPECT_EQ(table.count, (u32)KEYBIND_CAPACITY);
  EXPECT_EQ(keybind_find(&table, KeyMod_Ctrl | KeyMod_Alt, Key_Y), nullptr);
  EXPECT_EQ(ofake.keybind_saves, 1u);
}

}  // namespace
