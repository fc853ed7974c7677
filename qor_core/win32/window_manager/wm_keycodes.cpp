// The virtual-key to KeyCode table and the key names.
#include "wm_keycodes.h"

// Translates Windows virtual keys to KeyCode numbers and KeyCode numbers to display names. The
// pair list below is the source: the first call of wm_key_from_vk spreads it into a 256-byte table
// indexed by virtual key, and later calls only read that table. Names take a separate path, a
// direct index into an array laid out in KeyCode order. Several virtual keys may share one code,
// as 0x10, 0xA0 and 0xA1 do for Key_Shift; the mouse buttons have names but no pair here.
const KeyVkMapping key_vk_mappings[] = {
  {0x1B, Key_Esc},
  {0x70, Key_F1}, {0x71, Key_F2}, {0x72, Key_F3}, {0x73, Key_F4}, {0x74, Key_F5}, {0x75, Key_F6},
  {0x76, Key_F7}, {0x77, Key_F8}, {0x78, Key_F9}, {0x79, Key_F10}, {0x7A, Key_F11}, {0x7B, Key_F12},
  {0x7C, Key_F13}, {0x7D, Key_F14}, {0x7E, Key_F15}, {0x7F, Key_F16}, {0x80, Key_F17}, {0x81, Key_F18},
  {0x82, Key_F19}, {0x83, Key_F20}, {0x84, Key_F21}, {0x85, Key_F22}, {0x86, Key_F23}, {0x87, Key_F24},
  {0xC0, Key_Grave},
  {0x30, Key_0}, {0x31, Key_1}, {0x32, Key_2}, {0x33, Key_3}, {0x34, Key_4},
  {0x35, Key_5}, {0x36, Key_6}, {0x37, Key_7}, {0x38, Key_8}, {0x39, Key_9},
  {0xBD, Key_Minus}, {0xBB, Key_Equal}, {0x08, Key_Backspace}, {0x09, Key_Tab},
  {0x51, Key_Q}, {0x57, Key_W}, {0x45, Key_E}, {0x52, Key_R}, {0x54, Key_T},
  {0x59, Key_Y}, {0x55, Key_U}, {0x49, Key_I}, {0x4F, Key_O}, {0x50, Key_P},
  {0xDB, Key_LeftBracket}, {0xDD, Key_RightBracket}, {0xDC, Key_Backslash}, {0x14, Key_CapsLock},
  {0x41, Key_A}, {0x53, Key_S}, {0x44, Key_D}, {0x46, Key_F}, {0x47, Key_G},
  {0x48, Key_H}, {0x4A, Key_J}, {0x4B, Key_K}, {0x4C, Key_L},
  {0xBA, Key_Semicolon}, {0xDE, Key_Quote}, {0x0D, Key_Enter},
  {0x10, Key_Shift}, {0xA0, Key_Shift}, {0xA1, Key_Shift},
  {0x5A, Key_Z}, {0x58, Key_X}, {0x43, Key_C}, {0x56, Key_V}, {0x42, Key_B}, {0x4E, Key_N}, {0x4D, Key_M},
  {0xBC, Key_Comma}, {0xBE, Key_Period}, {0xBF, Key_Slash},
  {0x11, Key_Ctrl}, {0xA2, Key_Ctrl}, {0xA3, Key_Ctrl},
  {0x12, Key_Alt}, {0xA4, Key_Alt}, {0xA5, Key_Alt},
  {0x20, Key_Space}, {0x5D, Key_Menu}, {0x91, Key_ScrollLock}, {0x13, Key_Pause},
  {0x2D, Key_Insert}, {0x24, Key_Home}, {0x21, Key_PageUp}, {0x2E, Key_Delete},
  {0x23, Key_End}, {0x22, Key_PageDown},
  {0x26, Key_Up}, {0x25, Key_Left}, {0x28, Key_Down}, {0x27, Key_Right},
  // The OEM run 0xDF..0xFC continues into 0xFD and 0xFE, which therefore land
  // on Num Lock and numpad divide.
  {0xDF, 94}, {0xE0, 95}, {0xE1, 96}, {0xE2, 97}, {0xE3, 98}, {0xE4, 99}, {0xE5, 100}, {0xE6, 101},
  {0xE7, 102}, {0xE8, 103}, {0xE9, 104}, {0xEA, 105}, {0xEB, 106}, {0xEC, 107}, {0xED, 108},
  {0xEE, 109}, {0xEF, 110}, {0xF0, 111}, {0xF1, 112}, {0xF2, 113}, {0xF3, 114}, {0xF4, 115},
  {0xF5, 116}, {0xF6, 117}, {0xF7, 118}, {0xF8, 119}, {0xF9, 120}, {0xFA, 121}, {0xFB, 122},
  {0xFC, 123}, {0xFD, Key_NumLock}, {0xFE, Key_NumDivide},
  {0x90, Key_NumLock}, {0x6F, Key_NumDivide}, {0x6A, Key_NumMultiply}, {0x6D, Key_NumSubtract},
  {0x6B, Key_NumAdd}, {0x6E, Key_NumDecimal},
  {0x60, Key_Num0}, {0x61, Key_Num1}, {0x62, Key_Num2}, {0x63, Key_Num3}, {0x64, Key_Num4},
  {0x65, Key_Num5}, {0x66, Key_Num6}, {0x67, Key_Num7}, {0x68, Key_Num8}, {0x69, Key_Num9},
};
// Computed here because the header declares the array without its size, so other files cannot
// count its entries.
const u32 key_vk_mapping_count = (u32)array_count(key_vk_mappings);

