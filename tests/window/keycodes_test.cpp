// The virtual-key to KeyCode table and key names.
#include <gtest/gtest.h>
#include "qor_core/win32/window_manager/wm_keycodes.h"

// A key of 0 means the virtual key has no KeyCode, as for the Windows keys 0x5B and 0x5C and the
// mouse buttons. Left, right and generic modifiers share one key: 0x11, 0xA2 and 0xA3 all give
// Key_Ctrl. Values above 0xFF are covered too: 0x141 must give the same key as 0x41, and 0x1FF
// none.
TEST(KeyCodes, VirtualKeyTable) {
  struct Case { u32 vk; u32 key; };
  const Case cases[] = {
    {0x41, Key_A}, {0x5A, Key_Z}, {0x30, Key_0}, {0x31, Key_1}, {0x39, Key_9}, {0xA3, Key_Ctrl},
    {0xA2, Key_Ctrl}, {0x11, Key_Ctrl}, {0x10, Key_Shift}, {0xA1, Key_Shift}, {0x12, Key_Alt}, {0xA5, Key_Alt},
    {0x5B, 0}, {0x5C, 0}, {0x2C, 0}, {0x6C, 0}, {0x01, 0}, {0x02, 0}, {0x04, 0},
    {0x1FF, 0}, {0x141, Key_A},
    {0x1B, Key_Esc}, {0x70, Key_F1}, {0x87, Key_F24}, {0xC0, Key_Grave}, {0x0D, Key_Enter}, {0x09, Key_Tab},
    {0x08, Key_Backspace}, {0x20, Key_Space}, {0x5D, Key_Menu}, {0x91, Key_ScrollLock}, {0x13, Key_Pause},
    {0x14, Key_CapsLock}, {0x2D, Key_Insert}, {0x2E, Key_Delete}, {0x21, Key_PageUp}, {0x22, Key_PageDown},
    {0x24, Key_Home}, {0x23, Key_End}, {0x26, Key_Up}, {0x25, Key_Left}, {0x28, Key_Down}, {0x27, Key_Right},
    {0xBA, Key_Semicolon}, {0xDE, Key_Quote}, {0xBC, Key_Comma}, {0xBE, Key_Period}, {0xBF, Key_Slash},
    {0xBD, Key_Minus}, {0xBB, Key_Equal}, {0xDB, Key_LeftBracket}, {0xDD, Key_RightBracket},
    {0xDC, Key_Backslash}, {0xDF, 94}, {0xE2, 97}, {0xFC, 123}, {0xFD, Key_NumLock}, {0xFE, Key_NumDivide},
    {0x90, Key_NumLock}, {0x6F, Key_NumDivide}, {0x6A, Key_NumMultiply}, {0x6D, Key_NumSubtract},
    {0x6B, Key_NumAdd}, {0x6E, Key_NumDecimal}, {0x60, Key_Num0}, {0x69, Key_Num9},
  };
  for (const Case &c : cases) EXPECT_EQ((u32)wm_key_from_vk(c.vk), c.key) << std::hex << c.vk;
}

// Pins the numeric values, so reordering the KeyCode enum fails here. Letters work as virtual keys
// because those codes equal the uppercase ASCII ones: Q to P must give 41 to 50, A to L 55 to 63,
// Z to M 68 to 74. F1 to F24 give 2 to 25.
TEST(KeyCodes, RowsAreNumberedInKeyboardOrder) {
  const u32 qwerty_row[] = {'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P'};
  for (u32 i = 0; i < 10; i += 1) EXPECT_EQ((u32)wm_key_from_vk(qwerty_row[i]), 41 + i);
  const u32 home_row[] = {'A', 'S', 'D', 'F', 'G', 'H', 'J', 'K', 'L'};
  for (u32 i = 0; i < 9; i += 1) EXPECT_EQ((u32)wm_key_from_vk(home_row[i]), 55 + i);
  const u32 bottom_row[] = {'Z', 'X', 'C', 'V', 'B', 'N', 'M'};
  for (u32 i = 0; i < 7; i += 1) EXPECT_EQ((u32)wm_key_from_vk(bottom_row[i]), 68 + i);
  for (u32 i = 0; i < 24; i += 1) EXPECT_EQ((u32)wm_key_from_vk(0x70 + i), 2 + i);
  for (u32 i = 0; i < 10; i += 1) EXPECT_EQ((u32)wm_key_from_vk(0x60 + i), 130 + i);
}

TEST(KeyCodes, EveryKeyButNoneHasOneName) {
  // Each KeyCode below the mouse buttons is reached from some virtual key, and
  // every key has a distinct readable name.
  bool reached[Key_COUNT] = {};
  // The result is used as an index, so every virtual key must map below Key_COUNT; several may
  // mark the same key.
  for (u32 vk = 0; vk < 256; vk += 1) reached[wm_key_from_vk(vk)] = true;
  // Starts at 1 because 0 stands for no key, and stops before the mouse buttons, whose virtual
  // keys map to 0.
  for (u32 key = 1; key < Key_LeftMouseButton; key += 1) EXPECT_TRUE(reached[key]) << key;
  EXPECT_STREQ(wm_key_name(0), "");
  // Key_COUNT is one past the last key and must give an empty name like 0 does.
  EXPECT_STREQ(wm_key_name(Key_COUNT), "");
  EXPECT_STREQ(wm_key_name(Key_A), "A");
  EXPECT_STREQ(wm_key_name(Key_Esc), "Esc");
  EXPECT_STREQ(wm_key_name(Key_Num7), "Numpad 7");
  EXPECT_STREQ(wm_key_name(Key_RightMouseButton), "Right mouse button");
  for (u32 a = 1; a < Key_COUNT; a += 1) {
    ASSERT_STRNE(wm_key_name(a), "") << a;
    // Starting at a + 1 compares each pair once and never a name with itself.
    for (u32 b = a + 1; b < Key_COUNT; b += 1) EXPECT_STRNE(wm_key_name(a), wm_key_name(b)) << a << " " << b;
  }
}