// Static storage starts at zero, which is Key_None, so virtual keys without a pair need no entry.
// A byte per key is enough while Key_COUNT (143) stays below 256.
static u8 key_vk_table[256];
static b32 key_vk_table_ready;

KeyCode wm_key_from_vk(u32 vk) {
  if (!key_vk_table_ready) {
    // The pair {0x1B, Key_Esc} stores 1 at index 0x1B. Were a virtual key listed twice, the later
    // pair would win.
    for (u32 i = 0; i < key_vk_mapping_count; i += 1) key_vk_table[key_vk_mappings[i].vk] = key_vk_mappings[i].key;
    key_vk_table_ready = 1;
  }
  // The mask keeps the index inside the table: 0x11B reads entry 0x1B and gives Key_Esc.
  return (KeyCode)key_vk_table[vk & 0xFF];
}

// Position is the key number, so the order must match the KeyCode enum: "`" sits at 26 and "Num
// Lock" at 124. A string added or dropped in the middle shifts the names after it.
static const char *key_names[Key_COUNT] = {
  "", "Esc",
  "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
  "F13", "F14", "F15", "F16", "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24",
  "`", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "-", "=", "Backspace", "Tab",
  "Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "[", "]", "\\", "Caps Lock",
  "A", "S", "D", "F", "G", "H", "J", "K", "L", ";", "'", "Enter", "Shift",
  "Z", "X", "C", "V", "B", "N", "M", ",", ".", "/", "Ctrl", "Alt", "Space",
  "Menu", "Scroll Lock", "Pause", "Insert", "Home", "Page Up", "Delete", "End", "Page Down",
  "Up", "Left", "Down", "Right",
  "OEM DF", "OEM E0", "OEM E1", "OEM E2", "OEM E3", "OEM E4", "OEM E5", "OEM E6", "OEM E7", "OEM E8",
  "OEM E9", "OEM EA", "OEM EB", "OEM EC", "OEM ED", "OEM EE", "OEM EF", "OEM F0", "OEM F1", "OEM F2",
  "OEM F3", "OEM F4", "OEM F5", "OEM F6", "OEM F7", "OEM F8", "OEM F9", "OEM FA", "OEM FB", "OEM FC",
  "Num Lock", "Numpad /", "Numpad *", "Numpad -", "Numpad +", "Numpad .",
  "Numpad 0", "Numpad 1", "Numpad 2", "Numpad 3", "Numpad 4",
  "Numpad 5", "Numpad 6", "Numpad 7", "Numpad 8", "Numpad 9",
  "Left mouse button", "Middle mouse button", "Right mouse button",
};

const char *wm_key_name(u32 key) {
  if (key >= Key_COUNT) return "";
  // An array with fewer strings than Key_COUNT ends in null pointers; they become "" so callers
  // can print the result unchecked.
  return key_names[key] ? key_names[key] : "";
}
